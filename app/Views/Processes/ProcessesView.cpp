/*
 * Lays out the process page and brings its toast, inspector and dock in and out. Store signals
 * schedule a refresh, which compares what the store holds with the widgets now shown and starts a
 * spring where they differ. Each frame of a spring goes to the matching moved method, which sets
 * size, place and fade, and its end goes to a method that fixes the final state. A toast or
 * inspector that closes is replaced by a picture of itself, so the real widget can go while the
 * picture is still moving.
 */
#include "app/Views/Processes/ProcessesView.hpp"

#include "app/Design/SpringAnimation.hpp"
#include "app/Design/WidgetFade.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessKpiStrip.hpp"
#include "app/Views/Processes/ProcessPageAlerts.hpp"
#include "app/Views/Processes/ProcessTableCard.hpp"
#include "app/Views/Processes/TerminationToast.hpp"
#include "app/Views/Processes/ProcessTableParts.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace orvantis {

namespace {

// The gap between the resting dock and the column's bottom edge, which is also added to the
// distance it travels.
constexpr int dockLift = 10;
constexpr double damping = 0.85;
// The dock comes and goes with the selection, the inspector with the inspected process, the toast with
// the banner.
constexpr double dockResponse = 0.2;
constexpr double inspectorResponse = 0.24;
constexpr double toastResponse = 0.22;

// A picture of a widget that is going away, shown in its place while it leaves.
QLabel* pictureOf(QWidget& widget, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Draws the widget as it is at this moment, so callers take the picture before they hide or
    // delete it.
    picture->setPixmap(widget.grab());
    picture->setGeometry(widget.geometry());
    picture->show();
    return picture;
}

}

ProcessesView::ProcessesView(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("processesPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 10);
    row->setSpacing(16);

    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("processesColumn"));
    column_->setAttribute(Qt::WA_TranslucentBackground);
    // The dock floats over the column outside its layout, so it has to be placed again by hand at
    // each resize.
    column_->installEventFilter(this);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    kpiStrip_ = new ProcessKpiStrip(store_, column_);
    stack->addWidget(kpiStrip_);
    filterSlot_ = new QVBoxLayout;
    filterSlot_->setSpacing(8);
    stack->addLayout(filterSlot_);
    // The toast slides down from the holder's top edge while the holder grows to its height.
    toastHolder_ = new QWidget(column_);
    toastHolder_->setObjectName(QStringLiteral("terminationToastPlace"));
    toastHolder_->setAttribute(Qt::WA_TranslucentBackground);
    toastHolder_->installEventFilter(this);
    // Takes no room or spacing in the column until a banner arrives.
    toastHolder_->hide();
    stack->addWidget(toastHolder_);
    tableCard_ = new ProcessTableCard(column_);
    stack->addWidget(tableCard_, 1);
    row->addWidget(column_, 1);

    inspectorPlace_ = new QWidget(this);
    inspectorPlace_->setObjectName(QStringLiteral("processInspectorPlace"));
    inspectorPlace_->setAttribute(Qt::WA_TranslucentBackground);
    inspectorPlace_->setFixedWidth(inspectorWidth);
    // No layout: the panel keeps its width while the place grows from the trailing edge, so it moves in.
    inspectorPlace_->installEventFilter(this);
    row->addWidget(inspectorPlace_);
    inspectorPlace_->hide();

    inspectorMotion_ = new SpringAnimation(inspectorResponse, damping, this);
    connect(inspectorMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { inspectorMoved(v.toDouble()); });
    connect(inspectorMotion_, &QAbstractAnimation::finished, this, &ProcessesView::inspectorSettled);
    dockMotion_ = new SpringAnimation(dockResponse, damping, this);
    connect(dockMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { dockMoved(v.toDouble()); });
    // Passes the exact end value, because the dock is hidden only when the value has reached 0.
    connect(dockMotion_, &QAbstractAnimation::finished, this, [this] { dockMoved(dockWanted_ ? 1 : 0); });
    toastMotion_ = new SpringAnimation(toastResponse, damping, this);
    connect(toastMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { toastMoved(v.toDouble()); });
    connect(toastMotion_, &QAbstractAnimation::finished, this, &ProcessesView::toastSettled);

    alerts_ = new ProcessPageAlerts(store_, this);
    refresh_ = new PageRefresh(this, [this] { refresh(); });

    // The signals may carry different arguments; the slot takes none, so one generic connection
    // serves them all.
    const auto watch = [this](auto signal) { connect(&store_, signal, this, &ProcessesView::scheduleRefresh); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::hardwareChanged);
    watch(&TelemetryStore::currentCPUChanged);
    watch(&TelemetryStore::currentMemoryChanged);
    watch(&TelemetryStore::historyChanged);
    watch(&TelemetryStore::processCountChanged);
    watch(&TelemetryStore::totalThreadCountChanged);
    watch(&TelemetryStore::guiAppCountChanged);
    watch(&TelemetryStore::processesChanged);
    watch(&TelemetryStore::displayedRowNodesChanged);
    watch(&TelemetryStore::selectedProcessHistoryChanged);
    watch(&TelemetryStore::useNormalizedCPUScaleChanged);
    watch(&TelemetryStore::frozenByOrvantisPIDsChanged);
    watch(&TelemetryStore::priorityByPIDChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    // Opening, closing and the toast come at once, not with the next sample.
    watch(&TelemetryStore::inspectedProcessIDChanged);
    watch(&TelemetryStore::selectedProcessIDChanged);
    watch(&TelemetryStore::terminationBannerChanged);
    // Needs the column, the card, the filter slot and the springs: setActionDock updates the dock
    // at once and reads the state of its spring.
    installProcessTableParts(*this, store_);
    refreshNow();
}

ProcessesView::~ProcessesView() = default;

void ProcessesView::setFilterBar(QWidget* filterBar)
{
    if (filterBar_ == filterBar)
        return;
    // The page owns the bar and deletes the one it replaces; passing null just removes it.
    delete filterBar_;
    filterBar_ = filterBar;
    if (filterBar_) {
        filterBar_->setParent(column_);
        filterSlot_->addWidget(filterBar_);
        // Changing a widget's parent hides it, so it has to be shown again.
        filterBar_->show();
    }
}

void ProcessesView::setTableContent(QWidget* content)
{
    tableCard_->setContent(content);
    // The dock is a sibling of the card and must stay above it after the content changes.
    if (dock_)
        dock_->raise();
}

void ProcessesView::setActionDock(QWidget* dock)
{
    if (dock_ == dock)
        return;
    delete dock_;
    dock_ = dock;
    if (dock_) {
        dock_->setParent(column_);
        // Its layout requests tell the page that the content's size has changed and the dock must
        // be placed again.
        dock_->installEventFilter(this);
    }
    updateDock();
}

void ProcessesView::requestTermination(const ProcessEntry& entry, bool force, bool group)
{
    alerts_->requestTermination(entry, force, group);
}

void ProcessesView::scheduleRefresh()
{
    refresh_->schedule();
}

int ProcessesView::refreshCount() const
{
    return refresh_->count();
}

void ProcessesView::refreshNow()
{
    refresh_->runNow();
}

void ProcessesView::refresh()
{
    kpiStrip_->refresh();
    updateToast();
    updateInspector();
    updateDock();
}

bool ProcessesView::animates() const
{
    const QWidget* top = window();
    // A minimised window still counts as visible in Qt, so it is checked separately.
    return isVisible() && !(top != nullptr && top->isMinimized());
}

bool ProcessesView::isMoving() const
{
    return inspectorMotion_->state() == QAbstractAnimation::Running || dockMotion_->state() == QAbstractAnimation::Running
        || toastMotion_->state() == QAbstractAnimation::Running;
}

void ProcessesView::updateToast()
{
    const std::optional<TelemetryStore::TerminationBanner>& banner = store_.terminationBanner();
    if (!banner) {
        if (!toast_)
            return;
        if (animates()) {
            // A picture from an earlier closing may still be on its way out, and only one is kept.
            delete leavingToast_;
            leavingToast_ = pictureOf(*toast_, toastHolder_);
        }
        delete toast_;
        toast_ = nullptr;
        // No picture means that nothing is animated, so the end state is set at once.
        if (leavingToast_)
            toastMotion_->moveTo(1, 0);
        else
            toastSettled();
        return;
    }
    const bool arriving = toast_ == nullptr;
    if (arriving) {
        // A banner that comes while the last one is leaving takes its place; the two are never
        // shown together.
        delete leavingToast_;
        leavingToast_ = nullptr;
        toast_ = new TerminationToast(store_, toastHolder_);
        toast_->installEventFilter(this);
    }
    // Comes before the toast is placed, as its height depends on the text. A toast already on
    // screen gets only the new banner and does not slide in again.
    toast_->setBanner(*banner);
    if (!arriving)
        return;
    toastHolder_->show();
    toast_->show();
    if (animates()) {
        toastMotion_->moveTo(0, 1);
        // Applies the starting position now, so that the holder does not appear at an old height
        // before the first frame.
        toastMoved(toastMotion_->currentNumber());
    } else {
        toastSettled();
    }
}

void ProcessesView::placeToast()
{
    QWidget* shown = toast_ ? static_cast<QWidget*>(toast_) : leavingToast_;
    if (shown == nullptr)
        return;
    const int width = toastHolder_->width();
    // The picture keeps the height it was taken at, while a live toast is asked for its current
    // one.
    int full = leavingToast_ && !toast_ ? leavingToast_->height() : toast_->sizeHint().height();
    // Wrapped text can need more height at this width than the size hint says.
    if (toast_ && toast_->hasHeightForWidth())
        full = std::max(full, toast_->heightForWidth(width));
    // With a full height of 48 and 0.25 shown, the holder is 12 high and the toast sits at -36, so
    // its lowest 12 are visible. The clamp keeps a spring that overshoots from stretching the
    // holder.
    const int height = static_cast<int>(std::lround(full * std::clamp(toastShown_, 0.0, 1.0)));
    // Setting the height sends a resize event, which comes back here through eventFilter; with the
    // height unchanged, nothing more is set.
    if (toastHolder_->height() != height || toastHolder_->minimumHeight() != height)
        toastHolder_->setFixedHeight(height);
    // The bottom of the toast shows first, as if it came down from the edge above.
    shown->setGeometry(0, height - full, width, full);
}

void ProcessesView::toastMoved(double shown)
{
    // Stored first, because placeToast reads it, also when a later resize calls it between frames.
    toastShown_ = shown;
    QWidget* moving = toast_ ? static_cast<QWidget*>(toast_) : leavingToast_;
    if (moving == nullptr)
        return;
    placeToast();
    setWidgetFade(*moving, shown);
}

void ProcessesView::toastSettled()
{
    // Ends both directions: a live toast stands at full height and opacity, and without one the
    // holder is hidden, so the value no longer shows.
    toastShown_ = 1;
    delete leavingToast_;
    leavingToast_ = nullptr;
    if (toast_) {
        setWidgetFade(*toast_, 1);
        placeToast();
        return;
    }
    toastHolder_->hide();
}

void ProcessesView::updateInspector()
{
    const std::optional<ProcessEntry> inspected = store_.inspectedProcess();
    if (!inspected) {
        if (!inspector_)
            return;
        if (animates()) {
            delete leavingInspector_;
            leavingInspector_ = pictureOf(*inspector_, inspectorPlace_);
        }
        // Deleted later: the close button that got us here is still in its click.
        inspector_->hide();
        inspector_->deleteLater();
        inspector_ = nullptr;
        // The place stays open around the picture and closes with it; without a picture it is
        // hidden at once.
        if (leavingInspector_)
            inspectorMotion_->moveTo(1, 0);
        else
            inspectorSettled();
        return;
    }
    const bool arriving = inspector_ == nullptr;
    if (arriving) {
        delete leavingInspector_;
        leavingInspector_ = nullptr;
        inspector_ = new ProcessInspectorView(
            store_,
            [this](bool force, bool group) {
                // A closed inspector lives on until its deferred deletion, while the pointer is
                // already null, so a late call does nothing.
                if (inspector_)
                    requestTermination(inspector_->entry(), force, group);
            },
            [this] { store_.setInspectedProcessID(std::nullopt); }, inspectorPlace_);
        inspector_->setGeometry(0, 0, inspectorWidth, inspectorPlace_->height());
        inspector_->show();
    }
    // Runs on every refresh while a process is inspected, so an open panel follows new samples and
    // a change of process without moving.
    inspector_->setEntry(*inspected);
    if (!arriving)
        return;
    // Read before the place is shown. If the inspector is reopened while it is closing, the place
    // is still open and the spring continues from where it is, say 0.4, instead of jumping back to
    // 0.
    const bool wasHidden = inspectorPlace_->isHidden();
    inspectorPlace_->show();
    if (animates()) {
        inspectorMotion_->moveTo(wasHidden ? 0 : inspectorMotion_->currentNumber(), 1);
        inspectorMoved(inspectorMotion_->currentNumber());
    } else {
        inspectorSettled();
    }
}

void ProcessesView::inspectorMoved(double shown)
{
    // Only the place changes width, and the column gives up or takes back the room. The clamp
    // stops an overshoot from making it wider than the panel.
    inspectorPlace_->setFixedWidth(static_cast<int>(std::lround(inspectorWidth * std::clamp(shown, 0.0, 1.0))));
    setWidgetFade(*inspectorPlace_, shown);
}

void ProcessesView::inspectorSettled()
{
    delete leavingInspector_;
    leavingInspector_ = nullptr;
    // The fade is reset even when the place is about to be hidden, so that it is opaque when next
    // shown without animation.
    setWidgetFade(*inspectorPlace_, 1);
    inspectorPlace_->setFixedWidth(inspectorWidth);
    inspectorPlace_->setVisible(inspector_ != nullptr);
}

void ProcessesView::updateDock()
{
    if (!dock_)
        return;
    // An id alone is not enough: the selected process must also be found in the store.
    const bool wanted = store_.selectedProcessID() && store_.selectedProcess();
    // Another selected row only swaps the contents: the dock stays where it is.
    if (wanted == dockWanted_ && dockMotion_->state() != QAbstractAnimation::Running) {
        if (wanted)
            placeDock();
        dock_->setVisible(wanted);
        return;
    }
    if (wanted != dockWanted_) {
        // Set before the first frame, because dockMoved uses it to tell a dock arriving at 0 from
        // one that has left.
        dockWanted_ = wanted;
        if (animates()) {
            dock_->show();
            dock_->raise();
            dockMotion_->moveTo(wanted ? 0 : 1, wanted ? 1 : 0);
            dockMoved(dockMotion_->currentNumber());
            return;
        }
        // A spring started while the page was visible must not overwrite the state set here.
        dockMotion_->stop();
        dockMoved(wanted ? 1 : 0);
    }
}

void ProcessesView::dockMoved(double shown)
{
    dockShown_ = shown;
    if (!dock_)
        return;
    // A value of 0 hides the dock only on the way out; on the way in it is the first frame. The
    // fade goes back to 1 so that a later plain show is opaque.
    if (shown <= 0 && !dockWanted_) {
        setWidgetFade(*dock_, 1);
        dock_->hide();
        return;
    }
    dock_->show();
    dock_->raise();
    placeDock();
    setWidgetFade(*dock_, shown);
}

void ProcessesView::placeDock()
{
    if (!dock_)
        return;
    // A dock without a layout has no size hint: its minimum size stands in.
    const QSize hint = dock_->sizeHint().expandedTo(dock_->minimumSize()).expandedTo(dock_->minimumSizeHint());
    // In a small column the dock shrinks to fit rather than sticking out.
    const int width = std::min(hint.width(), column_->width());
    const int height = std::min(hint.height(), column_->height());
    // Coming in, it rises from below the column's bottom edge.
    const int drop = static_cast<int>(std::lround((1 - std::min(dockShown_, 1.0)) * (height + dockLift)));
    dock_->setGeometry((column_->width() - width) / 2, column_->height() - dockLift - height + drop, width, height);
}

void ProcessesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateDock();
    alerts_->showNext();
}

void ProcessesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A page off screen does no work: whatever was moving takes its end state now.
    inspectorMotion_->finishNow();
    dockMotion_->finishNow();
    toastMotion_->finishNow();
}

void ProcessesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeDock();
}

bool ProcessesView::eventFilter(QObject* watched, QEvent* event)
{
    // The column narrows when the inspector comes in; the dock's own size follows its content.
    if ((watched == column_ && event->type() == QEvent::Resize)
        || (watched == dock_ && event->type() == QEvent::LayoutRequest))
        placeDock();
    if (watched == inspectorPlace_ && event->type() == QEvent::Resize) {
        // The panel and the picture of one that is leaving both follow the place's height but keep
        // the full width, so the place cuts them off instead of squeezing them.
        for (QWidget* panel : {static_cast<QWidget*>(inspector_), static_cast<QWidget*>(leavingInspector_)})
            if (panel)
                panel->setGeometry(0, 0, inspectorWidth, inspectorPlace_->height());
    }
    // The holder's width decides how the text wraps, and a new banner can change the toast's
    // height, so either one calls for a new placement.
    if ((watched == toastHolder_ && event->type() == QEvent::Resize) || (toast_ && watched == toast_ && event->type() == QEvent::LayoutRequest))
        placeToast();
    return QWidget::eventFilter(watched, event);
}

}
