#include "app/Views/Overview/OverviewKpiStrip.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassKPIPill.hpp"

#include <QHBoxLayout>

namespace orvantis {

OverviewKpiStrip::OverviewKpiStrip(TelemetryStore& store, std::array<bool, 4> clickable, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        std::function<void()> action;
        if (clickable[i])
            action = [this, i] {
                if (targets_[i])
                    store_.setSelectedSection(*targets_[i]);
            };
        pills_[i] = new GlassKPIPill({}, std::move(action), this);
        row->addWidget(pills_[i], 1, Qt::AlignVCenter);
    }
}

void OverviewKpiStrip::setPills(const std::array<OverviewModel::Pill, 4>& pills)
{
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        targets_[i] = pills[i].target;
        GlassKPIPill* pill = pills_[i];
        const GlassKPIPill::Content& content = pills[i].content;
        const GlassKPIPill::Content& shown = pill->content();
        if (shown.title == content.title && shown.value == content.value && shown.subtitle == content.subtitle &&
            shown.sparkValues == content.sparkValues && shown.accent == content.accent)
            continue;
        pill->setContent(content);
        pill->setAccessibleName(content.title);
        pill->setAccessibleDescription(content.value + QStringLiteral(", ") + content.subtitle);
    }
}

}
