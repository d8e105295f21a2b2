#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"

#include "app/State/X11Properties.hpp"
#include "app/Views/PanelSurface.hpp"
#include "app/Views/QuickZelkon/QuickZelkonView.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdint>

namespace orvantis
{

namespace
{

constexpr double radius = 18;
// A toggle this soon after the panel hid on losing the focus is the click that took the focus.
constexpr qint64 deactivationClickMilliseconds = 300;

// The focus as the X server reports it, read ahead of Qt's own activation changes, which arrive later.
// The hot key's grab ends when its key comes up, and the server then reports the focus going back to
// the window it still had focused, often before the window manager has moved it to the panel just
// shown; and the panel may hear of that return after the window manager's move. Neither is anyone
// taking the focus from the panel.
class FocusWatch final : public QAbstractNativeEventFilter
{
public:
    static FocusWatch& shared()
    {
        static FocusWatch watch;
        return watch;
    }

    // The window of this program the server last gave the focus, none when it went elsewhere since.
    xcb_window_t focusedWindow() const { return focused_; }
    // True from a grab's end giving the focus back until the focus is next given in earnest.
    bool focusCameBackFromAGrab() const { return fromGrab_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) {
            return false;
        }
        // Both events share one layout. Only the window that gains or loses the focus itself counts.
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        const bool itself = focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR
            || focus->detail == XCB_NOTIFY_DETAIL_NONLINEAR;
        if (!itself) {
            return false;
        }
        if (type == XCB_FOCUS_IN) {
            focused_ = focus->event;
            fromGrab_ = focus->mode == XCB_NOTIFY_MODE_UNGRAB;
        } else if (focus->event == focused_) {
            focused_ = XCB_NONE;
        }
        return false;
    }

private:
    FocusWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }

    xcb_window_t focused_ = XCB_NONE;
    bool fromGrab_ = false;
};

class PalettePanel final : public QWidget
{
public:
    PalettePanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setWindowTitle(QString::fromLatin1(QuickZelkonPanelController::panelTitle));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(QuickZelkonView::viewSize);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        fitPanelShape(*this, radius);
        QWidget::showEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitPanelShape(*this, radius);
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
            const FocusWatch& focus = FocusWatch::shared();
            if (x11Connection() && focus.focusedWindow() == static_cast<xcb_window_t>(winId())) {
                return; // the server has given the focus back already: Qt's activation follows
            }
            if (x11Connection() && focus.focusCameBackFromAGrab()) {
                QuickZelkonPanelController::shared().activatePanel();
                return;
            }
            QuickZelkonPanelController::shared().hideOnDeactivation();
        }
    }
};

}

QuickZelkonPanelController& QuickZelkonPanelController::shared()
{
    static QuickZelkonPanelController controller;
    return controller;
}

QPoint QuickZelkonPanelController::placement(const QRect& availableArea)
{
    const QPointF middle = QRectF(availableArea).center();
    return { static_cast<int>(middle.x() - QuickZelkonView::viewSize.width() / 2.0),
        static_cast<int>(middle.y() - 295) };
}

void QuickZelkonPanelController::show(
    TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD)
{
    if (!panel_) {
        panel_ = new PalettePanel();
    }
    // A fresh view each time: nothing typed survives a closing. The old one may be running the action
    // that reopened the palette, so it goes later.
    if (view_) {
        view_->hide();
        view_->deleteLater();
    }
    view_ = new QuickZelkonView(
        store, [] { QuickZelkonPanelController::shared().hide(); }, std::move(onOpenMain), std::move(onToggleHUD),
        panel_);
    panel_->layout()->addWidget(view_);

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        panel_->move(placement(screen->availableGeometry()));
    }
    if (x11Connection()) {
        FocusWatch::shared();
    }
    panel_->show();
    panel_->raise();
    activatePanel();
    view_->searchField()->setFocus(Qt::OtherFocusReason);
}

void QuickZelkonPanelController::activatePanel()
{
    if (!panel_) {
        return;
    }
    panel_->activateWindow();
    if (xcb_connection_t* connection = x11Connection()) {
        requestActivation(connection, static_cast<xcb_window_t>(panel_->winId()));
    }
}

void QuickZelkonPanelController::toggle(
    TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD)
{
    if (isVisible()) {
        hide();
        return;
    }
    show(store, std::move(onOpenMain), std::move(onToggleHUD));
}

void QuickZelkonPanelController::toggleFromClick(
    TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onToggleHUD)
{
    if (!isVisible() && hiddenByDeactivation_.isValid()
        && hiddenByDeactivation_.elapsed() < deactivationClickMilliseconds) {
        hiddenByDeactivation_.invalidate();
        return;
    }
    toggle(store, std::move(onOpenMain), std::move(onToggleHUD));
}

void QuickZelkonPanelController::hide()
{
    if (panel_) {
        // Hiding the active window deactivates it on the way: that is no click elsewhere.
        hiding_ = true;
        panel_->hide();
        hiding_ = false;
    }
}

void QuickZelkonPanelController::hideOnDeactivation()
{
    if (hiding_) {
        return;
    }
    hiddenByDeactivation_.start();
    hide();
}

}
