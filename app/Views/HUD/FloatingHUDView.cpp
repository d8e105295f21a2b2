/*
 * Builds the HUD's content: a header row of drag area and buttons over a body with the figures,
 * painted on a rounded card. Buttons write to the store or call the given callbacks, and the
 * visible change comes back through the store's signals. Those signals go to a refresher that asks
 * either for the figures alone or for a full refresh with header, texts and menu. Click-through
 * mode hides the header and fades both card and body.
 */
#include "app/Views/HUD/FloatingHUDView.hpp"

#include "app/Design/CachedPaint.hpp"
#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/CoalescedViewRefresh.hpp"
#include "app/Views/HUD/HudBody.hpp"
#include "app/Views/HUD/HudModel.hpp"
#include "app/Views/MainWindowToolbar.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvantis {

namespace {

// Same value as the radius the panel uses for its window shape; if they differ, the card's corners
// no longer follow the window's outline.
constexpr double cornerRadius = 16;

// The grip, the host symbol and the title; the press that starts a drag lands here or anywhere else
// on the panel.
class HudDragArea final : public QWidget {
public:
    // Only paints and reports its size; dragging is handled by the panel's event filter, so there
    // are no mouse handlers here. The store is held by reference and read on every paint.
    HudDragArea(TelemetryStore& store, QWidget* parent)
        : QWidget(parent)
        , store_(store)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(TextStyles::caption2(QFont::DemiBold));
        // Caps the title's share of the width: a title 200 px wide counts as 140 and is elided
        // when painted.
        const double title = std::min(metrics.horizontalAdvance(HudModel::title(store_)), 140.0);
        // Grip 9, gap 6, symbol 12, gap 6, then the title and 2 px of slack: an 80 px title gives
        // 9 + 6 + 12 + 6 + 80 + 2 = 115.
        return QSize(static_cast<int>(9 + 6 + 12 + 6 + title + 2), static_cast<int>(std::ceil(metrics.height())) + 4);
    }
    // Leaves 24 px for the title, 57 in all, so the row can shrink well below the full title.
    QSize minimumSizeHint() const override { return QSize(9 + 6 + 12 + 6 + 24, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double h = height();
        // No active remote host ID means the figures are those of this machine; that picks both
        // the symbol and its colour.
        const bool local = !store_.activeRemoteHostID().has_value();
        const QColor grip = Theme::withOpacity(Theme::secondaryLabel(), 0.7);
        const QColor host = local ? Theme::cpuUser() : Theme::liveGreen();
        const QColor text = Theme::primaryLabel();
        const QString fullTitle = HudModel::title(store_);
        // The header changes only with the host, the scheme and the width: drawn once, then copied.
        const QString key = QStringLiteral("hudHeader:%1:%2:%3:%4:%5")
                                .arg(local)
                                .arg(grip.name(QColor::HexArgb), host.name(QColor::HexArgb), text.name(QColor::HexArgb), fullTitle);
        // Whatever the drawing reads must be in the key or follow from the rectangle. A value left
        // out of both would leave the old picture on screen when it changes.
        CachedPaint::paint(painter, rect(), key, [&](QPainter& target) {
            // The x positions repeat the sums in sizeHint(): the symbol starts at 9 + 6 = 15 and
            // the title at 15 + 12 + 6 = 33. Change them together.
            Symbols::paint(target, QRectF(0, (h - 9) / 2, 9, 9), QStringLiteral("line.3.horizontal"), grip, 9);
            Symbols::paint(target, QRectF(15, (h - 12) / 2, 12, 12),
                local ? QStringLiteral("waveform.path.ecg") : QStringLiteral("server.rack"), host, 11);
            const QFont font = TextStyles::caption2(QFont::DemiBold);
            target.setFont(font);
            target.setPen(text);
            // The lower bound keeps the box from getting a negative width when the widget is
            // narrower than 33 px.
            const QRectF titleBox(33, 0, std::max(0, width() - 33), h);
            const QString title = QFontMetricsF(font).elidedText(fullTitle, Qt::ElideRight, titleBox.width());
            target.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
        });
    }

private:
    TelemetryStore& store_;
};

QToolButton* headerButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Clicking a header button must not move keyboard focus, in keeping with a panel that is never
    // activated.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(20, 18);
    // The layout button has a menu, and its arrow indicator would take room from the icon in a
    // button of 20 by 18 px.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

}

// The store is kept by reference and must outlive the view. The refresher's callback receives true
// for a full refresh and false for the figures alone, matching the two groups of signals connected
// below.
FloatingHUDView::FloatingHUDView(
    TelemetryStore& store, std::function<void()> onOpenMain, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , onOpenMain_(std::move(onOpenMain))
    , onClose_(std::move(onClose))
    , refresher_(*this, [this](bool full) { full ? refresh() : refreshFigures(); })
{
    setObjectName(QStringLiteral("floatingHUDView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->setSizeConstraint(QLayout::SetMinimumSize);

    header_ = new QWidget(this);
    header_->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    dragArea_ = new HudDragArea(store_, header_);
    row->addWidget(dragArea_, 1);

    layoutButton_ = headerButton(header_);
    layoutButton_->setPopupMode(QToolButton::InstantPopup);
    layoutMenu_ = new QMenu(layoutButton_);
    layoutButton_->setMenu(layoutMenu_);
    row->addWidget(layoutButton_);

    clickThroughButton_ = headerButton(header_);
    // Only the store is changed; the view follows through hudClickThroughChanged. Once the mode is
    // on, the header is hidden and the window takes no input, so the HUD itself cannot switch it
    // off again.
    connect(clickThroughButton_, &QToolButton::clicked, this,
        [this] { store_.setHudClickThrough(!store_.hudClickThrough()); });
    row->addWidget(clickThroughButton_);

    openButton_ = headerButton(header_);
    connect(openButton_, &QToolButton::clicked, this, [this] {
        // Either callback may be empty, and calling an empty std::function would throw.
        if (onOpenMain_)
            onOpenMain_();
    });
    row->addWidget(openButton_);

    closeButton_ = headerButton(header_);
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    row->addWidget(closeButton_);
    column->addWidget(header_);

    body_ = new HudBody(this);
    // Left alignment keeps the body at its own size instead of stretching it to the width of the
    // header.
    column->addWidget(body_, 0, Qt::AlignLeft);

    // Each sample changes several of these at once: one refresh of the figures per turn of the event
    // loop. Texts and icons change only with the settings.
    for (auto signal : { &TelemetryStore::currentCPUChanged, &TelemetryStore::currentMemoryChanged,
             &TelemetryStore::currentGPUChanged, &TelemetryStore::currentDiskChanged,
             &TelemetryStore::currentNetworkChanged, &TelemetryStore::currentThermalChanged,
             &TelemetryStore::processesChanged })
        connect(&store_, signal, this, [this] { refresher_.request(false); });
    // These change titles, icons, colours or the header's visibility, so the figures alone would
    // not be enough.
    for (auto signal : { &TelemetryStore::hudLayoutChanged, &TelemetryStore::hudClickThroughChanged,
             &TelemetryStore::languageSettingChanged, &TelemetryStore::activeRemoteHostIDChanged,
             &TelemetryStore::savedRemoteHostsChanged, &TelemetryStore::appearanceModeChanged })
        connect(&store_, signal, this, [this] { refresher_.request(true); });
    refresh();
}

double FloatingHUDView::cardOpacity() const
{
    return store_.hudClickThrough() ? 0.86 : 1.0;
}

void FloatingHUDView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reads the store again on each show, so the content is current whatever changed while it was
    // hidden.
    refresh();
}

void FloatingHUDView::refresh()
{
    // A hidden widget takes no space in the layout, so the view's size hint shrinks and the panel
    // has to be fitted again.
    header_->setVisible(!store_.hudClickThrough());
    refreshTexts();
    refreshFigures();
    update();
}

void FloatingHUDView::refreshTexts()
{
    const auto tr = [this](std::string_view polish, std::string_view english) { return qText(store_.text(polish, english)); };
    const ResolvedLanguage language = store_.lang();
    dragArea_->setToolTip(tr("Przeciągnij, aby przesunąć HUD", "Drag to move HUD"));
    dragArea_->setAccessibleName(HudModel::title(store_));
    // A new title can need another width, so the layout must ask for the size hint again. The
    // separate update() covers a title that changes while the size stays the same.
    dragArea_->updateGeometry();
    dragArea_->update();
    layoutButton_->setIcon(symbolIcon(qText(systemImage(store_.hudLayout())), Theme::primaryLabel(), 12));
    clickThroughButton_->setIcon(symbolIcon(QStringLiteral("hand.point.up.left.and.text"), Theme::secondaryLabel(), 12));
    openButton_->setIcon(symbolIcon(QStringLiteral("macwindow"), Theme::primaryLabel(), 12));
    closeButton_->setIcon(symbolIcon(QStringLiteral("xmark"), Theme::secondaryLabel(), 11));
    layoutButton_->setToolTip(tr("Zmień układ HUD", "Switch HUD layout"));
    clickThroughButton_->setToolTip(tr("Tryb Click-Through (przepuszczaj kliknięcia)", "Click-Through mode"));
    openButton_->setToolTip(tr("Otwórz główne okno", "Open main window"));
    closeButton_->setToolTip(tr("Zamknij HUD", "Close HUD"));
    // Copies the tooltips, so it has to come after they are set in the current language.
    for (QToolButton* button : { layoutButton_, clickThroughButton_, openButton_, closeButton_ })
        button->setAccessibleName(button->toolTip());

    // Rebuilt each time because the titles depend on the language. Clearing deletes the old
    // actions, which the menu owns, and their connections go with them.
    layoutMenu_->clear();
    for (const HudLayoutMode mode : allHudLayoutModes) {
        QAction* action = layoutMenu_->addAction(qText(localizedTitle(mode, language)));
        connect(action, &QAction::triggered, this, [this, mode] { store_.setHudLayout(mode); });
    }
}

// Cheap to call for every sample: the body compares the new content and opacity with what it shows
// and repaints only on a difference.
void FloatingHUDView::refreshFigures()
{
    body_->setContent(store_.hudLayout(), HudModel::figures(store_), store_.lang());
    body_->setOpacity(cardOpacity());
}

void FloatingHUDView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Window opacity needs a compositor: the click-through card paints itself at 0.86 instead.
    painter.setOpacity(cardOpacity());
    // Inset by half a pixel on each side: a card 300 px wide spans 0.5 to 299.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An alpha of 236 out of 255, about 0.93, lets a little of the desktop show through even at
    // full card opacity.
    const QColor fill = Theme::isDarkScheme() ? QColor(24, 26, 34, 236) : QColor(246, 247, 250, 236);
    const QColor edge = Theme::withOpacity(Theme::primaryLabel(), store_.hudClickThrough() ? 0.1 : 0.18);
    // The card is redrawn under every changed figure: drawn once per size and look, then copied.
    CachedPaint::paint(painter, rect(),
        QStringLiteral("hudCard:%1:%2").arg(fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)), [&](QPainter& target) {
            // The box follows from rect(), which is passed beside the key, and the radius is
            // constant, so the two colours are all the key has to hold.
            target.fillPath(Glass::roundedRect(box, cornerRadius), fill);
            Glass::strokeInside(target, box, cornerRadius, edge, 1);
        });
}

}
