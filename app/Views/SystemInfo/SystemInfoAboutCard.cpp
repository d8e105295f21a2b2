/*
 * Builds a card about the application itself, with texts from SystemInfoModel and no host data.
 * BrandBlock and WebsiteLink measure their text in sizeHint and paint it with the same font
 * helpers and spacings, so a change to one side has to be made on the other. AboutCard's
 * constructor lays everything out and sets what doesn't depend on the language. Its refresh must
 * run before the tiles and the note show anything, and again after a language change.
 */
#include "app/Views/SystemInfo/SystemInfoAboutCard.hpp"

#include "app/Design/AppBrand.hpp"
#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

constexpr double brandPaddingX = 18;
constexpr double brandPaddingY = 16;
constexpr double brandLineSpacing = 6;
constexpr double brandMinWidth = 230;

QFont monospaced(double size, QFont::Weight weight)
{
    QFont font = TextStyles::system(size, weight);
    // If this family isn't installed, the Monospace hint below steers Qt's substitute towards
    // another fixed-pitch font.
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Measuring and painting both get their fonts from these helpers, so a new size or weight reaches
// sizeHint and paintEvent together.
QFont wordmarkFont() { return monospaced(18, QFont::Bold); }
QFont taglineFont() { return monospaced(13, QFont::Medium); }
QFont linkFont() { return TextStyles::caption(QFont::DemiBold); }

}

BrandBlock::BrandBlock(QWidget* parent)
    : QWidget(parent)
{
    // With a fixed policy the layout gives the block exactly its size hint, which is computed from
    // the texts it paints.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(SystemInfoModel::wordmark());
    setAccessibleDescription(SystemInfoModel::tagline());
}

QSize BrandBlock::sizeHint() const
{
    const QFontMetricsF mark(wordmarkFont());
    const QFontMetricsF line(taglineFont());
    // The wider line sets the width, but never below brandMinWidth: a text of 180 needs 180 + 36 =
    // 216 and is raised to 230, while one of 210 gives 246.
    const double content = std::max(mark.horizontalAdvance(SystemInfoModel::wordmark()),
                                    line.horizontalAdvance(SystemInfoModel::tagline()));
    // Rounded up, since cutting off the fraction could leave the text a part of a pixel short.
    return {static_cast<int>(std::ceil(std::max(content + 2 * brandPaddingX, brandMinWidth))),
            static_cast<int>(std::ceil(mark.height() + brandLineSpacing + line.height() + 2 * brandPaddingY))};
}

void BrandBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::primaryLabel(), 0.04));
    painter.drawPath(Glass::roundedRect(bounds, 14));
    Glass::strokeInside(painter, bounds, 14, Theme::withOpacity(Theme::cpuUser(), 0.22), 0.9);
    const QFontMetricsF mark(wordmarkFont());
    const QFontMetricsF line(taglineFont());
    // The rectangle is only as wide as the wordmark, so the gradient made from its corners runs
    // its full range across the letters even when the block is wider.
    const QRectF markRect(brandPaddingX, brandPaddingY, mark.horizontalAdvance(SystemInfoModel::wordmark()),
                          mark.height());
    QLinearGradient gradient(markRect.topLeft(), markRect.topRight());
    gradient.setColorAt(0, Theme::cpuUser());
    gradient.setColorAt(1, Theme::ramApp());
    painter.setFont(wordmarkFont());
    // Text is drawn with the pen, not the brush, so the gradient has to be wrapped in a pen to
    // colour the letters.
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.drawText(markRect, Qt::AlignLeft | Qt::AlignVCenter, SystemInfoModel::wordmark());
    painter.setFont(taglineFont());
    painter.setPen(Theme::liveGreen());
    painter.drawText(QRectF(brandPaddingX, markRect.bottom() + brandLineSpacing, width() - 2 * brandPaddingX, line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, SystemInfoModel::tagline());
}

WebsiteLink::WebsiteLink(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Set before the accessible name, which reads it back, and before sizeHint is of use, since
    // that measures text().
    setText(SystemInfoModel::websiteText());
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [] { QDesktopServices::openUrl(AppBrand::websiteURL()); });
}

QSize WebsiteLink::sizeHint() const
{
    const QFontMetricsF metrics(linkFont());
    // The font's ascent serves as the side of the globe symbol, followed by a gap of 4: an ascent
    // of 12 and a text of 100 give a width of 116. paintEvent places the text by the same sum.
    return {static_cast<int>(std::ceil(metrics.ascent() + 4 + metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(metrics.height()))};
}

void WebsiteLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(linkFont());
    const QColor colour = underMouse() ? Theme::cpuUser().lighter(115) : Theme::cpuUser();
    Symbols::paint(painter, QRectF(0, 0, metrics.ascent(), height()), QStringLiteral("globe"), colour, metrics.ascent());
    painter.setFont(linkFont());
    painter.setPen(colour);
    painter.drawText(QRectF(metrics.ascent() + 4, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

AboutCard::AboutCard(QWidget* parent)
    : GlassSectionCard(SystemInfoModel::aboutTitle(ResolvedLanguage::en), SystemInfoModel::creditLine(),
                       QStringLiteral("chevron.left.forwardslash.chevron.right"), Theme::ramApp(), parent)
{
    // The base class needs a title before a language is known, so it starts with the English one
    // until refresh replaces it.
    setObjectName(QStringLiteral("aboutCard"));
    badge_ = new CapsuleChip(TextStyles::caption(QFont::DemiBold), 10, 4);
    badge_->setColours(Theme::withOpacity(Theme::ramApp(), 0.14), Theme::ramApp());
    badge_->setText(SystemInfoModel::versionBadge());
    setHeaderTrailing(badge_);

    contentLayout()->setSpacing(12);
    auto* first = new QHBoxLayout;
    first->setSpacing(16);
    // With stretch 0 the brand block keeps its own width, and the tile grid with stretch 1 takes
    // the rest of the row.
    first->addWidget(new BrandBlock(this), 0, Qt::AlignVCenter);
    facts_ = new SpecTileGrid(2, this);
    first->addWidget(facts_, 1, Qt::AlignVCenter);
    contentLayout()->addLayout(first);
    contentLayout()->addWidget(new PlainDivider(this));
    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    link_ = new WebsiteLink(this);
    second->addWidget(link_, 0, Qt::AlignVCenter);
    // The stretch takes up the free width, holding the link at the left edge and the note at the
    // right.
    second->addStretch(1);
    note_ = new StyledLabel(TextStyles::caption2(), StyledLabel::Role::secondary, this);
    note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    second->addWidget(note_, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(second);
}

// Renews only the texts that depend on the language. Badge, subtitle, link and brand block keep
// what they were given at construction.
void AboutCard::refresh(ResolvedLanguage language)
{
    setTitle(SystemInfoModel::aboutTitle(language));
    facts_->setTiles(SystemInfoModel::aboutTiles(language));
    note_->setText(SystemInfoModel::distributionNote(language));
}

}
