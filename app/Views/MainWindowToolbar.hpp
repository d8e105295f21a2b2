#pragma once

#include "app/Design/SymbolIcon.hpp"

#include <QToolBar>

#include <functional>

class QToolButton;

namespace orvantis
{

class TelemetryStore;

// The window's one toolbar on the thin material: the sidebar toggle on the leading side, then the quick
// palette button and the floating-HUD group on the trailing side. Built once per window; the items
// follow the store's signals.
class MainWindowToolbar final : public QToolBar
{
    Q_OBJECT

public:
    // `onOpenMain` is the palette's action that brings this window forward.
    MainWindowToolbar(TelemetryStore& store, std::function<void()> onOpenMain, QWidget* parent = nullptr);

    QToolButton* sidebarToggle() const { return sidebarToggle_; }
    QToolButton* paletteButton() const { return paletteButton_; }
    QToolButton* hudButton() const { return hudButton_; }
    QToolButton* unlockButton() const { return unlockButton_; }
    // The symbol the HUD button shows: "pip.exit" while the HUD is shown, else "pip.enter".
    QString hudSymbol() const;

    // Where the trailing controls of the toolbar go, after the HUD group.
    void addTrailingWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshTexts();
    void refreshIcons();
    void refreshHud();

    TelemetryStore& store_;
    std::function<void()> onOpenMain_;
    QToolButton* sidebarToggle_ = nullptr;
    QToolButton* paletteButton_ = nullptr;
    QToolButton* hudButton_ = nullptr;
    QToolButton* unlockButton_ = nullptr;
};

}
