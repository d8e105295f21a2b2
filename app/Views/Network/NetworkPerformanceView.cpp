/*
 * Builds the network page as one scrolled column of cards over a shared store, and runs a two-step
 * termination of the process behind a listening port. Store signals only schedule a PageRefresh,
 * whose callback refreshes the sections, and the constructor ends by running it once so the page
 * starts filled. A kill request from the ports card is kept in pendingPortKill_ and shown in a
 * message box. The box's finished signal then either hands the kept owner to the store or drops
 * the request. One request at most is pending, and a newer one replaces it.
 */
#include "app/Views/Network/NetworkPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Network/ContainersCard.hpp"
#include "app/Views/Network/ListeningPortsCard.hpp"
#include "app/Views/Network/NetworkHeaderAndChart.hpp"
#include "app/Views/Network/NetworkInterfacesCard.hpp"
#include "app/Views/Network/NetworkPageModel.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orvantis {

NetworkPerformanceView::NetworkPerformanceView(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("networkPage"));
    const DetailPageFrame frame = makeDetailPageFrame(this);
    scroll_ = frame.scroll;
    header_ = new NetworkHeader(frame.column);
    frame.stack->addWidget(header_);
    chart_ = new NetworkThroughputCard(store_, frame.column);
    frame.stack->addWidget(chart_);
    interfaces_ = new NetworkInterfacesCard(store_, frame.column);
    frame.stack->addWidget(interfaces_);
    containers_ = new ContainersCard(store_, frame.column);
    // Hidden explicitly so that isHidden() starts out true, the state refreshSections() compares
    // against.
    containers_->hide();
    frame.stack->addWidget(containers_);
    ports_ = new ListeningPortsCard(store_, frame.column);
    frame.stack->addWidget(ports_);
    frame.stack->addStretch(1);
    setScrolledColumn(scroll_, frame.column);
    // A search or filter changes the column's height; the column paints nothing itself, so only what moves
    // is repainted, not the whole page above the port table.
    frame.column->setAttribute(Qt::WA_StaticContents);
    connect(ports_, &ListeningPortsCard::killRequested, this, &NetworkPerformanceView::requestPortKill);

    // Created after the cards, because its callback dereferences them.
    refresh_ = new PageRefresh(this, [this] { refreshSections(); });
    // Store state shown on this page needs its signal in this list; otherwise a change stays
    // unseen until another signal schedules a refresh.
    const auto watch = [this](auto signal) { connect(&store_, signal, refresh_, &PageRefresh::schedule); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    watch(&TelemetryStore::currentNetworkChanged);
    watch(&TelemetryStore::historyChanged);
    watch(&TelemetryStore::containersChanged);
    watch(&TelemetryStore::listeningPortsChanged);
    refreshNow();
}

NetworkPerformanceView::~NetworkPerformanceView()
{
    // The alert belongs to the window; leaving the page drops the request with it.
    if (alert_)
        alert_->deleteLater();
}

int NetworkPerformanceView::refreshCount() const { return refresh_->count(); }

void NetworkPerformanceView::refreshNow() { refresh_->runNow(); }

void NetworkPerformanceView::refreshSections()
{
    header_->refresh(store_);
    chart_->refresh();
    interfaces_->refresh();
    const bool hasContainers = !store_.containers().empty();
    if (hasContainers)
        containers_->refresh();
    // isHidden() reports the card's own hide flag, not whether it is on screen, so the test also
    // holds while the page itself is hidden. The two values are equal exactly when the card must
    // flip: hidden with containers present, or shown with none.
    if (containers_->isHidden() == hasContainers)
        containers_->setVisible(hasContainers);
    ports_->refresh();
}

void NetworkPerformanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming on screen: the page's first show of its own, not one the window system reports again.
    if (!event->spontaneous() && !shownOnce_) {
        // Not reset anywhere, so hiding and showing the same page again does not ask for the
        // containers a second time.
        shownOnce_ = true;
        store_.refreshContainers();
    }
}

void NetworkPerformanceView::requestPortKill(const ListeningPortEntry& entry, bool force)
{
    // The owner as the store knows it now, start time included, not at confirmation.
    pendingPortKill_ = PendingPortKill{QUuid::createUuid(), entry, store_.processEntry(entry), force};
    presentConfirmation();
}

void NetworkPerformanceView::presentConfirmation()
{
    const ResolvedLanguage language = store_.lang();
    const bool force = pendingPortKill_ && pendingPortKill_->force;
    if (alert_) {
        // A newer request replaces the one shown: its alert goes without answering.
        alert_->disconnect(this);
        // The disconnect has to come first: closing a visible box emits finished, and the handler
        // would clear pendingPortKill_, which by now holds the newer request.
        alert_->close();
        alert_->deleteLater();
    }
    alert_ = new QMessageBox(window());
    alert_->setObjectName(QStringLiteral("portKillConfirmation"));
    alert_->setWindowModality(Qt::WindowModal);
    // A process name that contains markup is shown literally instead of being rendered as rich
    // text.
    alert_->setTextFormat(Qt::PlainText);
    alert_->setIcon(QMessageBox::Warning);
    // The handler keeps its own pointer to this box, so it does not depend on what alert_ points
    // to when the signal arrives.
    connect(alert_, &QMessageBox::finished, this, [this, box = alert_.data()] {
        const QAbstractButton* pressed = box->clickedButton();
        // The pressed button can be null when the box closes without a click, which counts as not
        // confirmed.
        if (pressed != nullptr && pressed->objectName() == QLatin1String("portKillConfirm"))
            confirmPendingKill();
        // Any other way out (Cancel, Escape, closing) ends the request unanswered.
        pendingPortKill_.reset();
        // Deleted later because this code runs inside a signal of the box itself.
        box->deleteLater();
    });
    alert_->setWindowTitle(NetworkPageModel::alertTitle(force, language));
    alert_->setText(NetworkPageModel::alertTitle(force, language));
    if (pendingPortKill_)
        alert_->setInformativeText(NetworkPageModel::alertMessage(
            pendingPortKill_->portEntry, NetworkPageModel::alertProcessName(pendingPortKill_->portEntry.processName), language));
    QPushButton* confirm = alert_->addButton(NetworkPageModel::alertConfirm(force, language),
                                             force ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    // The finished handler recognises confirmation by this object name, so both places must change
    // together.
    confirm->setObjectName(QStringLiteral("portKillConfirm"));
    QPushButton* cancel = alert_->addButton(NetworkPageModel::alertCancel(language), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("portKillCancel"));
    alert_->setEscapeButton(cancel);
    // With cancel as both escape and default button, neither Escape nor a stray Return on the
    // fresh box ends the process.
    alert_->setDefaultButton(cancel);
    // Returns at once; the answer arrives through finished.
    alert_->open();
}

void NetworkPerformanceView::confirmPendingKill()
{
    if (!pendingPortKill_)
        return;
    // The request is copied and cleared before the store is called, so it cannot be carried out
    // twice. The reset in the finished handler then finds nothing left to clear.
    const PendingPortKill request = *pendingPortKill_;
    pendingPortKill_.reset();
    store_.terminateProcess(request.owner, request.force);
}

}
