/*
 * Builds the row with the mode picker on the left and the sort menu's button on the right, and
 * turns clicks into modeChosen and sortOrderChosen. The constructor creates the widgets and the
 * menu actions once; setState then brings texts, selection and visibility in line with the values
 * it is given. A click is only reported, so the owner is expected to answer with setState.
 * Positions in allCPUModes and allCoreSortOrders link segments and actions to their enum values.
 */
#include "app/Views/CPU/CPUControlsStrip.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/CPU/CPUPageModel.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

// sizeHint and paintEvent share these measures, as well as the gap of 5 between symbol and text; a
// change in one alone would cut the text or leave it off balance.
constexpr double symbolSide = 11;
constexpr double paddingX = 12;
constexpr double paddingY = 6;

// The sort menu's button in the glass button style: a capsule with the symbol and the text.
class GlassMenuButton : public QToolButton {
public:
    explicit GlassMenuButton(QWidget* parent)
        : QToolButton(parent)
    {
        setFont(TextStyles::caption(QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave, which paintEvent needs because it reads underMouse.
        setAttribute(Qt::WA_Hover);
    }

    // A text 80 wide gives 2 * 12 + 11 + 5 + 80 + 1 = 121. The extra 1 keeps rounding from
    // clipping the last glyph.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(2 * paddingX + symbolSide + 5 + metrics.horizontalAdvance(text()) + 1)),
                static_cast<int>(std::ceil(std::max(metrics.height(), symbolSide) + 2 * paddingY))};
    }
    // Equal to the hint, so a layout does not squeeze the button below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side keeps the antialiased edge inside the widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Pressed is tested first, since a held button is normally under the mouse too.
        const Glass::Interaction interaction = isDown()          ? Glass::Interaction::pressed
                                               : underMouse()    ? Glass::Interaction::hovered
                                                                 : Glass::Interaction::idle;
        Glass::paintCachedGlass(painter, bounds, std::min(bounds.width(), bounds.height()) / 2, Theme::primaryLabel(), 0.0,
                                interaction);
        const double centreY = bounds.center().y();
        Symbols::paint(painter, QRectF(paddingX, centreY - symbolSide / 2, symbolSide, symbolSide),
                       QStringLiteral("arrow.up.arrow.down"), Theme::primaryLabel(), symbolSide);
        painter.setFont(font());
        painter.setPen(Theme::primaryLabel());
        const double left = paddingX + symbolSide + 5;
        painter.drawText(QRectF(left, 0, std::max(width() - left - paddingX + 1, 0.0), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

}

CPUControlsStrip::CPUControlsStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cpuControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QStringList titles;
    // The first setState replaces these titles even for English, because language_ starts out
    // empty.
    for (const CPUMode mode : allCPUModes)
        titles << qText(localizedTitle(mode, ResolvedLanguage::en));
    modePicker_ = new GlassSegmentedControl(titles, {}, Theme::cpuUser(), this);
    modePicker_->setObjectName(QStringLiteral("cpuModePicker"));
    // The segment index is a position in allCPUModes, which holds because the titles were added in
    // that order.
    connect(modePicker_, &GlassSegmentedControl::segmentClicked, this,
            [this](int index) { emit modeChosen(allCPUModes[static_cast<std::size_t>(index)]); });
    row->addWidget(modePicker_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    sortButton_ = new GlassMenuButton(this);
    sortButton_->setObjectName(QStringLiteral("cpuSortButton"));
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    sortMenu_ = new QMenu(sortButton_);
    sortMenu_->setObjectName(QStringLiteral("cpuSortMenu"));
    section_ = sortMenu_->addSection(QString());
    orders_ = new QActionGroup(sortMenu_);
    orders_->setExclusive(true);
    for (const CoreSortOrder order : allCoreSortOrders) {
        QAction* action = sortMenu_->addAction(QString());
        action->setCheckable(true);
        action->setData(static_cast<int>(order));
        orders_->addAction(action);
        // The signal is triggered and not toggled: setChecked in setState does not emit it, so
        // showing a state is not reported back as a choice.
        connect(action, &QAction::triggered, this, [this, order] { emit sortOrderChosen(order); });
    }
    sortButton_->setMenu(sortMenu_);
    row->addWidget(sortButton_, 0, Qt::AlignVCenter);
}

QAction* CPUControlsStrip::sortAction(CoreSortOrder order) const
{
    // The enum value serves as the index, so allCoreSortOrders must list the orders by value from
    // 0. An index out of range gives null, which setState does not test for.
    return orders_->actions().value(static_cast<int>(order));
}

void CPUControlsStrip::setState(CPUMode mode, CoreSortOrder order, ResolvedLanguage language)
{
    // Texts that depend on the language alone are set again only when it changes; an empty
    // language_ differs from every language, so the first call fills them in.
    if (language_ != language) {
        language_ = language;
        QStringList titles;
        for (const CPUMode each : allCPUModes)
            titles << qText(localizedTitle(each, language));
        modePicker_->setLabels(titles);
        modePicker_->setAccessibleName(qText(localized(language, "Tryb widoku", "View mode")));
        section_->setText(CPUPageModel::coreOrderTitle(language));
        for (const CoreSortOrder each : allCoreSortOrders)
            sortAction(each)->setText(qText(localizedTitle(each, language)));
    }
    const int index = static_cast<int>(std::ranges::find(allCPUModes, mode) - allCPUModes.begin());
    // Only on a change, so the picker's own click animation is not cut short.
    if (modePicker_->selectedIndex() != index)
        modePicker_->setSelectedIndex(index);
    // The exclusive group unchecks the previous order by itself.
    sortAction(order)->setChecked(true);
    const QString text = CPUPageModel::sortButtonText(order, language);
    sortButton_->setText(text);
    sortButton_->setAccessibleName(text);
    sortButton_->setVisible(mode == CPUMode::split || mode == CPUMode::allCores);
}

}
