#include "app/State/UserInteraction.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace orvantis {

namespace {

// A window manager resizes with a stream of resize events and no mouse events of ours; a window that
// got one within this time counts as being resized.
constexpr qint64 liveResizeWindowMs = 250;

// Popups (the tray's dashboard among them) and tooltips are not where a drag or a resize is tracked:
// an open menu counts on its own, and the dashboard must stay live.
bool isTransient(Qt::WindowType type) { return type == Qt::Popup || type == Qt::ToolTip; }

// Follows the gestures of the program's own windows through an application event filter: a mouse
// press in a window starts one, and its release, the window losing focus or being hidden, the
// application going inactive or a popup closing ends it. Qt's own button state is not trusted: after
// a click on the tray popup it keeps reporting a held button until another click.
class InteractionWatcher final : public QObject {
public:
    InteractionWatcher() { QCoreApplication::instance()->installEventFilter(this); }

    bool isTracking() const { return !pressedWindow_.isNull(); }
    bool recentlyResized() const { return sinceResize_.isValid() && sinceResize_.elapsed() < liveResizeWindowMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (auto* window = qobject_cast<QWindow*>(watched); window != nullptr && !isTransient(window->type())) {
                pressedWindow_ = window;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
                pressedWindow_.clear();
            }
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            if (auto* window = qobject_cast<QWindow*>(watched);
                window != nullptr && (window == pressedWindow_ || isTransient(window->type()))) {
                pressedWindow_.clear();
            }
            break;
        case QEvent::ApplicationStateChange:
            if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
                pressedWindow_.clear();
            }
            break;
        case QEvent::Resize:
            if (watched->isWidgetType()) {
                const auto* widget = static_cast<QWidget*>(watched);
                if (widget->isWindow() && widget->isVisible() && !isTransient(widget->windowType())) {
                    sinceResize_.start();
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWindow> pressedWindow_;
    QElapsedTimer sinceResize_;
};

InteractionWatcher* watcher()
{
    static InteractionWatcher* instance = new InteractionWatcher();
    return instance;
}

}

bool isUserInteracting()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    const InteractionWatcher* gestures = watcher();
    if (qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr) {
        return true;
    }
    if (const QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && modal->windowModality() == Qt::ApplicationModal) {
        return true;
    }
    return gestures->isTracking() || gestures->recentlyResized();
}

}
