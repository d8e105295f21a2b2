#include "app/App/MenuBarExtra.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"

#include "app/Views/MenuBar/MenuBarDashboardView.hpp"
#include "app/Views/MenuBar/MenuBarSections.hpp"
#include "app/Views/PanelSurface.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QLineEdit>
#include <QScreen>

#include <cmath>

namespace orvantis
{

namespace
{

// The popup window where the menu-bar dashboard lives; it tells the store while it is open and takes
// the dashboard's size.
class MenuBarPopup final : public QWidget
{
public:
    explicit MenuBarPopup(TelemetryStore& store)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
        , store_(store)
    {
        setWindowTitle(QStringLiteral("Orvantis Menu Bar"));
        setObjectName(QStringLiteral("menuBarPopup"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // No layout: a layout's minimum would hold the popup at the dashboard's former height.
    void setDashboard(MenuBarDashboardView* dashboard)
    {
        dashboard_ = dashboard;
        dashboard->move(0, 0);
    }
    MenuBarDashboardView* dashboard() const { return dashboard_; }

protected:
    void showEvent(QShowEvent* event) override
    {
        fitPanelShape(*this, radius);
        QWidget::showEvent(event);
        store_.setIsMenuBarPopoverOpen(true);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fitPanelShape(*this, radius);
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        store_.setIsMenuBarPopoverOpen(false);
    }
    void paintEvent(QPaintEvent*) override { paintPanelSurface(*this, radius, 240); }

private:
    static constexpr double radius = 16;
    TelemetryStore& store_;
    MenuBarDashboardView* dashboard_ = nullptr;
};

QIcon percentIcon(int percent)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 30, 40));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(percent >= 100 ? 24 : 30);
    painter.setFont(font);
    painter.setPen(Theme::heatColor(percent));
    painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QString::number(percent));
    painter.end();
    return QIcon(pixmap);
}

}

MenuBarExtra::MenuBarExtra(TelemetryStore& store, QAction* quitAction, std::function<void()> onOpenMain,
    std::function<void()> onToggleQuickZelkon, QObject* parent)
    : QObject(parent)
    , store_(store)
    , quitAction_(quitAction)
    , onOpenMain_(std::move(onOpenMain))
    , onToggleQuickZelkon_(std::move(onToggleQuickZelkon))
{
    menu_ = new QMenu();
    menu_->addAction(quitAction);
    tray_.setContextMenu(menu_);
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            togglePopup();
        }
    });
    connect(&store_, &TelemetryStore::currentCPUChanged, this, &MenuBarExtra::refreshIcon);
    refreshIcon();
    // Shown even when no tray host runs yet: Qt embeds the icon as soon as one appears.
    tray_.show();
}

MenuBarExtra::~MenuBarExtra()
{
    delete popup_;
    delete menu_;
}

int MenuBarExtra::roundedCPUPercent(const std::optional<CPUSnapshot>& cpu)
{
    if (!cpu || !std::isfinite(cpu->totalPercent)) {
        return 0;
    }
    return static_cast<int>(std::floor(cpu->totalPercent + 0.5));
}

QString MenuBarExtra::label(const std::optional<CPUSnapshot>& cpu)
{
    return QStringLiteral("CPU %1%").arg(roundedCPUPercent(cpu));
}

void MenuBarExtra::refreshIcon()
{
    const int percent = roundedCPUPercent(store_.currentCPU());
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    tray_.setIcon(percentIcon(percent));
    tray_.setToolTip(label(store_.currentCPU()));
}

MenuBarDashboardView* MenuBarExtra::dashboard() const
{
    return popup_ ? static_cast<MenuBarPopup*>(popup_.data())->dashboard() : nullptr;
}

void MenuBarExtra::togglePopup()
{
    if (popup_ && popup_->isVisible()) {
        popup_->hide();
        return;
    }
    if (!popup_) {
        auto* popup = new MenuBarPopup(store_);
        auto* dashboard = new MenuBarDashboardView(store_, onOpenMain_, onToggleQuickZelkon_,
            [this] {
                if (popup_)
                    popup_->hide();
            },
            quitAction_, popup);
        popup->setDashboard(dashboard);
        connect(dashboard, &MenuBarDashboardView::contentResized, popup, [this] {
            // Also while it is being shown: showing polishes the sections, which may change its height.
            if (popup_)
                placePopup();
        });
        popup_ = popup;
    }
    // The dashboard reads the store before the size is taken.
    dashboard()->refresh();
    placePopup();
    popup_->show();
    // The popup holds the keyboard: typing goes straight to the port search.
    dashboard()->portSearch()->field()->setFocus(Qt::PopupFocusReason);
}

void MenuBarExtra::placePopup()
{
    // The dashboard's own size, also when its layout has not run since a section changed.
    dashboard()->fitToContent();
    const QSize size = dashboard()->size();
    popup_->resize(size);
    // Below the icon, kept on its screen; centred on the screen when the tray gives no place.
    const QRect icon = tray_.geometry();
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    QPoint place = icon.isValid() ? QPoint(icon.center().x() - size.width() / 2, icon.bottom() + 6)
                                  : area.center() - QPoint(size.width() / 2, size.height() / 2);
    place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    popup_->move(place);
}

}
