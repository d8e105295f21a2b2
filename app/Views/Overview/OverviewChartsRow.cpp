/*
 * Lays out a CPU and a memory chart card side by side and feeds both from the store's history. The
 * constructor builds the cards without texts or values, and refresh() supplies the localized
 * titles, accessible names and one series per chart. The row connects to no store signal, so its
 * owner decides when to refresh. Control runs the other way through the details buttons, which set
 * the store's selected section.
 */
#include "app/Views/Overview/OverviewChartsRow.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightChartSeries.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Overview/OverviewModel.hpp"

#include <QHBoxLayout>

namespace orvantis {

namespace {

constexpr double chartHeight = 190;

// The size is passed along because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}

OverviewChartsRow::OverviewChartsRow(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Returns the card and hands back its chart and button through the reference parameters, as
    // each is kept in its own member. The click handler copies target, since it outlives this
    // call.
    const auto makeCard = [&](const char* symbol, const QColor& accent, LiveAreaChartView*& chart, GlassButton*& details,
                              const ChartSeries& axis, NavSection target) {
        auto* card = new GlassSectionCard(QString(), QString(), QString::fromLatin1(symbol), accent, this);
        // Half the page wide beside its button: a long title ("Wykorzystanie CPU w czasie rzeczywistym")
        // wraps rather than widen the page past a narrow window.
        card->setTitleWraps(true);
        details = new GlassButton(QString(), TextStyles::caption(QFont::DemiBold), card);
        connect(details, &GlassButton::clicked, this, [this, target] { store_.setSelectedSection(target); });
        card->setHeaderTrailing(details);
        chart = new LiveAreaChartView(accent, axis.ticks, axis.label, chartHeight, card);
        chart->setHoverEnabled(false);
        card->contentLayout()->addWidget(chart);
        // Equal stretch factors give both cards the same share of the width.
        row->addWidget(card, 1, Qt::AlignVCenter);
        return card;
    };
    cpuCard_ = makeCard("waveform.path.ecg", Theme::cpuUser(), cpuChart_, cpuDetails_, ChartAxes::percentAxis(),
                        NavSection::cpu);
    cpuCard_->setObjectName(QStringLiteral("overviewCpuChartCard"));
    // Remembers the size the axis is built for, so refresh() can tell when the ticks no longer
    // fit.
    memoryAxisBytes_ = store_.hardware().totalMemoryBytes;
    memoryCard_ = makeCard("memorychip", Theme::ramApp(), memoryChart_, memoryDetails_,
                           ChartAxes::memoryAxis(memoryAxisBytes_), NavSection::memory);
    memoryCard_->setObjectName(QStringLiteral("overviewMemoryChartCard"));
}

void OverviewChartsRow::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const std::vector<TelemetryHistoryPoint>& history = store_.history();
    cpuCard_->setTitle(q(store_.text("Wykorzystanie CPU w czasie rzeczywistym", "Real-Time CPU Utilization")));
    cpuCard_->setSubtitle(OverviewModel::cpuChartSubtitle(history.size(), language));
    memoryCard_->setTitle(q(store_.text("Zużycie pamięci RAM", "RAM Usage")));
    memoryCard_->setSubtitle(q(store_.text("Pamięć aktywna, wired i skompresowana", "App, wired, and compressed memory")));
    const QString details = q(store_.text("Szczegóły", "Details"));
    cpuDetails_->setLabel(details);
    memoryDetails_->setLabel(details);
    // Read back from the cards, so this has to follow the setTitle() calls above.
    cpuChart_->setAccessibleName(cpuCard_->title());
    memoryChart_->setAccessibleName(memoryCard_->title());

    std::vector<double> cpu;
    std::vector<double> memory;
    cpu.reserve(history.size());
    memory.reserve(history.size());
    for (const TelemetryHistoryPoint& point : history) {
        cpu.push_back(point.cpuTotal);
        memory.push_back(point.memoryUsedGB);
    }
    // The CPU scale is fixed at 100, while the memory scale further down follows the installed
    // memory.
    cpuChart_->setValues(std::move(cpu), 100);
    // A host switch brings another memory size.
    ChartSeries axis = ChartAxes::memoryAxis(store_.hardware().totalMemoryBytes);
    // Ticks and label are replaced only when the memory size differs from the remembered one. The
    // maximum given to setValues() comes from the same freshly built axis, which keeps the curve
    // and its ticks on one scale.
    if (memoryAxisBytes_ != store_.hardware().totalMemoryBytes) {
        memoryAxisBytes_ = store_.hardware().totalMemoryBytes;
        memoryChart_->setStyle(Theme::ramApp(), axis.ticks, axis.label);
    }
    memoryChart_->setValues(std::move(memory), axis.maxValue);
}

}
