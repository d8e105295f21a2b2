#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"

#include "app/Views/PanelSurface.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace orvantis
{

namespace
{

constexpr QSize panelSize { 680, 420 };

class PalettePanel final : public QWidget
{
public:
    PalettePanel()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setWindowTitle(QString::fromLatin1(QuickZelkonPanelController::panelTitle));
        setAttribute(Qt::WA_TranslucentBackground);
        resize(panelSize);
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
    void paintEvent(QPaintEvent*) override { paintPanelSurface(*this, radius, 235); }

private:
    static constexpr double radius = 22;
};

}

QuickZelkonPanelController& QuickZelkonPanelController::shared()
{
    static QuickZelkonPanelController controller;
    return controller;
}

void QuickZelkonPanelController::show(TelemetryStore&, std::function<void()>, std::function<void()>)
{
    if (!panel_) {
        panel_ = new PalettePanel();
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Centred, a little above the middle, as a launcher sits.
        panel_->move(area.x() + (area.width() - panel_->width()) / 2,
            area.y() + (area.height() - panel_->height()) / 3);
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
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

void QuickZelkonPanelController::hide()
{
    if (panel_) {
        panel_->hide();
    }
}

}
