#include "app/State/UserInteraction.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

namespace orvantis {

namespace {

// A window manager resizes with a stream of resize events and no mouse events of ours; a window that
// got one within this time counts as being resized.
constexpr qint64 liveResizeWindowMs = 250;

class ResizeWatcher final : public QObject {
public:
    ResizeWatcher() { QCoreApplication::instance()->installEventFilter(this); }

    bool recentlyResized() const { return sinceResize_.isValid() && sinceResize_.elapsed() < liveResizeWindowMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow() && static_cast<QWidget*>(watched)->isVisible()) {
            sinceResize_.start();
        }
        return false;
    }

private:
    QElapsedTimer sinceResize_;
};

}

bool isUserInteracting()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    static ResizeWatcher* watcher = new ResizeWatcher();
    if (QApplication::activePopupWidget() != nullptr) {
        return true;
    }
    if (const QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && modal->windowModality() == Qt::ApplicationModal) {
        return true;
    }
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        return true;
    }
    return watcher->recentlyResized();
}

}
