#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"

#include "app/State/X11Properties.hpp"
#include "app/Views/PanelSurface.hpp"
#include "app/Views/QuickZelkon/QuickZelkonView.hpp"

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
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    if (xcb_connection_t* connection = x11Connection()) {
        requestActivation(connection, static_cast<xcb_window_t>(panel_->winId()));
    }
    view_->searchField()->setFocus(Qt::OtherFocusReason);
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
