#pragma once

#include "app/Views/Components/CoalescedViewRefresh.hpp"

#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace orvantis {

class HudBody;
class TelemetryStore;

// The HUD's content: a rounded card with a header bar (drag area, layout menu, click-through, open and
// close buttons), shown only while click-through is off, and the body of the store's layout. It redraws
// from the store's signals while it is shown and holds no state of its own.
class FloatingHUDView final : public QWidget {
    Q_OBJECT

public:
    FloatingHUDView(TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onClose,
        QWidget* parent = nullptr);

    // Reads the store again: header, texts, layout and figures.
    void refresh();

    QWidget* header() const { return header_; }
    QWidget* dragArea() const { return dragArea_; }
    QToolButton* layoutButton() const { return layoutButton_; }
    QMenu* layoutMenu() const { return layoutMenu_; }
    QToolButton* clickThroughButton() const { return clickThroughButton_; }
    QToolButton* openButton() const { return openButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    HudBody* body() const { return body_; }
    // The card's opacity: 0.86 while click-through is on, else 1.
    double cardOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshTexts();
    void refreshFigures();

    TelemetryStore& store_;
    std::function<void()> onOpenMain_;
    std::function<void()> onClose_;
    QWidget* header_ = nullptr;
    QWidget* dragArea_ = nullptr;
    QToolButton* layoutButton_ = nullptr;
    QMenu* layoutMenu_ = nullptr;
    QToolButton* clickThroughButton_ = nullptr;
    QToolButton* openButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    HudBody* body_ = nullptr;
    CoalescedViewRefresh refresher_;
};

}
