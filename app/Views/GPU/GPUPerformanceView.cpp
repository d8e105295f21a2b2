/*
 * Builds the GPU page once and then updates its widgets in place. Store signals do not touch the
 * widgets: they call schedule() on one PageRefresh, whose callback gathers a Facts value and hands
 * the results to the header, the chart card and the metrics row. The constructor also runs that
 * callback directly, so the page has content before the first signal arrives.
 */
#include "app/Views/GPU/GPUPerformanceView.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageScroll.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Components/PerformancePageHeader.hpp"
#include "app/Views/GPU/GPUSections.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

namespace orvantis {

GPUPageModel::HostKind GPUPerformanceView::hostKind(const TelemetryStore& store)
{
    // Without a remote host the answer is thisMachine whatever isAppleHost() says, so the Metal
    // wording appears for remote hosts only.
    if (!store.activeRemoteHostID())
        return GPUPageModel::HostKind::thisMachine;
    return store.isAppleHost() ? GPUPageModel::HostKind::apple : GPUPageModel::HostKind::remote;
}

GPUPerformanceView::GPUPerformanceView(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("gpuPage"));
    QWidget* column = nullptr;
    scroll_ = makeDetailPageScroll(this, column);
    // makeDetailPageScroll() fills in column. The cast is not checked and relies on that column
    // having a QVBoxLayout.
    auto* stack = static_cast<QVBoxLayout*>(column->layout());
    header_ = new PerformancePageHeader(column);
    header_->setObjectName(QStringLiteral("gpuHeader"));
    stack->addWidget(header_);
    chartCard_ = new GPUUtilizationCard(column);
    stack->addWidget(chartCard_);
    metricsRow_ = new GPUMetricsRow(column);
    stack->addWidget(metricsRow_);
    stack->addStretch(1);

    refresh_ = new PageRefresh(this, [this] {
        // Facts is filled by position, so the values must follow its declared order: language,
        // GPU, profile, host, thermal, hardware. Most of its members are references, so it is
        // built anew on each run and not kept.
        const GPUPageModel::Facts facts{store_.lang(),         store_.currentGPU(),     store_.systemProfile(),
                                        hostKind(store_),      store_.currentThermal(), store_.hardware()};
        PerformancePageHeader::Content content;
        content.title = GPUPageModel::title(facts.language);
        if (QString cores = GPUPageModel::coreBadge(facts); !cores.isEmpty())
            content.badges.push_back({cores, Theme::gpuAccent(), 0.18, std::nullopt, std::nullopt, QString()});
        if (const std::optional<double> celsius = GPUPageModel::temperature(facts)) {
            const QColor color = Theme::thermalColor(*celsius);
            content.badges.push_back({GPUPageModel::temperatureBadge(facts), color, 0.16, color, std::nullopt, QString()});
        }
        content.line = GPUPageModel::headerLine(facts);
        content.figure = GPUPageModel::utilizationText(facts);
        content.figureSize = 32;
        content.figureColor = Theme::heatColor(GPUPageModel::utilization(facts));
        content.detail = GPUPageModel::engineLine(facts);
        content.boxTint = Theme::gpuAccent();
        header_->setContent(std::move(content));
        chartCard_->refresh(store_.history(), facts.language);
        metricsRow_->refresh(facts);
    });
    // The callback reads the store only when scheduled. A further store value used there needs its
    // signal in this list, or the page stays stale until another signal comes.
    const auto watch = [this](auto signal) { connect(&store_, signal, refresh_, &PageRefresh::schedule); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::hardwareChanged);
    watch(&TelemetryStore::systemProfileChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    watch(&TelemetryStore::currentGPUChanged);
    watch(&TelemetryStore::currentThermalChanged);
    watch(&TelemetryStore::historyChanged);
    // Has to come last, because the callback uses the header, chart card and metrics row created
    // above.
    refresh_->runNow();
}

int GPUPerformanceView::refreshCount() const { return refresh_->count(); }

void GPUPerformanceView::refreshNow() { refresh_->runNow(); }

}
