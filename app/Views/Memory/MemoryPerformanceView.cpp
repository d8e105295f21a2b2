/*
 * Builds the memory page as a scrolling column of header, chart, composition and metrics, and
 * keeps it in step with the store. Store signals do not update widgets directly: they go to one
 * PageRefresh, whose callback rereads the store and refreshes the whole page. The store is held by
 * reference and must outlive the page.
 */
#include "app/Views/Memory/MemoryPerformanceView.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageScroll.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Components/PerformancePageHeader.hpp"
#include "app/Views/Memory/MemoryChartCard.hpp"
#include "app/Views/Memory/MemoryCompositionCard.hpp"
#include "app/Views/Memory/MemoryMetricsRow.hpp"
#include "app/Views/Memory/MemoryPageModel.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

namespace orvantis {

MemoryPerformanceView::MemoryPerformanceView(TelemetryStore& store, QWidget* parent, FlightWindowQuery::Runner runner)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("memoryPage"));
    QWidget* column = nullptr;
    scroll_ = makeDetailPageScroll(this, column);
    // The cast is unchecked, so makeDetailPageScroll must set column to a widget whose layout is a
    // QVBoxLayout.
    auto* stack = static_cast<QVBoxLayout*>(column->layout());
    header_ = new PerformancePageHeader(column);
    header_->setObjectName(QStringLiteral("memoryHeader"));
    stack->addWidget(header_);
    chartCard_ = new MemoryChartCard(store_, column, std::move(runner));
    stack->addWidget(chartCard_);
    composition_ = new MemoryCompositionCard(column);
    stack->addWidget(composition_);
    metricsRow_ = new MemoryMetricsRow(store_, column);
    stack->addWidget(metricsRow_);
    stack->addStretch(1);

    // Created after the page's widgets because the callback uses all of them without null checks.
    refresh_ = new PageRefresh(this, [this] {
        const ResolvedLanguage language = store_.lang();
        const MemoryPageModel::Header model =
            MemoryPageModel::header(store_.currentMemory(), store_.hardware(), store_.isAppleHost(), language);
        PerformancePageHeader::Content content;
        content.title = model.title;
        // The fields are filled by position, so their order must match the badge type's
        // declaration. The pressure colour is used twice.
        content.badges.push_back({model.badge, model.level, 0.22, std::nullopt, model.level, model.badgeToolTip});
        content.line = model.subtitle;
        content.figure = model.figure;
        content.figureSize = 28;
        content.figureColor = Theme::ramApp();
        content.detail = model.detail;
        content.boxTint = Theme::ramApp();
        header_->setContent(std::move(content));
        chartCard_->refresh();
        composition_->refresh(store_.currentMemory(), store_.hardware(), language);
        metricsRow_->refresh();
    });
    // A generic lambda, since the signals may differ in their argument lists and so in their
    // pointer types.
    const auto watch = [this](auto signal) { connect(&store_, signal, refresh_, &PageRefresh::schedule); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::hardwareChanged);
    watch(&TelemetryStore::systemProfileChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    watch(&TelemetryStore::currentMemoryChanged);
    watch(&TelemetryStore::historyChanged);
    watch(&TelemetryStore::topMemoryProcessesChanged);
    // A snapshot chip's alive state follows the process list.
    watch(&TelemetryStore::processesChanged);
    // Fills the page once at construction, without waiting for a signal from the store.
    refresh_->runNow();
}

int MemoryPerformanceView::refreshCount() const { return refresh_->count(); }

// Takes the runNow path and not schedule, which the store's signals use.
void MemoryPerformanceView::refreshNow() { refresh_->runNow(); }

}
