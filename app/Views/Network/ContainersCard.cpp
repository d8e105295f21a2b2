/*
 * Shows the store's containers as a card with one row widget per container id.
 * ContainersCard::refresh() matches the store's list against the rows it already has, reusing,
 * creating or deleting them, and setContainer() fills each row. Button presses travel back as
 * controlRequested, which the card forwards to the store. The card's title, subtitle and refresh
 * label are empty until the first refresh().
 */
#include "app/Views/Network/ContainersCard.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Network/NetworkPageModel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvantis {

// Builds the fixed layout; all container data arrives later through setContainer(). The buttons
// read container_ when pressed, so a reused row sends the container it shows now and not the one
// it was created for.
ContainerRowView::ContainerRowView(QWidget* parent)
    : FilledPlate(10, 0.03, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    dot_ = new StateDot(this);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    name_ = new ToneLabel(TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary, this);
    name_->setElide(Qt::ElideRight);
    runtime_ = new CapsuleBadge(TextStyles::system(10, QFont::DemiBold), 6, 1, CapsuleBadge::Surface::flat, this);
    nameRow->addWidget(name_, 0);
    nameRow->addWidget(runtime_, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    text->addLayout(nameRow);
    detail_ = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, this);
    detail_->setElide(Qt::ElideRight);
    text->addWidget(detail_);
    row->addLayout(text, 1);
    ports_ = new ToneLabel(TextStyles::caption2(QFont::DemiBold), ToneLabel::Tone::fixed, this);
    ports_->setColor(Theme::netDown());
    row->addWidget(ports_, 0, Qt::AlignVCenter);
    restart_ = new GlassButton(QStringLiteral("arrow.triangle.2.circlepath"), TextStyles::caption2(QFont::DemiBold), this);
    restart_->setLabel(QStringLiteral("Restart"));
    stop_ = new ProminentGlassButton(QStringLiteral("stop.fill"), TextStyles::caption2(QFont::DemiBold),
                                     Theme::criticalCoral(), this);
    stop_->setLabel(QStringLiteral("Stop"));
    row->addWidget(restart_, 0, Qt::AlignVCenter);
    row->addWidget(stop_, 0, Qt::AlignVCenter);
    // No confirmation and no disabling: a second press sends a second request.
    connect(restart_, &GlassButton::clicked, this, [this] { emit controlRequested(container_, "restart"); });
    connect(stop_, &ProminentGlassButton::clicked, this, [this] { emit controlRequested(container_, "stop"); });
}

QString ContainerRowView::detailText() const { return detail_->text(); }
// Tests isHidden() and not isVisible(), so the text is reported even while the page is not on
// screen.
QString ContainerRowView::portsText() const { return ports_->isHidden() ? QString() : ports_->text(); }

// Safe to repeat on the same row, as it overwrites each part that depends on the container. The
// stored copy is what the restart and stop signals carry.
void ContainerRowView::setContainer(const ContainerInfo& container)
{
    container_ = container;
    // Two colours only: any state that isRunning() does not accept is shown in amber.
    dot_->setColor(NetworkPageModel::isRunning(container.state) ? Theme::liveGreen() : Theme::warningAmber());
    // Converted once and used for the label and the accessible names, so what is read aloud
    // matches what is shown.
    const QString name = OutsideText::plain(container.name);
    name_->setPlain(name);
    runtime_->setContent(OutsideText::plain(container.runtime), Theme::ramApp(), Theme::ramApp(), 0.14);
    detail_->setPlain(OutsideText::plain(container.image) + QStringLiteral(" · ") + OutsideText::plain(container.status));
    const QString ports = NetworkPageModel::publishedPorts(container);
    ports_->setPlain(ports);
    // An empty label would still take up the row's spacing, so it is hidden when no ports are
    // published and shown again when some appear.
    ports_->setVisible(!ports.isEmpty());
    restart_->setAccessibleName(QStringLiteral("Restart ") + name);
    stop_->setAccessibleName(QStringLiteral("Stop ") + name);
    setAccessibleName(name);
}

ContainersCard::ContainersCard(TelemetryStore& store, QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("shippingbox.fill"), Theme::ramApp(), parent)
    , store_(store)
{
    setObjectName(QStringLiteral("containersCard"));
    refreshButton_ = new GlassButton(QStringLiteral("arrow.clockwise"), TextStyles::caption(QFont::DemiBold), this);
    refreshButton_->setObjectName(QStringLiteral("containersRefreshButton"));
    setHeaderTrailing(refreshButton_);
    connect(refreshButton_, &GlassButton::clicked, this, [this] { store_.refreshContainers(); });
    contentLayout()->setSpacing(6);
}

// Found rows move from rows_ to kept, so whatever remains in rows_ afterwards has no container any
// more.
void ContainersCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const std::vector<ContainerInfo>& containers = store_.containers();
    setTitle(NetworkPageModel::containersTitle(containers.size(), language));
    setSubtitle(NetworkPageModel::containersSubtitle(language));
    refreshButton_->setLabel(NetworkPageModel::refreshLabel(language));
    std::unordered_map<std::string, ContainerRowView*> kept;
    std::vector<ContainerRowView*> order;
    for (const ContainerInfo& container : containers) {
        // The first entry with an id wins. A repeat would no longer be found in rows_, and
        // emplace() would refuse the extra view, leaving it in the order but not in the map.
        if (kept.contains(container.id))
            continue;
        ContainerRowView* view = nullptr;
        if (const auto found = rows_.find(container.id); found != rows_.end()) {
            view = found->second;
            rows_.erase(found);
        } else {
            view = new ContainerRowView(this);
            // Connected only on creation. Reused rows keep this link, and connecting them again
            // would send one request per refresh for a single press.
            connect(view, &ContainerRowView::controlRequested, this,
                    [this](const ContainerInfo& target, const std::string& action) { store_.controlContainer(target, action); });
        }
        view->setContainer(container);
        kept.emplace(container.id, view);
        order.push_back(view);
    }
    // Deleting a widget also takes it out of its layout. This comes after the loop that creates
    // views, so a new view cannot get the address of a deleted one and make the comparison below
    // see no change.
    for (auto& [id, gone] : rows_)
        delete gone;
    rows_ = std::move(kept);
    // Compares pointers, not contents: a new status for rows A, B leaves the layout alone, while
    // B, A or an added row rebuilds it.
    if (order != order_) {
        // All rows are taken out before being added, because addWidget() appends; going through
        // them in order then gives the store's order.
        for (ContainerRowView* view : order)
            contentLayout()->removeWidget(view);
        for (ContainerRowView* view : order)
            contentLayout()->addWidget(view);
        order_ = std::move(order);
    }
}

}
