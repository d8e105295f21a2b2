#pragma once

#include "app/Views/HUD/HudModel.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace orvantis {

class FloatingHUDView;
class TelemetryStore;

// The HUD's window: a frameless tool window above every other, on every desktop, never activated. It
// moves itself when dragged (a press anywhere, then 4 px of travel) and reports where it went.
class FloatingHUDPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* windowTitleText = "Orvantis HUD";

    FloatingHUDPanel();
    ~FloatingHUDPanel() override;

    void setContent(FloatingHUDView* view);
    FloatingHUDView* content() const { return content_; }
    // Interactive, or letting every click through to the windows below (no frame: the window
    // manager's frame would take the click).
    void setClickThrough(bool clickThrough);
    bool isClickThrough() const { return clickThrough_; }
    // Shows the panel at its top-left without activating it.
    void present();
    // Fits the frame to the content's size, left and top kept.
    void fitToContent();
    // The top-left the panel keeps across flag changes and hides.
    QPoint origin() const { return origin_; }
    void setOrigin(QPoint origin);

    std::function<void(QPoint)> onDragFinished;
    std::function<void(QPoint)> onMoved;

    const HudModel::DragTracker& dragTracker() const { return drag_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void markAllDesktops();

    FloatingHUDView* content_ = nullptr;
    HudModel::DragTracker drag_;
    QPoint origin_ = HudModel::creationOrigin;
    bool clickThrough_ = false;
    bool presenting_ = false;
};

// Creates, places, fits, shows and hides the one HUD panel after the store's HUD settings.
class FloatingHUDController final {
public:
    static FloatingHUDController& shared();

    void sync(TelemetryStore& store, std::function<void()> onOpenMain);
    FloatingHUDPanel* panel() const { return panel_; }
    // Deletes the panel; the next sync with the HUD visible makes a new one (tests, quitting).
    void reset();

private:
    FloatingHUDController() = default;
    void createPanel(TelemetryStore& store, std::function<void()> onOpenMain);

    QPointer<FloatingHUDPanel> panel_;
};

}
