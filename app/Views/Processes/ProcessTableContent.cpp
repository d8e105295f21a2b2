/*
 * Keeps the process table in step with the store and turns clicks on rows into selection,
 * inspection and menus. Store signals arrive here: row changes sync the model and then the
 * selection, while changes of figures need a repaint. While the widget is hidden or its window
 * minimised, row and selection changes just set stale_, and showEvent or the window's state change
 * catches up later. Clicks write to the store, and the highlight comes back through its selection
 * signal, so the store stays the source of the selection.
 */
#include "app/Views/Processes/ProcessTableContent.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessTableHeader.hpp"
#include "app/Views/Processes/ProcessTableModel.hpp"
#include "app/Views/Processes/ProcessRowTap.hpp"
#include "app/Views/Processes/ProcessTableView.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>


namespace orvantis {

namespace {

constexpr int spacerWithDock = 76;
constexpr int spacerWithoutDock = 12;

// "No Matching Processes": the symbol, the title and the description centred in the list's place.
class EmptyStatePanel : public QWidget {
public:
    explicit EmptyStatePanel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("processTableEmptyState"));
        // The panel lies over the viewport, so mouse events must pass through it to the table
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setTexts(const QString& title, const QString& description)
    {
        // The accessible name and description double as storage: paintEvent draws these same
        // strings, so the screen and assistive tools get one text.
        setAccessibleName(title);
        setAccessibleDescription(description);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Everything hangs off the centre: the symbol spans 70 to 22 above it, the title 14 above
        // to 14 below, and the description starts 16 below.
        const QPointF centre = QRectF(rect()).center();
        Symbols::paint(painter, QRectF(centre.x() - 24, centre.y() - 70, 48, 48), QStringLiteral("magnifyingglass"),
            Theme::secondaryLabel(), 40);
        painter.setFont(TextStyles::title3(QFont::DemiBold));
        painter.setPen(Theme::primaryLabel());
        painter.drawText(QRectF(0, centre.y() - 14, width(), 28), Qt::AlignCenter, accessibleName());
        painter.setFont(TextStyles::subheadline());
        painter.setPen(Theme::secondaryLabel());
        painter.drawText(QRectF(16, centre.y() + 16, width() - 32, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
            accessibleDescription());
    }
};

}

ProcessTableContent::ProcessTableContent(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("processTableContent"));
    setAttribute(Qt::WA_TranslucentBackground);
    model_ = new ProcessTableModel(store_, this);
    view_ = new ProcessTableView(store_, *model_, this);
    view_->onRowClicked = [this](int row) { clickRow(row); };
    view_->onRowMenu = [this](int row, QPoint at) { openRowMenu(row, at); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // As a child of the viewport the panel covers the row area and leaves the header usable. No
    // layout manages it there, so the event filter below copies each viewport resize to it.
    empty_ = new EmptyStatePanel(view_->viewport());
    view_->viewport()->installEventFilter(this);

    connect(&store_, &TelemetryStore::displayedRowNodesChanged, this, [this] {
        if (isShown())
            rowsChanged(true);
        else
            stale_ = true;
    });
    connect(&store_, &TelemetryStore::selectedProcessIDChanged, this, [this] {
        if (isShown())
            followSelection();
        else
            stale_ = true;
    });
    // Figures, markers and the selected row's look come from these; a repaint is enough.
    const auto repaint = [this] {
        if (isShown())
            view_->viewport()->update();
    };
    connect(&store_, &TelemetryStore::frozenByOrvantisPIDsChanged, this, repaint);
    connect(&store_, &TelemetryStore::priorityByPIDChanged, this, repaint);
    connect(&store_, &TelemetryStore::useNormalizedCPUScaleChanged, this, repaint);
    connect(&store_, &TelemetryStore::processDisplayModeChanged, this, repaint);
    connect(&store_, &TelemetryStore::hardwareChanged, this, repaint);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, [this] {
        refreshTexts();
        view_->viewport()->update();
    });
    connect(&store_, &TelemetryStore::scrollToProcessRevisionChanged, this, &ProcessTableContent::scrollToSelectedIfNeeded);
    refreshTexts();
    // Fills the table before the first show; this also clears stale_, which starts out true.
    syncNow();
}

ProcessTableContent::~ProcessTableContent() = default;

bool ProcessTableContent::isShown() const
{
    const QWidget* top = window();
    // Qt still reports a widget in a minimised window as visible, so the window state is tested as
    // well.
    return isVisible() && !(top != nullptr && top->isMinimized());
}

void ProcessTableContent::refreshTexts()
{
    static_cast<EmptyStatePanel*>(empty_)->setTexts(qText(store_.text("Brak pasujących procesów", "No Matching Processes")),
        qText(store_.text("Zmień frazę wyszukiwania lub kategorię filtrowania.", "Try changing the search query or category filter.")));
    view_->setAccessibleName(qText(store_.text("Procesy", "Processes")));
    view_->tableHeader()->viewport()->update();
}

void ProcessTableContent::syncNow()
{
    rowsChanged();
}

void ProcessTableContent::rowsChanged(bool animated)
{
    stale_ = false;
    // Has to be read before the sync, which replaces the rows; it decides below whether to animate
    // and whether to scroll.
    const bool wasEmpty = model_->rowCount() == 0;
    // Groups opening or closing move the rows; a sample only updates them in place.
    const std::set<std::int32_t>& expanded = store_.expandedProcessIDs();
    if (expanded != expandedSeen_) {
        // Counts the pids found in just one of the two sets. Going from {1, 2} to {2, 3} counts 3
        // as opened and 1 as closed, so changed is 2 and the longer duration is used.
        std::size_t changed = 0;
        for (const std::int32_t pid : expanded)
            changed += expandedSeen_.contains(pid) ? 0 : 1;
        for (const std::int32_t pid : expandedSeen_)
            changed += expanded.contains(pid) ? 0 : 1;
        // Stored even when nothing is animated, so a change taken in during a catch-up is not
        // animated by a later sample.
        expandedSeen_ = expanded;
        if (animated && !wasEmpty) {
            // The sync fills this with where the rows were before, which the view needs to move
            // them from their old places.
            std::vector<int> previousRow;
            model_->sync(&previousRow);
            // One group: the disclosure's quicker spring; several at once: expand or collapse all.
            view_->animateRowMoves(std::move(previousRow), changed == 1 ? 0.18 : 0.2);
        } else {
            model_->sync();
        }
    } else {
        model_->sync();
    }
    view_->settleLayout();
    const bool isEmpty = model_->rowCount() == 0;
    empty_->setVisible(isEmpty);
    // Must follow the sync, because the selected process may now sit in another row or in none.
    followSelection();
    // Rows coming back after the empty state bring the selection into view again.
    if (wasEmpty && !isEmpty)
        scrollToSelectedIfNeeded();
}

void ProcessTableContent::followSelection()
{
    view_->setBottomSpace(store_.selectedProcess() ? spacerWithDock : spacerWithoutDock);
    const auto pid = store_.selectedProcessID();
    // The selected process may have no row, for example when a filter leaves it out. The highlight
    // is then cleared but the store's selection is left alone.
    const int row = pid ? model_->rowOf(*pid) : -1;
    QItemSelectionModel* selection = view_->selectionModel();
    if (row >= 0)
        selection->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->clearSelection();
    view_->viewport()->update();
}

void ProcessTableContent::scrollToSelectedIfNeeded()
{
    const auto pid = store_.selectedProcessID();
    if (!pid)
        return;
    // On the next turn, so the rows of a rebuild made in this turn exist.
    QTimer::singleShot(0, this, [this, pid = *pid] {
        // The table may have been shown with changes still pending, so the rows are brought up to
        // date first. The row is looked up here by pid, since a row number taken earlier could
        // point at another process by now.
        if (stale_ && isShown())
            rowsChanged();
        const int row = model_->rowOf(pid);
        if (row >= 0)
            view_->centreRow(row, true);
    });
}

void ProcessTableContent::clickRow(int row)
{
    const ProcessRowNode* node = model_->node(row);
    if (node == nullptr)
        return;
    // The pid is copied and the pair is judged before the store is written, because its signals
    // run slots of this class at once. After that, node is not used again.
    const std::int32_t pid = node->entry.pid;
    const auto now = clock();
    const auto window = ProcessRowTapRule::window(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    std::optional<ProcessesView::RowTap>& last = *rowTap_;
    // With a system interval of 400 ms, clicks on one pid at 0 and 300 ms make a pair; at 0 and
    // 401 ms they do not. Pids are compared, not row numbers, so a re-sort between the clicks
    // cannot pair two processes.
    const bool completes = last && ProcessRowTapRule::completes(last->pid, last->at, pid, now, window);
    // Every click selects, the second of a pair too; a pair only opens the inspector, never closes it.
    store_.setSelectedProcessID(pid);
    if (completes) {
        store_.setInspectedProcessID(pid);
        // Forgetting the tap makes a third quick click start a new pair instead of completing
        // another with the second.
        last.reset();
    } else {
        last = ProcessesView::RowTap {pid, now};
    }
}

QMenu* ProcessTableContent::openRowMenu(int row, QPoint globalPos)
{
    const ProcessRowNode* node = model_->node(row);
    if (node == nullptr)
        return nullptr;
    if (menu_)
        menu_->close();
    // onTerminate is looked up when an action fires, so it may be set or replaced while the menu
    // is open; if it is unset, the request is dropped.
    menu_ = ProcessRowMenu::build(store_, *node, [this](const ProcessEntry& entry, bool force, bool group) {
        if (onTerminate)
            onTerminate(entry, force, group);
    }, this);
    menu_->popup(globalPos);
    return menu_;
}

void ProcessTableContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Minimising and restoring is reported to the window, not to its children, so the filter goes
    // on whichever window holds the widget at this show. Installing it again on the same window
    // does not make it run twice.
    if (QWidget* top = window(); top != nullptr && top != this)
        top->installEventFilter(this);
    if (stale_)
        rowsChanged();
    scrollToSelectedIfNeeded();
}

void ProcessTableContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    empty_->setGeometry(view_->viewport()->rect());
}

bool ProcessTableContent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize)
        empty_->setGeometry(view_->viewport()->rect());
    // On restore isShown becomes true again, and changes that arrived while minimised are applied
    // now. showEvent cannot be relied on for this, since the widget may have stayed visible in
    // Qt's sense.
    if (watched == window() && event->type() == QEvent::WindowStateChange && stale_ && isShown())
        rowsChanged();
    // The filter just observes; the events go on to their own receivers.
    return QWidget::eventFilter(watched, event);
}

}
