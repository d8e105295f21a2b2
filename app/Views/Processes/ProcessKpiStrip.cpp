/*
 * Creates three equally stretched pills once and refills them on each refresh. The store's current
 * figures are gathered into one facts value, the page model turns that into three pill contents,
 * and each content goes to the pill at the same index.
 */
#include "app/Views/Processes/ProcessKpiStrip.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassKPIPill.hpp"

#include <QHBoxLayout>

namespace orvantis {

ProcessKpiStrip::ProcessKpiStrip(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("processKpiStrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Entry i belongs to pill i; an empty target leaves that pill with an empty action.
    const std::array<std::optional<NavSection>, 3> targets{NavSection::cpu, NavSection::memory, std::nullopt};
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        std::function<void()> action;
        // The section is copied into the lambda, because target ends with this loop pass while the
        // action lives as long as the pill.
        if (const std::optional<NavSection> target = targets[i])
            action = [this, section = *target] { store_.setSelectedSection(section); };
        pills_[i] = new GlassKPIPill({}, std::move(action), this);
        row->addWidget(pills_[i], 1);
    }
    refresh();
}

void ProcessKpiStrip::refresh()
{
    const ProcessPageModel::KpiFacts facts{store_.lang(),           store_.hardware(),         store_.currentCPU(),
                                           store_.currentMemory(),  store_.history(),          store_.processCount(),
                                           store_.totalThreadCount(), store_.guiAppCount()};
    const std::array<ProcessPageModel::Pill, 3> pills = ProcessPageModel::kpiStrip(facts);
    for (std::size_t i = 0; i < pills.size(); ++i)
        pills_[i]->setContent(pills[i].content);
}

}
