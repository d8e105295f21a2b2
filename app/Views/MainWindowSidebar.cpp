/*
 * Draws the sidebar's surface and its header button, and animates the panel between its two
 * widths. Both widgets take their state from the shared `TelemetryStore`: a click on the header
 * only writes the selected section, and the store's change signals bring about the repaint. A
 * change of the collapsed flag reaches both, with the header renewing its size hint and the panel
 * moving to its new width. The header's painting and its click test share one rectangle, so what
 * is drawn and what reacts stay the same.
 */
#include "app/Views/MainWindowSidebar.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace orvantis
{

namespace
{

constexpr double logoSize = 36;
constexpr double headerRadius = 14;
constexpr QSizeF collapsedLabel { 54, 48 };

// The length is passed explicitly because a string view need not end in a null character.
QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}

void paintAppZelkonLogo(QPainter& painter, const QPointF& topLeft, double size)
{
    const QRectF tile(topLeft, QSizeF(size, size));
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, Theme::cpuUser());
    gradient.setColorAt(1, Theme::ramApp());
    // Save and restore keep the antialiasing hint, and whatever else changes on the painter, from
    // leaking into the caller's drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Radius and symbol scale with the edge: a size of 36 gives a radius of 11.88 and a symbol
    // size of 16.92.
    painter.fillPath(Glass::roundedRect(tile, 0.33 * size), gradient);
    Symbols::paint(painter, tile, QStringLiteral("waveform.path.ecg"), Qt::white, 0.47 * size);
    painter.restore();
}

SidebarHeaderButton::SidebarHeaderButton(TelemetryStore& store, QWidget* parent)
    : HoverButton(parent)
    , store_(store)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Nothing is repainted here directly. The highlight follows `selectedSectionChanged`, so it is
    // also right when the section is changed from elsewhere.
    connect(
        this, &QAbstractButton::clicked, this, [this] { store_.setSelectedSection(NavSection::systemInfo); });
    connect(&store_, &TelemetryStore::selectedSectionChanged, this, [this] { update(); });
    // The processor name is painted from the hardware data, so new data needs a repaint but no new
    // size.
    connect(&store_, &TelemetryStore::hardwareChanged, this, [this] { update(); });
    connect(&store_, &TelemetryStore::languageSettingChanged, this, &SidebarHeaderButton::refresh);
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, &SidebarHeaderButton::refresh);
    refresh();
}

bool SidebarHeaderButton::isHighlighted() const
{
    return store_.selectedSection() == NavSection::systemInfo;
}

void SidebarHeaderButton::refresh()
{
    setToolTip(qText(store_.text("Informacje o sprzęcie i systemie (⌘0)", "Hardware & System Info (⌘0)")));
    // The title is painted by hand and the button has no text of its own, so screen readers get
    // the help text as its name.
    setAccessibleName(toolTip());
    // Tells the parent layout to ask for `sizeHint()` again, since that depends on the collapsed
    // flag.
    updateGeometry();
    update();
}

QSize SidebarHeaderButton::sizeHint() const
{
    // Padding: 8 (collapsed) or 10 (expanded) points on each side, 10 above.
    if (store_.isSidebarCollapsed()) {
        // Gives 70 × 58, which fits the collapsed panel's 72 points.
        return QSize(
            static_cast<int>(collapsedLabel.width()) + 16, static_cast<int>(collapsedLabel.height()) + 10);
    }
    // Gives 236 × 62: the panel's 256 less 20, and the logo's 36 with 16 of inner padding and 10
    // above.
    return QSize(SidebarPanel::expandedWidth - 20, static_cast<int>(logoSize) + 16 + 10);
}

QRectF SidebarHeaderButton::labelRect() const
{
    if (store_.isSidebarCollapsed()) {
        // Centred in whatever width the button has: at 70 wide, x is 8.
        const double x = (width() - collapsedLabel.width()) / 2;
        return QRectF(QPointF(x, 10), collapsedLabel);
    }
    // At 236 × 62 this is a rectangle of 216 × 52 at (10, 10), ending exactly at the button's
    // lower edge. The 16 must match the term in `sizeHint()`.
    return QRectF(10, 10, width() - 20, logoSize + 16);
}

// Clicks in the outer padding or in the cut-off corners do not count, although they lie inside the
// widget.
bool SidebarHeaderButton::hitButton(const QPoint& position) const
{
    return Glass::roundedRect(labelRect(), headerRadius).contains(position);
}

void SidebarHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label = labelRect();
    const bool collapsed = store_.isSidebarCollapsed();
    const bool selected = isHighlighted();
    if (selected) {
        Glass::paintGlass(painter, Glass::roundedRect(label, headerRadius), Theme::cpuUser(),
            collapsed ? 0.28 : 0.24, interaction());
    }
    if (collapsed) {
        paintAppZelkonLogo(painter, label.center() - QPointF(logoSize / 2, logoSize / 2), logoSize);
        return;
    }
    // The inner padding reduces the 216 × 52 label to 196 × 36, exactly the logo's height.
    const QRectF row = label.adjusted(10, 8, -10, -8);
    paintAppZelkonLogo(painter, QPointF(row.left(), row.center().y() - logoSize / 2), logoSize);

    const QFont titleFont = [] {
        QFont font = TextStyles::headline();
        font.setBold(true);
        return font;
    }();
    const QFont brandFont = TextStyles::caption2();
    const QFont infoFont = TextStyles::caption();
    const double infoWidth = QFontMetricsF(infoFont).height();
    const double textLeft = row.left() + logoSize + 11;
    // Leaves room for the info symbol and a gap of 4. At a button width of 236 and a symbol of 15,
    // the text runs from 67 and is 130 wide. The lower bound of 0 prevents a negative width when
    // the button is very narrow.
    const double textWidth = std::max(0.0, row.right() - infoWidth - textLeft - 4);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double brandHeight = QFontMetricsF(brandFont).height();
    // Centres the two lines as one block, with the 1-point gap between them counted in.
    const double top = row.center().y() - (titleHeight + 1 + brandHeight) / 2;

    painter.setFont(titleFont);
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Orvantis"));
    painter.setFont(brandFont);
    painter.setPen(Theme::secondaryLabel());
    // Processor names vary in length, so this one is shortened with an ellipsis before it can run
    // into the info symbol.
    const QString brand
        = QFontMetricsF(brandFont).elidedText(qText(store_.hardware().cpuBrand), Qt::ElideRight, textWidth);
    painter.drawText(QRectF(textLeft, top + titleHeight + 1, textWidth, brandHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, brand);

    const QColor infoColor = selected ? Theme::cpuUser() : Theme::withOpacity(Theme::secondaryLabel(), 0.75);
    Symbols::paint(painter,
        QRectF(row.right() - infoWidth, row.center().y() - infoWidth / 2, infoWidth, infoWidth),
        QStringLiteral("info.circle"), infoColor, infoFont.pixelSize());
}

SidebarPanel::SidebarPanel(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setAttribute(Qt::WA_TranslucentBackground);
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(14);
    header_ = new SidebarHeaderButton(store_, this);
    content_->addWidget(header_);
    blocks_ = new QVBoxLayout();
    blocks_->setContentsMargins(0, 0, 0, 0);
    blocks_->setSpacing(14);
    // The order of these calls fixes the panel from top to bottom: header, blocks, stretch,
    // footer. The two inner layouts start empty and are filled through their accessors.
    content_->addLayout(blocks_);
    content_->addStretch(1);
    footer_ = new QVBoxLayout();
    footer_->setContentsMargins(0, 0, 0, 0);
    content_->addLayout(footer_);

    widthAnimation_.setDuration(240);
    widthAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    // Each step sets a fixed width, so the surrounding layout has to follow the animation.
    connect(&widthAnimation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setFixedWidth(value.toInt()); });
    // Connected after the header was built, so the header's own slot runs first and its size hint
    // is renewed before the width starts to change.
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, [this] { applyCollapsed(true); });
    // Sets the starting width at once, without an animation.
    applyCollapsed(false);
}

void SidebarPanel::applyCollapsed(bool animated)
{
    const bool collapsed = store_.isSidebarCollapsed();
    const int target = collapsed ? collapsedWidth : expandedWidth;
    // When collapsed the header keeps its hinted width and is centred; with no alignment it fills
    // the panel's width.
    content_->setAlignment(header_, collapsed ? Qt::AlignHCenter : Qt::Alignment());
    // Stopped first, as a running animation would otherwise overwrite the width set below.
    widthAnimation_.stop();
    if (!animated || !isVisible()) {
        setFixedWidth(target);
        return;
    }
    // Starts from the current width, so a toggle halfway continues smoothly: expanding again at
    // 150 runs from 150 to 256.
    widthAnimation_.setStartValue(width());
    widthAnimation_.setEndValue(target);
    widthAnimation_.start();
}

void SidebarPanel::paintEvent(QPaintEvent*)
{
    // Repainted under the page list's live rows with every sample: the tall antialiased fill is drawn
    // once and copied.
    QPainter painter(this);
    const QColor edge = Theme::withOpacity(Theme::primaryLabel(), 0.08);
    // The scheme and the edge colour form the key, so a theme switch changes it. Anything further
    // that the drawing below comes to depend on belongs in it too.
    const std::size_t key = qHashMulti(0, Theme::isDarkScheme(), edge.rgba());
    surface_.paint(painter, QRectF(rect()), key, [&](QPainter& surface, const QRectF& bounds) {
        surface.setRenderHint(QPainter::Antialiasing);
        Glass::paintMaterial(surface, Glass::roundedRect(bounds, 20));
        Glass::strokeInside(surface, bounds, 20, edge, 1);
    });
}

}
