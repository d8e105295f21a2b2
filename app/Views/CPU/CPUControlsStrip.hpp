#pragma once

#include "app/Views/CPU/CPUPageTypes.hpp"

#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;
class QToolButton;

namespace orvantis {

class GlassSegmentedControl;

// The mode picker and, in the modes with a core grid, the sort menu: a section "Core Order" over an
// exclusive group of checkable orders. It only reports choices; the page owns the state.
class CPUControlsStrip : public QWidget {
    Q_OBJECT
public:
    explicit CPUControlsStrip(QWidget* parent = nullptr);

    void setState(CPUMode mode, CoreSortOrder order, ResolvedLanguage language);
    GlassSegmentedControl* modePicker() const { return modePicker_; }
    QToolButton* sortButton() const { return sortButton_; }
    QMenu* sortMenu() const { return sortMenu_; }
    QAction* sortAction(CoreSortOrder order) const;

signals:
    void modeChosen(CPUMode mode);
    void sortOrderChosen(CoreSortOrder order);

private:
    GlassSegmentedControl* modePicker_ = nullptr;
    QToolButton* sortButton_ = nullptr;
    QMenu* sortMenu_ = nullptr;
    QAction* section_ = nullptr;
    QActionGroup* orders_ = nullptr;
    std::optional<ResolvedLanguage> language_;
};

}
