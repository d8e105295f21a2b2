/*
 * Shows a drive's remaining life and six figures in a card, or a note when the store has no SMART
 * record. The constructor builds both states without texts, and refresh fills in the words,
 * switches between the states and writes the figures. The header button only asks the store to
 * read again; the new values reach the labels at the next refresh, which the page runs when the
 * store signals a change.
 */
#include "app/Views/Disk/DiskHealthCard.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Disk/DiskPageModel.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvantis {

// Title and subtitle start empty because they depend on the language and the drive, which refresh
// reads. The store is held by reference and must outlive the card.
DiskHealthCard::DiskHealthCard(TelemetryStore& store, QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("heart.text.square.fill"), Theme::liveGreen(), parent)
    , store_(store)
{
    setObjectName(QStringLiteral("diskHealthCard"));
    refreshButton_ = new GlassButton(QStringLiteral("arrow.clockwise"), TextStyles::caption(QFont::DemiBold), this);
    refreshButton_->setObjectName(QStringLiteral("diskRefreshButton"));
    setHeaderTrailing(refreshButton_);
    connect(refreshButton_, &GlassButton::clicked, this, [this] { store_.refreshDiskAndSMART(); });

    empty_ = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(0, 8, 0, 8);
    emptyLabel_ = new ToneLabel(TextStyles::caption(), ToneLabel::Tone::secondary, empty_);
    // The note is a full sentence, so it wraps instead of forcing the card wider.
    emptyLabel_->setWordWrap(true);
    emptyLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    emptyLayout->addWidget(emptyLabel_);
    contentLayout()->addWidget(empty_);

    record_ = new QWidget(this);
    auto* column = new QVBoxLayout(record_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* life = new QVBoxLayout;
    life->setSpacing(5);
    auto* lifeRow = new QHBoxLayout;
    lifespanLabel_ = new ToneLabel(TextStyles::caption(QFont::Medium), ToneLabel::Tone::secondary, record_);
    lifespanValue_ = new ToneLabel(TextStyles::subheadline(QFont::Bold), ToneLabel::Tone::fixed, record_);
    lifeRow->addWidget(lifespanLabel_);
    lifeRow->addStretch(1);
    lifeRow->addWidget(lifespanValue_);
    life->addLayout(lifeRow);
    bar_ = new FractionBar(8, record_);
    life->addWidget(bar_);
    column->addLayout(life);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    // The count must match the label arrays and the six entries of smartTiles.
    for (int i = 0; i < 6; ++i) {
        auto* tile = new FilledPlate(12, 0.04, record_);
        auto* stack = new QVBoxLayout(tile);
        stack->setContentsMargins(10, 10, 10, 10);
        stack->setSpacing(3);
        tileLabels_[static_cast<std::size_t>(i)] = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, tile);
        tileValues_[static_cast<std::size_t>(i)] = new ToneLabel(TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary, tile);
        tileLabels_[static_cast<std::size_t>(i)]->setElide(Qt::ElideRight);
        tileValues_[static_cast<std::size_t>(i)]->setElide(Qt::ElideRight);
        stack->addWidget(tileLabels_[static_cast<std::size_t>(i)]);
        stack->addWidget(tileValues_[static_cast<std::size_t>(i)]);
        // Fills row by row, three to a row: tile 4 lands in row 1, column 1.
        grid->addWidget(tile, i / 3, i % 3);
        grid->setColumnStretch(i % 3, 1);
    }
    column->addLayout(grid);
    contentLayout()->addWidget(record_);
    // Spare height goes below the content, which stays at the top.
    contentLayout()->addStretch(1);
}

// isHidden looks at the record's own state, so the answer holds while the page itself is off
// screen; isVisible would be false then.
bool DiskHealthCard::showsRecord() const { return !record_->isHidden(); }
QString DiskHealthCard::lifespanText() const { return lifespanValue_->text(); }
QString DiskHealthCard::emptyText() const { return emptyLabel_->text(); }

std::pair<QString, QString> DiskHealthCard::tile(int index) const
{
    // at() throws for an index outside 0 to 5; a negative one turns into a huge unsigned value and
    // is refused too.
    return {tileLabels_.at(static_cast<std::size_t>(index))->text(), tileValues_.at(static_cast<std::size_t>(index))->text()};
}

void DiskHealthCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const std::optional<NVMeSMARTInfo>& smart = store_.nvmeSMART();
    setTitle(DiskPageModel::smartTitle(language));
    setSubtitle(DiskPageModel::smartSubtitle(smart, language));
    refreshButton_->setLabel(DiskPageModel::refreshLabel(language));
    emptyLabel_->setPlain(DiskPageModel::smartUnavailable(language));
    // The two calls use opposite conditions, so exactly one state is left showing.
    empty_->setVisible(!smart);
    record_->setVisible(smart.has_value());
    // Everything below reads the record. Without one, the hidden labels keep their last figures
    // until a record returns and overwrites them.
    if (!smart)
        return;
    const int percent = smart->healthRemainingPercent();
    const QColor color = DiskPageModel::healthColor(percent);
    lifespanLabel_->setPlain(DiskPageModel::lifespanLabel(language));
    lifespanValue_->setPlain(QString::number(percent) + QLatin1Char('%'));
    lifespanValue_->setColor(color);
    // The bar takes a fraction, so 87 percent becomes 0.87, in the same colour as the number.
    bar_->setFill(percent / 100.0, color);
    const auto tiles = DiskPageModel::smartTiles(*smart, language);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tileLabels_[i]->setPlain(tiles[i].label);
        tileValues_[i]->setPlain(tiles[i].value);
    }
}

}
