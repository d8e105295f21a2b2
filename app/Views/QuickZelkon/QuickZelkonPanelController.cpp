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

namespace orvantis
{

namespace
{

constexpr double radius = 18;
// A toggle this soon after the panel hid on losing the focus is the click that took the focus.
constexpr qint64 deactivationClickMilliseconds = 300;

// Whether the last focus change the X server reported was a keyboard grab ending. The hot key's own grab
// ends when its key comes up, and the server then reports the focus going back to the window it still
// had focused, often before the window manager has moved it to the panel just shown: no one took the
// focus from the panel.
class GrabEndWatch final : public QAbstractNativeEventFilter
{
public:
    static GrabEndWatch& shared()
    {
        static GrabEndWatch watch;
        return watch;
    }

    bool focusCameBackFromAGrab() const { return fromGrab_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_FOCUS_IN) {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (focus->detail != XCB_NOTIFY_DETAIL_POINTER) {
                fromGrab_ = focus->mode == XCB_NOTIFY_MODE_UNGRAB;
            }
        }
        return false;
    }

private:
    GrabEndWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }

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
            if (GrabEndWatch::shared().focusCameBackFromAGrab()) {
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
        GrabEndWatch::shared();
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
