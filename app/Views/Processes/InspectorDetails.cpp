/*
 * Builds the widgets of the inspector's detail section once, in the constructor, and afterwards
 * changes only their texts, targets and visibility. setEntry() takes one process sample, asks
 * ProcessPageModel and the store for the cell texts, children and memory sum, and hides the
 * sections that have no data. The related rows are a fixed pool reused between samples: a click
 * reads the pid that the last setEntry() left in its row and hands it to the store. The accessors
 * read the same widgets back, so they mean something only after setEntry() has run.
 */
#include "app/Views/Processes/InspectorDetails.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/InspectorParts.hpp"
#include "app/Views/Processes/ProcessPageModel.hpp"
#include "core/Formatting/Formatters.hpp"

#include <QAbstractButton>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvantis {

using InspectorParts::ElidedLabel;
using InspectorParts::label;

namespace {

// A related process: a plain button drawn as a tinted row.
class RelatedButton final : public QAbstractButton {
public:
    explicit RelatedButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Hover makes Qt repaint the button when the pointer enters or leaves, which paintEvent()
        // needs because its tint depends on underMouse().
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Paints the background alone; the name, pid and memory are child labels that lie over it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pressed is tested first, so a button held down under the pointer gets 0.1 and not the
        // hover tint of 0.07.
        const double opacity = isDown() ? 0.1 : (underMouse() ? 0.07 : 0.04);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Theme::withOpacity(Theme::primaryLabel(), opacity));
    }
};

// Puts a finished layout into a tinted box and returns the box, owned by `parent`. Installing the
// layout also moves its widgets under the box, so callers may create them with another parent
// first.
QWidget* boxed(QLayout* content, double radius, QWidget* parent)
{
    auto* box = new InspectorParts::TintedBox(radius, 0.04, parent);
    content->setContentsMargins(8, 8, 8, 8);
    box->setLayout(content);
    return box;
}

}

InspectorDetails::InspectorDetails(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Cells fill the grid row by row, two to a row: cell 5 lands in row 2, column 1, and the ten
    // cells make five rows.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        cells_[i].title = label(TextStyles::caption2(), Theme::secondaryLabel(), this);
        cells_[i].value = new ElidedLabel(Qt::ElideRight, this);
        cells_[i].value->setFont(TextStyles::caption(QFont::DemiBold));
        cell->addWidget(cells_[i].title);
        cell->addWidget(cells_[i].value);
        grid->addWidget(boxed(cell, 10, this), static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    // Equal stretch shares the width evenly between the columns, since the elided values ask for
    // no width of their own.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    stack->addLayout(column);

    startedRow_ = new QWidget(this);
    auto* startedLine = new QHBoxLayout(startedRow_);
    startedLine->setContentsMargins(0, 0, 0, 0);
    startedTitle_ = label(TextStyles::caption(), Theme::secondaryLabel(), startedRow_);
    started_ = label(TextStyles::caption(), Theme::primaryLabel(), startedRow_);
    startedLine->addWidget(startedTitle_);
    startedLine->addStretch(1);
    startedLine->addWidget(started_);
    column->addWidget(startedRow_);

    bundleRow_ = new QWidget(this);
    auto* bundleLine = new QHBoxLayout(bundleRow_);
    bundleLine->setContentsMargins(0, 0, 0, 0);
    bundleLine->addWidget(label(TextStyles::caption(), Theme::secondaryLabel(), bundleRow_));
    // The label just added is item 0 of the line, so this lookup must come before anything is
    // placed ahead of it. Its text is the same in both languages, so setEntry() never touches it.
    static_cast<QLabel*>(bundleLine->itemAt(0)->widget())->setText(QStringLiteral("Bundle ID"));
    // Cutting in the middle keeps both the start and the end of a long identifier readable.
    bundle_ = new ElidedLabel(Qt::ElideMiddle, bundleRow_);
    bundle_->setFont(TextStyles::caption());
    bundle_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bundleLine->addWidget(bundle_, 1);
    column->addWidget(bundleRow_);

    related_ = new QWidget(this);
    auto* relatedStack = new QVBoxLayout(related_);
    relatedStack->setContentsMargins(0, 0, 0, 0);
    relatedStack->setSpacing(6);
    auto* relatedHeader = new QHBoxLayout;
    relatedTitle_ = label(TextStyles::caption(QFont::DemiBold), Theme::secondaryLabel(), related_);
    relatedMemory_ = label(TextStyles::caption2(QFont::Bold), Theme::ramApp(), related_);
    relatedHeader->addWidget(relatedTitle_);
    relatedHeader->addStretch(1);
    relatedHeader->addWidget(relatedMemory_);
    relatedStack->addLayout(relatedHeader);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    // All the rows that can ever be shown are made here; setEntry() hides the ones it does not
    // need instead of creating or deleting buttons.
    for (std::size_t i = 0; i < ProcessPageModel::relatedLimit; ++i) {
        RelatedRow row;
        row.button = new RelatedButton(related_);
        auto* line = new QHBoxLayout(row.button);
        line->setContentsMargins(8, 5, 8, 5);
        line->setSpacing(8);
        row.name = new ElidedLabel(Qt::ElideRight, row.button);
        row.name->setFont(TextStyles::caption(QFont::Medium));
        row.pid = label(TextStyles::caption2(), Theme::secondaryLabel(), row.button);
        row.memory = label(TextStyles::caption2(QFont::DemiBold), Theme::ramApp(), row.button);
        line->addWidget(row.name, 1);
        line->addWidget(row.pid);
        line->addWidget(row.memory);
        rows->addWidget(row.button);
        // The handler captures the index, not the row or its pid: relatedRows_ may move its
        // elements while it grows, and the target changes with the samples.
        connect(row.button, &QAbstractButton::clicked, this, [this, i] {
            // A copy, so both calls get the same pid even if the first one leads to a setEntry()
            // that rewrites this row.
            const std::int32_t pid = relatedRows_[i].target;
            store_.setSelectedProcessID(pid);
            store_.setInspectedProcessID(pid);
        });
        relatedRows_.push_back(row);
    }
    relatedStack->addLayout(rows);
    column->addWidget(related_);

    auto* pathStack = new QVBoxLayout;
    pathStack->setSpacing(3);
    pathTitle_ = label(TextStyles::caption(), Theme::secondaryLabel(), this);
    path_ = label(TextStyles::caption2(), Theme::withOpacity(Theme::primaryLabel(), 0.85), this);
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pathStack->addWidget(pathTitle_);
    pathStack->addWidget(path_);
    pathBox_ = boxed(pathStack, 8, this);
    column->addWidget(pathBox_);
}

// Shows one sample. Optional sections are hidden when their value is absent, and their labels then
// keep the old text, which is why readers must look at visibility too.
void InspectorDetails::setEntry(const ProcessEntry& entry)
{
    const ResolvedLanguage lang = store_.lang();
    const auto cells = ProcessPageModel::detailCells(lang, entry, store_.processes());
    // The loop follows the model's list, which must therefore hold no more entries than cells_ has
    // places (10).
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells_[i].title->setText(cells[i].first);
        cells_[i].value->setFullText(cells[i].second);
    }

    startedRow_->setVisible(entry.startTime.has_value());
    if (entry.startTime) {
        startedTitle_->setText(qText(store_.text("Uruchomiono", "Started")));
        // QDateTime counts in whole milliseconds, so finer parts of the start time are dropped;
        // the result is shown in local time.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.startTime->time_since_epoch());
        // The system's date format, whatever language the application shows.
        started_->setText(QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(ms.count()), QLocale::ShortFormat));
    }

    bundleRow_->setVisible(entry.bundleIdentifier.has_value());
    if (entry.bundleIdentifier)
        bundle_->setFullText(OutsideText::plain(*entry.bundleIdentifier));

    const std::vector<ProcessEntry> children = store_.childProcesses(entry.pid);
    related_->setVisible(!children.empty());
    if (!children.empty()) {
        // The title counts every child, while the rows below show only those that listedRelated()
        // picks, so the number can be larger than the rows on screen.
        relatedTitle_->setText(qText(store_.text("Skład grupy / Procesy potomne (", "Group Members / Child Processes ("))
                               + QString::number(children.size()) + QLatin1Char(')'));
        const std::optional<ProcessRowNode> row = store_.rowNode(entry.pid);
        // The sum appears only when the store has a row node with at least one descendant;
        // otherwise the label is hidden and the header shows just the title.
        relatedMemory_->setVisible(row && row->descendantCount >= 1);
        if (row && row->descendantCount >= 1)
            relatedMemory_->setText(qText(Formatters::bytes(row->inclusiveMemoryBytes, lang)));
        const std::vector<ProcessEntry> listed = ProcessPageModel::listedRelated(children);
        for (std::size_t i = 0; i < relatedRows_.size(); ++i) {
            RelatedRow& shown = relatedRows_[i];
            // Rows are filled from the top and the rest are hidden. With three listed processes,
            // rows 0 to 2 are shown and row 3 onwards keeps a stale target that nobody can click.
            shown.button->setVisible(i < listed.size());
            if (i >= listed.size())
                continue;
            const ProcessEntry& child = listed[i];
            shown.target = child.pid;
            shown.name->setFullText(OutsideText::plain(child.name));
            shown.pid->setText(QStringLiteral("PID ") + QString::number(child.pid));
            shown.memory->setText(qText(Formatters::bytes(child.memoryBytes, lang)));
            // The button has no text of its own, so assistive tools need the name and pid spelled
            // out here.
            shown.button->setAccessibleName(OutsideText::plain(child.name) + QStringLiteral(", PID ")
                                            + QString::number(child.pid));
        }
    }

    pathBox_->setVisible(!entry.executablePath.empty());
    pathTitle_->setText(qText(store_.text("Ścieżka pliku wykonywalnego", "Executable Path")));
    path_->setText(OutsideText::plain(entry.executablePath));
}

// Gives the whole value, not the shortened text on screen. The index is not checked and must be
// below 10.
QString InspectorDetails::cellValue(std::size_t index) const
{
    return cells_[index].value->fullText();
}

// isHidden() looks at the widget's own flag, so the answer is right even while the inspector as a
// whole is not on screen.
QString InspectorDetails::relatedTitle() const
{
    return related_->isHidden() ? QString() : relatedTitle_->text();
}

QString InspectorDetails::relatedMemory() const
{
    return related_->isHidden() || relatedMemory_->isHidden() ? QString() : relatedMemory_->text();
}

std::vector<std::int32_t> InspectorDetails::relatedPIDs() const
{
    std::vector<std::int32_t> pids;
    // Without children setEntry() leaves the rows as they were, so the container has to be asked
    // before the single rows.
    if (related_->isHidden())
        return pids;
    for (const RelatedRow& row : relatedRows_)
        if (!row.button->isHidden())
            pids.push_back(row.target);
    return pids;
}

// May return a button that is hidden at the moment; the index must be below the pool's size.
QAbstractButton* InspectorDetails::relatedRow(std::size_t index) const
{
    return relatedRows_[index].button;
}

}
