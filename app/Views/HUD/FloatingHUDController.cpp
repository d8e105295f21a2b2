/*
 * Runs the HUD as one top-level panel driven by the store: sync() creates it on first need, then
 * refreshes, sets the input mode, fits and shows it, or hides it. The panel treats origin_ as the
 * true position instead of asking Qt, and reapplies it whenever the window is shown again. An
 * application-wide event filter turns presses on the panel's widgets into drags. Positions reach
 * the settings through the two callbacks, which createPanel() connects.
 */
#include "app/Views/HUD/FloatingHUDController.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/State/X11Properties.hpp"
#include "app/Views/HUD/FloatingHUDView.hpp"
#include "app/Views/PanelSurface.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace orvantis {

namespace {

const QString originXKey = QStringLiteral("Orvantis.hudOriginX");
const QString originYKey = QStringLiteral("Orvantis.hudOriginY");
constexpr double cornerRadius = 16;

Qt::WindowFlags panelFlags(bool clickThrough)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // With the window manager bypassed, stacking and placement depend on the panel's own raise()
    // and move() calls.
    if (clickThrough)
        flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
    return flags;
}

// Both coordinates are stored as doubles under the two keys that createPanel() reads back.
void saveOrigin(QSettings& settings, QPoint origin)
{
    settings.setValue(originXKey, static_cast<double>(origin.x()));
    settings.setValue(originYKey, static_cast<double>(origin.y()));
}

}

FloatingHUDPanel::FloatingHUDPanel()
    : QWidget(nullptr, panelFlags(false))
{
    setWindowTitle(QString::fromLatin1(windowTitleText));
    setObjectName(QStringLiteral("floatingHUDPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(HudModel::creationSize);
    move(origin_);
    // Installed on the application so that presses on child widgets, the header buttons included,
    // are seen before those widgets handle them.
    qApp->installEventFilter(this);
}

FloatingHUDPanel::~FloatingHUDPanel()
{
    // qApp is null once the application object is gone, so a panel deleted later must skip this.
    if (qApp)
        qApp->removeEventFilter(this);
}

void FloatingHUDPanel::setContent(FloatingHUDView* view)
{
    content_ = view;
    layout()->addWidget(view);
    // A size change of the content between syncs (a temperature row arriving) refits at once.
    view->installEventFilter(this);
}

void FloatingHUDPanel::setOrigin(QPoint origin)
{
    origin_ = origin;
    move(origin);
}

void FloatingHUDPanel::fitToContent()
{
    if (!content_)
        return;
    // Works from origin_ rather than pos(), which can be wrong under some window managers. Only
    // the size is applied; when no frame comes back, nothing changes.
    if (const auto frame = HudModel::fittedFrame(QRect(origin_, size()), content_->sizeHint())) {
        resize(frame->size());
        update();
    }
}

void FloatingHUDPanel::setClickThrough(bool clickThrough)
{
    // Done before the early return, so any call with true drops a drag in progress, even if the
    // mode stays the same.
    if (clickThrough)
        drag_.reset();
    // sync() calls this every time; without the check each call would hide and reshow the window
    // through setWindowFlags().
    if (clickThrough == clickThrough_)
        return;
    clickThrough_ = clickThrough;
    // Must be read first, because setWindowFlags() hides the widget.
    const bool wasVisible = isVisible();
    // The flag change unmaps the window; it comes back at the same top-left.
    setWindowFlags(panelFlags(clickThrough));
    setAttribute(Qt::WA_ShowWithoutActivating);
    move(origin_);
    if (wasVisible)
        present();
}

void FloatingHUDPanel::present()
{
    // While this is set, moveEvent() ignores positions, so a passing (0, 0) is neither kept as the
    // origin nor saved.
    presenting_ = true;
    move(origin_);
    show();
    raise();
    // Under openbox Qt reports (0, 0) for such a window until it has been shown once.
    move(origin_);
    presenting_ = false;
}

void FloatingHUDPanel::markAllDesktops()
{
    // Null when there is no X11 connection; the desktop hints are then left out.
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    // winId() creates the native window if it does not exist yet, so the properties can be set
    // before mapping.
    const auto window = static_cast<xcb_window_t>(winId());
    // In the window manager hints standard this value means all desktops rather than a desktop
    // number.
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_DESKTOP"),
        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // Qt merges its own states (above) after this one when it maps the window.
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_STATE"),
        XCB_ATOM_ATOM, 32, 1, &sticky);
    // xcb buffers requests, so they are pushed out now instead of waiting for a later call.
    xcb_flush(connection);
}

void FloatingHUDPanel::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped.
    markAllDesktops();
    fitPanelShape(*this, cornerRadius);
    QWidget::showEvent(event);
}

void FloatingHUDPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPanelShape(*this, cornerRadius);
}

void FloatingHUDPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Skips moves that arrive during present(), during a drag step or while hidden. What remains,
    // such as a move by the window manager, becomes the new origin and is reported.
    if (presenting_ || !isVisible())
        return;
    origin_ = pos();
    if (onMoved)
        onMoved(origin_);
}

bool FloatingHUDPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        // Queued because the filter runs before the view handles the event; by the time the call
        // runs, the layout has settled and sizeHint() is current. The call is dropped if the panel
        // is deleted first.
        QMetaObject::invokeMethod(this, [this] { fitToContent(); }, Qt::QueuedConnection);
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    // The application filter also sees objects that are not widgets and widgets of other windows;
    // both pass through untouched.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (clickThrough_) {
        drag_.reset();
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() == Qt::LeftButton) {
            // Where the window's top-left is on the screen at this press, whatever Qt's pos() says.
            const QPointF inWindow = widget->mapTo(this, mouse->position());
            // A press at (510, 310) on the screen and (10, 10) in the window puts the window's
            // top-left at (500, 300).
            const QPointF windowOrigin = mouse->globalPosition() - inWindow;
            drag_.press(mouse->globalPosition(), windowOrigin.toPoint());
        }
        // The press is passed on, so a button still works as a click if no drag follows.
        return false;
    case QEvent::MouseMove: {
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        std::optional<QPoint> moveTo;
        const bool consumed = drag_.move(mouse->globalPosition(), moveTo);
        if (moveTo) {
            origin_ = *moveTo;
            // Keeps moveEvent() from reporting each step; the position is saved once, on release,
            // through onDragFinished.
            presenting_ = true;
            move(origin_);
            presenting_ = false;
        }
        return consumed;
    }
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        std::optional<QPoint> finished;
        const bool consumed = drag_.release(origin_, finished);
        if (finished) {
            // The release that ends a drag triggers nothing: the pressed button is let go quietly.
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                button->setDown(false);
            if (onDragFinished)
                onDragFinished(*finished);
        }
        return consumed;
    }
    default:
        return false;
    }
}

FloatingHUDController& FloatingHUDController::shared()
{
    static FloatingHUDController instance;
    return instance;
}

void FloatingHUDController::reset()
{
    delete panel_.data();
    panel_ = nullptr;
}

void FloatingHUDController::createPanel(TelemetryStore& store, std::function<void()> onOpenMain)
{
    auto* panel = new FloatingHUDPanel();
    QSettings& settings = store.settings();
    // The callbacks hold references to the store's settings, and the view refers to the store, so
    // the store must outlive the panel.
    panel->onDragFinished = [&settings](QPoint origin) { saveOrigin(settings, origin); };
    panel->onMoved = [&settings](QPoint origin) { saveOrigin(settings, origin); };

    std::vector<QRect> areas;
    // Stays -1 if no screen matches the primary one. Otherwise it is the index the next
    // push_back() fills, which is why it is read before that call.
    int primaryIndex = -1;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primaryIndex = static_cast<int>(areas.size());
        areas.push_back(screen->availableGeometry());
    }
    const auto saved = HudModel::savedOrigin(settings.value(originXKey), settings.value(originYKey));
    panel->setOrigin(HudModel::placeOrigin(saved, areas, primaryIndex));

    // Closing only changes the setting; the panel itself is hidden by sync() when it finds the HUD
    // not visible.
    auto* view = new FloatingHUDView(store, std::move(onOpenMain), [&store] { store.setIsHudVisible(false); }, panel);
    panel->setContent(view);
    panel_ = panel;
}

void FloatingHUDController::sync(TelemetryStore& store, std::function<void()> onOpenMain)
{
    if (!store.isHudVisible()) {
        if (panel_)
            panel_->hide();
        return;
    }
    // onOpenMain is used only when the panel is created; on later calls the one already stored in
    // the view stays.
    if (!panel_)
        createPanel(store, std::move(onOpenMain));
    // The store calls this before its change signals: the content reads the settings first.
    panel_->content()->refresh();
    panel_->setClickThrough(store.hudClickThrough());
    // Fitted after refresh(), which shows or hides the header and so changes the content's size
    // hint.
    panel_->fitToContent();
    panel_->present();
}

}
