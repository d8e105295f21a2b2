#pragma once

#include "app/Views/QuickZelkon/QuickZelkonView.hpp"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvantis
{

class TelemetryStore;

// The one quick palette panel: a frameless window kept above the others, shown on the screen under the
// pointer with a fresh view each time, hidden when it loses the focus.
class QuickZelkonPanelController final
{
public:
    static constexpr const char* panelTitle = "Quick Zelkon";

    static QuickZelkonPanelController& shared();

    void show(TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD);
    // Hides the panel when it is visible, else shows it.
    void toggle(TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD);
    // The same for a click on a button in another window: that click first took the focus from the
    // panel, which hid it, and must not open it again.
    void toggleFromClick(TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD);
    void hide();

    bool isVisible() const { return panel_ && panel_->isVisible(); }
    QWidget* panel() const { return panel_; }
    QuickZelkonView* view() const { return view_; }

    // Where the panel goes on a screen's available area: centred, its top 295 points above the middle.
    static QPoint placement(const QRect& availableArea);

    // Called by the panel when it loses the focus.
    void hideOnDeactivation();
    // Asks for the focus for the panel, from Qt and from the window manager.
    void activatePanel();

private:
    QuickZelkonPanelController() = default;

    QPointer<QWidget> panel_;
    QPointer<QuickZelkonView> view_;
    QElapsedTimer hiddenByDeactivation_;
    bool hiding_ = false;
};

}
