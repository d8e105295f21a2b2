/*
 * Builds the dashboard's widgets once and afterwards updates them in place from the
 * TelemetryStore. Store signals reach refresher_ as requests, where false leads to refreshFigures
 * and true to the full refresh with header and footer. Figures come from MenuBarDashboardModel and
 * are pushed into the tiles and labels, while the process, port and footer sections refresh
 * themselves. When a section changes its rows, the layout request leads to fitToContent, the new
 * fixed height causes a resize, and resizeEvent reports it through contentResized. User actions go
 * back through the store or through the callbacks given to the constructor.
 */
#include "app/Views/MenuBar/MenuBarDashboardView.hpp"

#include "app/Design/CachedPaint.hpp"
#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/CoalescedViewRefresh.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"
#include "app/Views/MainWindowToolbar.hpp"
#include "app/Views/MenuBar/MenuBarDashboardModel.hpp"
#include "app/Views/MenuBar/MenuBarRows.hpp"
#include "app/Views/MenuBar/MenuBarSections.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvantis {

namespace {

// A figure tile: title and value on top, a 26 px sparkline under them.
class MetricTile final : public QWidget {
public:
    // The tile paints everything itself and has no child widgets, so its height is fixed here from
    // the same parts that paintEvent uses.
    MetricTile(QString title, QColor lineColor, QWidget* parent)
        : QWidget(parent)
        , title_(std::move(title))
        , lineColor_(std::move(lineColor))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Top margin, text line, gap, sparkline and bottom margin: a 14 px line gives 8 + 14 + 4 +
        // 26 + 8 = 60.
        setFixedHeight(8 + lineHeight() + 4 + 26 + 8);
    }

    // Takes over the new figures and schedules one repaint. maxValue is the top of the sparkline's
    // scale, in the unit of the series.
    void setContent(QString value, QColor valueColor, std::vector<double> series, double maxValue)
    {
        value_ = std::move(value);
        valueColor_ = std::move(valueColor);
        series_ = std::move(series);
        maxValue_ = maxValue;
        // The title and value are painted, not held in labels, so assistive tools can read them
        // only from this name.
        setAccessibleName(title_ + QLatin1Char(' ') + value_);
        update();
    }

    const QString& value() const { return value_; }
    const std::vector<double>& series() const { return series_; }
    double maxValue() const { return maxValue_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // This call opens and closes its own painter on the tile. It has to finish before the
        // painter below starts, because a widget takes one active painter at a time.
        paintRowBackground(*this, 10, 0.05);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner = QRectF(rect()).adjusted(8, 8, -8, -8);
        const int line = lineHeight();
        painter.setFont(TextStyles::caption2(QFont::DemiBold));
        painter.setPen(Theme::secondaryLabel());
        // The title is confined to the left half, while the value below may use the whole width
        // from the right edge.
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width() / 2, line), Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setFont(TextStyles::caption(QFont::Bold));
        painter.setPen(valueColor_);
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), line), Qt::AlignRight | Qt::AlignVCenter, value_);
        SparklineCanvas::Style style;
        style.maxValue = SparklineCanvas::storedMaxValue(maxValue_);
        style.primaryColor = lineColor_;
        style.showGrid = false;
        style.showLiveDot = true;
        style.lineWidth = 1.5;
        // The top offset of line + 4 and the height of 26 mirror the sum in the constructor;
        // change them together or the curve leaves the tile.
        SparklineCanvas::paint(painter, QRectF(inner.left(), inner.top() + line + 4, inner.width(), 26), series_, style);
    }

private:
    // Measured with the value's bold font and rounded up, so the height set in the constructor and
    // the painted rows agree to the pixel.
    static int lineHeight() { return static_cast<int>(std::ceil(QFontMetricsF(TextStyles::caption(QFont::Bold)).height())); }

    QString title_;
    QColor lineColor_;
    QString value_;
    QColor valueColor_;
    std::vector<double> series_;
    double maxValue_ = 1;
};

// A faint line between the port search and the footer.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    // The colour is asked for at each paint, so the line follows the theme without any refresh
    // call.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::withOpacity(Theme::secondaryLabel(), 0.25));
    }
};

}

// Builds the column from top to bottom, connects the store, then fills and measures itself, so the
// view has content and a height before it is first shown. The refresher's callback maps its flag
// to a full or a figures-only update.
MenuBarDashboardView::MenuBarDashboardView(TelemetryStore& store, std::function<void()> onOpenMain,
    std::function<void()> onToggleQuickZelkon, std::function<void()> dismiss, QAction* quitAction, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , onOpenMain_(std::move(onOpenMain))
    , onToggleQuickZelkon_(std::move(onToggleQuickZelkon))
    , dismiss_(std::move(dismiss))
    , refresher_(*this, [this](bool full) { full ? refresh() : refreshFigures(); })
{
    setObjectName(QStringLiteral("menuBarDashboard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(fixedWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    // Everything that brings the main window or the palette forward closes the popup first.
    const auto bringMain = [this] {
        // Each callback is tested first because calling an empty std::function throws.
        if (dismiss_)
            dismiss_();
        if (onOpenMain_)
            onOpenMain_();
    };
    const auto togglePalette = [this] {
        if (dismiss_)
            dismiss_();
        if (onToggleQuickZelkon_)
            onToggleQuickZelkon_();
    };

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* icon = new SymbolTextLabel(QStringLiteral("laptopcomputer"), TextStyles::caption(QFont::DemiBold), this);
    hostIcon_ = icon;
    header->addWidget(icon);
    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    hostName_ = new QLabel(this);
    // The name is text from outside; the plain format keeps QLabel from detecting and rendering
    // markup in it.
    hostName_->setTextFormat(Qt::PlainText);
    hostName_->setFont(TextStyles::subheadline(QFont::DemiBold));
    hostName_->setObjectName(QStringLiteral("dashboardHostName"));
    names->addWidget(hostName_);
    cpuBrand_ = new QLabel(this);
    cpuBrand_->setTextFormat(Qt::PlainText);
    cpuBrand_->setFont(TextStyles::caption2());
    names->addWidget(cpuBrand_);
    header->addLayout(names, 1);
    hostButton_ = new QToolButton(this);
    hostButton_->setFocusPolicy(Qt::NoFocus);
    // One click opens the menu at once; the button has no action of its own.
    hostButton_->setPopupMode(QToolButton::InstantPopup);
    hostButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    hostButton_->setIconSize(QSize(11, 11));
    hostButton_->setFont(TextStyles::caption2(QFont::DemiBold));
    hostMenu_ = new QMenu(hostButton_);
    hostButton_->setMenu(hostMenu_);
    // The entries are made anew just before each opening, so they match the saved hosts and the
    // language of that moment.
    connect(hostMenu_, &QMenu::aboutToShow, this, &MenuBarDashboardView::rebuildHostMenu);
    header->addWidget(hostButton_);
    column->addLayout(header);
    // This handler sees every triggered action but reacts only to the one tagged "manage"; the
    // local and host entries have their own connections from rebuildHostMenu. The lambda takes a
    // copy of bringMain, since the original ends with the constructor.
    connect(hostMenu_, &QMenu::triggered, this, [this, bringMain](QAction* action) {
        if (action->data().toString() == QLatin1String("manage")) {
            bringMain();
            // Comes after bringMain, so the popup has been dismissed and the main window asked for
            // before the host sheet is requested.
            store_.setIsHostSheetPresented(true);
        }
    });

    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(8);
    cpuTile_ = new MetricTile(QStringLiteral("CPU"), Theme::cpuUser(), this);
    memoryTile_ = new MetricTile(QStringLiteral("RAM"), Theme::ramApp(), this);
    // Equal stretch factors share the row's width evenly between the two tiles.
    tiles->addWidget(cpuTile_, 1);
    tiles->addWidget(memoryTile_, 1);
    column->addLayout(tiles);
    auto* line = new QHBoxLayout();
    line->setSpacing(10);
    network_ = new SymbolTextLabel(QStringLiteral("network"), TextStyles::caption2(QFont::Medium), this);
    line->addWidget(network_);
    line->addStretch(1);
    right_ = new SymbolTextLabel(QString(), TextStyles::caption2(QFont::DemiBold), this);
    line->addWidget(right_);
    column->addLayout(line);

    // The process section and the footer get the same callbacks, so the popup is dismissed first
    // whichever of them is used.
    const DashboardActions actions { bringMain, togglePalette, quitAction };
    top_ = new TopProcessesSection(store_, actions, this);
    column->addWidget(top_);
    ports_ = new PortSearchSection(store_, this);
    column->addWidget(ports_);
    column->addWidget(new Divider(this));
    footer_ = new FooterControls(store_, actions, this);
    column->addWidget(footer_);

    // A sample changes the figures and rows; texts, icons and the footer change with the settings.
    for (auto signal : { &TelemetryStore::currentCPUChanged, &TelemetryStore::currentMemoryChanged,
             &TelemetryStore::currentNetworkChanged, &TelemetryStore::currentThermalChanged,
             &TelemetryStore::historyChanged, &TelemetryStore::topCPUProcessesChanged,
             &TelemetryStore::frozenByOrvantisPIDsChanged, &TelemetryStore::useNormalizedCPUScaleChanged,
             &TelemetryStore::listeningPortsChanged })
        connect(&store_, signal, this, [this] { refresher_.request(false); });
    // The braced list deduces a single type, so every signal in it needs the same signature; one
    // with other parameters needs its own connect.
    for (auto signal : { &TelemetryStore::hardwareChanged, &TelemetryStore::isHudVisibleChanged,
             &TelemetryStore::hudClickThroughChanged, &TelemetryStore::keepRunningInMenuBarChanged,
             &TelemetryStore::recordFlightInBackgroundChanged, &TelemetryStore::languageSettingChanged,
             &TelemetryStore::activeRemoteHostIDChanged, &TelemetryStore::savedRemoteHostsChanged,
             &TelemetryStore::appearanceModeChanged })
        connect(&store_, signal, this, [this] { refresher_.request(true); });
    // The fill has to precede fitToContent, which otherwise would measure rows and texts that are
    // still empty.
    refresh();
    fitToContent();
}

// The lighter path for samples: it leaves the header and footer alone, as their contents depend on
// settings and the chosen host.
void MenuBarDashboardView::refreshFigures()
{
    refreshStrip();
    top_->refresh();
    ports_->refresh();
}

// A full update on each showing catches up with whatever changed in the store while the popup was
// hidden.
void MenuBarDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void MenuBarDashboardView::refresh()
{
    refreshHeader();
    refreshStrip();
    top_->refresh();
    ports_->refresh();
    footer_->refresh();
}

// Makes the layout recompute first, so that the size hint counts the rows visible now and not
// those of the last pass.
void MenuBarDashboardView::fitToContent()
{
    layout()->activate();
    const int height = layout()->sizeHint().height();
    // The minimum is tested as well because a height that merely happens to match is not yet
    // fixed. When both match, nothing is set, so no further resize follows.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

bool MenuBarDashboardView::event(QEvent* event)
{
    // The base class handles the event first; the height is adjusted to the content afterwards.
    const bool handled = QWidget::event(event);
    // A section's rows came or went: the view, and so the popup, takes the content's height.
    if (event->type() == QEvent::LayoutRequest)
        fitToContent();
    return handled;
}

// The width is fixed, so after the first layout a resize here means a new height for the popup to
// follow.
void MenuBarDashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit contentResized();
}

// Updates the icon, names and button for the shown host. An active remote host ID decides between
// the computer and the server symbol.
void MenuBarDashboardView::refreshHeader()
{
    const bool local = !store_.activeRemoteHostID().has_value();
    // The member is declared as a plain QWidget, so this cast relies on the constructor having
    // stored a SymbolTextLabel in it.
    auto* icon = static_cast<SymbolTextLabel*>(hostIcon_);
    icon->setSymbol(local ? QStringLiteral("laptopcomputer") : QStringLiteral("server.rack"));
    const QColor iconColor = local ? Theme::cpuUser() : Theme::liveGreen();
    // The text stays empty, so the label shows its symbol alone.
    icon->setContent({}, iconColor, iconColor);
    const QFontMetricsF nameMetrics(hostName_->font());
    const QString name = MenuBarDashboardModel::hostName(store_);
    // The text is cut with an ellipsis at 200 px, measured in the label's own font, so a long name
    // cannot push the host button out of the fixed width. The accessible name below keeps the full
    // name.
    hostName_->setText(nameMetrics.elidedText(name, Qt::ElideRight, 200));
    hostName_->setAccessibleName(name);
    const QString brand = OutsideText::plain(std::string_view(store_.hardware().cpuBrand));
    cpuBrand_->setText(QFontMetricsF(cpuBrand_->font()).elidedText(brand, Qt::ElideRight, 200));
    // WindowText is the role QLabel draws its text with. It is set on every full refresh, so a
    // change of appearance reaches this label too.
    QPalette secondary = cpuBrand_->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel());
    cpuBrand_->setPalette(secondary);
    hostButton_->setText(qText(store_.text("Węzeł", "Node")));
    hostButton_->setIcon(symbolIcon(QStringLiteral("chevron.down.circle"), Theme::primaryLabel(), 11));
    hostButton_->setAccessibleName(hostButton_->text());
}

void MenuBarDashboardView::rebuildHostMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // openings do not pile up handlers.
    hostMenu_->clear();
    for (const MenuBarDashboardModel::HostMenuItem& item :
        MenuBarDashboardModel::hostMenu(store_.savedRemoteHosts(), store_.lang())) {
        using Kind = MenuBarDashboardModel::HostMenuItem::Kind;
        switch (item.kind) {
        case Kind::separator:
            hostMenu_->addSeparator();
            break;
        case Kind::local:
            connect(hostMenu_->addAction(item.title), &QAction::triggered, this, [this] { store_.switchToLocal(); });
            break;
        case Kind::host: {
            QAction* action = hostMenu_->addAction(item.title);
            // The configuration is captured by value because the item list is gone once the loop
            // ends. Reading item.host is valid here, as hostMenu fills it for each entry of this
            // kind.
            connect(action, &QAction::triggered, this, [this, host = *item.host] { store_.connectToRemoteHost(host); });
            break;
        }
        case Kind::manage:
            // No connection is made here; the tag is what the menu-wide handler in the constructor
            // looks for.
            hostMenu_->addAction(item.title)->setData(QStringLiteral("manage"));
            break;
        }
    }
}

void MenuBarDashboardView::refreshStrip()
{
    const MenuBarDashboardModel::Strip strip = MenuBarDashboardModel::strip(store_);
    // The CPU scale is fixed at 100, so the curve's height can be compared from one sample to the
    // next.
    static_cast<MetricTile*>(cpuTile_)->setContent(strip.cpuValue, strip.cpuColor, strip.cpuSeries, 100);
    // The scale is the host's memory: 8 GB used on a 16 GB host reaches half the sparkline's
    // height.
    static_cast<MetricTile*>(memoryTile_)->setContent(strip.memoryValue, Theme::ramApp(), strip.memorySeries, strip.memoryTotalGB);
    network_->setContent(strip.networkText, Theme::secondaryLabel(), Theme::secondaryLabel());
    // The colour is set exactly when the text is a temperature, so it also decides whether the
    // thermometer is shown.
    if (strip.temperatureColor) {
        right_->setSymbol(QStringLiteral("thermometer.medium"));
        right_->setContent(strip.rightText, *strip.temperatureColor, *strip.temperatureColor);
    } else {
        // An empty symbol also gives up its space, so the RAM text starts at the label's left
        // edge.
        right_->setSymbol(QString());
        right_->setContent(strip.rightText, Theme::secondaryLabel(), Theme::secondaryLabel());
    }
}

// The callback must draw on the painter it is given, not on the view's own, since its output is
// what gets kept and copied.
void MenuBarDashboardView::paintEvent(QPaintEvent*)
{
    // The popup paints the panel surface; the view adds the ultra-thin material over it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Under every changed row: drawn once per size and scheme, then copied.
    CachedPaint::paint(painter, rect(), QStringLiteral("dashboardMaterial:%1").arg(Theme::isDarkScheme()),
        [&](QPainter& target) { Glass::paintMaterial(target, Glass::roundedRect(QRectF(rect()), 16)); });
}

}
