#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvantis
{

class TelemetryStore;

// The one quick palette panel: a frameless window kept above the others, shown on the screen under the
// pointer. The palette's own view fills it once it exists; until then the panel is empty.
class QuickZelkonPanelController final
{
public:
    static constexpr const char* panelTitle = "Quick Zelkon";

    static QuickZelkonPanelController& shared();

    void show(TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD);
    // Hides the panel when it is visible, else shows it.
    void toggle(TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD);
    void hide();

    bool isVisible() const { return panel_ && panel_->isVisible(); }
    QWidget* panel() const { return panel_; }

private:
    QuickZelkonPanelController() = default;

    QPointer<QWidget> panel_;
};

}
