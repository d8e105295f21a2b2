/*
 * Shows the page's warnings one after another from a queue that holds only kinds, never the
 * requests themselves. The request data stays in pending_ or in the store and is read when a box
 * is filled, so a queued kind can go stale and is checked again before it is shown. A box opens
 * without blocking; its finished signal clears the request, runs the chosen action and moves on to
 * the next kind. box_ marks the one box on screen, and much of the code depends on it being reset
 * before anything else can open or close a box.
 */
#include "app/Views/Processes/ProcessPageAlerts.hpp"

#include "app/Design/QtText.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessPageTexts.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace orvantis {

namespace {

// Button texts hold no outside text; "&" is doubled so Qt shows it instead of taking a mnemonic.
QPushButton* addButton(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role)
{
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QPushButton* button = box.addButton(shown, role);
    button->setAccessibleName(text);
    return button;
}

}

// Requests already set in the store are only queued here, not shown; showNext() has to be called
// once the page is visible. Later changes arrive through the two signals, where a set request is
// enqueued and a cleared one dropped.
ProcessPageAlerts::ProcessPageAlerts(TelemetryStore& store, QWidget* page)
    : QObject(page)
    , store_(store)
    , page_(page)
{
    connect(&store_, &TelemetryStore::pendingAdminTerminationChanged, this,
            [this] { store_.pendingAdminTermination() ? enqueue(Kind::adminTermination) : drop(Kind::adminTermination); });
    connect(&store_, &TelemetryStore::pendingAdminPriorityChanged, this,
            [this] { store_.pendingAdminPriority() ? enqueue(Kind::adminPriority) : drop(Kind::adminPriority); });
    if (store_.pendingAdminTermination())
        queue_.push_back(Kind::adminTermination);
    if (store_.pendingAdminPriority())
        queue_.push_back(Kind::adminPriority);
}

ProcessPageAlerts::~ProcessPageAlerts()
{
    // The page goes; its confirmation goes with it, the store's requests stay for the next visit.
    if (box_) {
        // Disconnected first, so that no late finished signal reaches this object while it is
        // being destroyed.
        box_->disconnect(this);
        box_->deleteLater();
    }
}

// pending_ must be set before enqueue, because an open confirmation is refilled from it at once.
void ProcessPageAlerts::requestTermination(const ProcessEntry& entry, bool force, bool group)
{
    pending_ = PendingTermination{nextID_++, entry, force, group};
    enqueue(Kind::confirmation);
}

// Tells whether the request behind a kind still exists.
bool ProcessPageAlerts::isDue(Kind kind) const
{
    switch (kind) {
    case Kind::confirmation:
        return pending_.has_value();
    case Kind::adminTermination:
        return store_.pendingAdminTermination().has_value();
    case Kind::adminPriority:
        return store_.pendingAdminPriority().has_value();
    }
    return false;
}

// Keeps each kind at most once in the queue. For example, with a confirmation open and an
// administrator termination waiting, a second confirmation rewrites the open box and the queue
// stays at one element.
void ProcessPageAlerts::enqueue(Kind kind)
{
    if (box_ && shownKind_ == kind) {
        // The latest request replaces the one on screen.
        fill(*box_, kind);
        return;
    }
    if (std::ranges::find(queue_, kind) == queue_.end())
        queue_.push_back(kind);
    showNext();
}

// Withdraws a kind whose request is gone, whether it is waiting or on screen. box_ is reset and
// the box disconnected before close(), so the closing doesn't count as an answer and showNext()
// isn't held back by the old box.
void ProcessPageAlerts::drop(Kind kind)
{
    std::erase(queue_, kind);
    if (box_ && shownKind_ == kind) {
        QMessageBox* box = box_;
        box_ = nullptr;
        box->disconnect(this);
        box->close();
        showNext();
    }
}

// Does nothing while a box is open or the page is hidden; the queue is kept for a later call.
// Stale kinds are discarded on the way to the first one that is due.
void ProcessPageAlerts::showNext()
{
    if (box_ || !page_->isVisible())
        return;
    while (!queue_.empty()) {
        const Kind kind = queue_.front();
        queue_.pop_front();
        if (isDue(kind)) {
            present(kind);
            return;
        }
    }
}

void ProcessPageAlerts::present(Kind kind)
{
    auto* box = new QMessageBox(page_);
    // The box deletes itself on closing, so nothing here deletes it after an answer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setObjectName(QStringLiteral("processPageAlert"));
    box_ = box;
    shownKind_ = kind;
    fill(*box, kind);
    connect(box, &QMessageBox::finished, this, [this, box, kind] {
        if (box_ != box)
            return;
        // Reset before finished() runs, since clearing a store request there can signal back into
        // drop(), and a retried action can enqueue a new prompt that needs the place free.
        box_ = nullptr;
        finished(kind, box->clickedButton());
    });
    box->open();
}

// Writes texts and buttons for a kind, both for a new box and for one already open. The kind's
// request must exist, because it is dereferenced without a check.
void ProcessPageAlerts::fill(QMessageBox& box, Kind kind)
{
    const ResolvedLanguage lang = store_.lang();
    QString title;
    QString message;
    // A refilled box still has the buttons of the previous request. removeButton only detaches
    // them, so they are deleted separately.
    for (QAbstractButton* button : box.buttons()) {
        box.removeButton(button);
        button->deleteLater();
    }
    plainButton_ = nullptr;
    destructiveButton_ = nullptr;
    const QString cancel = qText(store_.text("Anuluj", "Cancel"));
    switch (kind) {
    case Kind::confirmation: {
        const PendingTermination& request = *pending_;
        title = ProcessPageTexts::confirmationTitle(lang, request.force, request.terminateGroup);
        message = ProcessPageTexts::confirmationMessage(lang, request.entry, request.force, request.terminateGroup,
                                                        request.terminateGroup ? descendantCount(request.entry.pid) : 0);
        // A forced request offers only the destructive button. An unforced one offers both, so the
        // user can still step up to a forced end from the same box.
        if (request.force) {
            destructiveButton_ = addButton(box, qText(store_.text("Wymuś zakończenie (SIGKILL)", "Force Quit (SIGKILL)")),
                                           QMessageBox::DestructiveRole);
        } else {
            plainButton_ = addButton(box, qText(store_.text("Zakończ zadanie", "End Task")), QMessageBox::AcceptRole);
            destructiveButton_ = addButton(box, qText(store_.text("Wymuś zakończenie", "Force Quit")),
                                           QMessageBox::DestructiveRole);
        }
        break;
    }
    case Kind::adminTermination:
        title = ProcessPageTexts::adminTitle(lang);
        message = ProcessPageTexts::adminTerminationMessage(lang, store_.pendingAdminTermination()->entry);
        destructiveButton_ = addButton(box, qText(store_.text("Użyj uprawnień administratora", "Authenticate & Terminate")),
                                       QMessageBox::DestructiveRole);
        break;
    case Kind::adminPriority: {
        const PendingAdminPriority& request = *store_.pendingAdminPriority();
        // A process counts as the user's own only on the local machine; an equal uid on a remote
        // host says nothing about ownership.
        const bool own = !store_.activeRemoteHostID() && request.entry.uid == store_.currentUID();
        title = ProcessPageTexts::adminTitle(lang);
        message = ProcessPageTexts::adminPriorityMessage(lang, request.entry, request.tier, own);
        plainButton_ = addButton(box, qText(store_.text("Autoryzuj i zmień priorytet", "Authenticate & Apply")),
                                 QMessageBox::AcceptRole);
        break;
    }
    }
    // Cancel is both the default and the escape button, so Return on a freshly opened box and
    // Escape both end without an action.
    QAbstractButton* cancelButton = addButton(box, cancel, QMessageBox::RejectRole);
    box.setEscapeButton(cancelButton);
    box.setDefaultButton(static_cast<QPushButton*>(cancelButton));
    box.setWindowTitle(title);
    box.setText(title);
    box.setInformativeText(message);
    // The message quotes outside text: never read it as markup.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box.setAccessibleName(title);
    box.setAccessibleDescription(message);
}

void ProcessPageAlerts::finished(Kind kind, QAbstractButton* clicked)
{
    // The null test matters: an absent button is stored as null, and a null clicked would
    // otherwise compare equal to it.
    const bool plain = clicked != nullptr && clicked == plainButton_;
    const bool destructive = clicked != nullptr && clicked == destructiveButton_;
    // Cleared before the actions below, because one of them may open a new box whose buttons are
    // stored in these same members.
    plainButton_ = nullptr;
    destructiveButton_ = nullptr;
    switch (kind) {
    case Kind::confirmation: {
        // Takes the request out before acting, so a new one made during the action isn't wiped
        // afterwards. The destructive flag becomes the force argument, whatever the request's own
        // force said.
        std::optional<PendingTermination> request = std::exchange(pending_, std::nullopt);
        if (request && (plain || destructive)) {
            if (request->terminateGroup)
                store_.terminateProcessGroup(request->entry, destructive);
            else
                store_.terminateProcess(request->entry, destructive);
        }
        break;
    }
    case Kind::adminTermination: {
        std::optional<PendingAdminTermination> request = store_.pendingAdminTermination();
        // Cleared before the retry, so that a refusal of the retry can ask again.
        store_.setPendingAdminTermination(std::nullopt);
        if (request && destructive)
            store_.terminateWithAdmin(request->entry, request->force);
        break;
    }
    case Kind::adminPriority: {
        // Copied before the store's request is cleared, as the action still needs its entry and
        // tier.
        std::optional<PendingAdminPriority> request = store_.pendingAdminPriority();
        store_.setPendingAdminPriority(std::nullopt);
        if (request && plain)
            store_.setProcessPriorityWithAdmin(request->entry, request->tier);
        break;
    }
    }
    showNext();
}

// Prefers the count held by the row node; with no row for the pid it falls back to the size of the
// store's child list.
std::int64_t ProcessPageAlerts::descendantCount(std::int32_t pid) const
{
    if (const std::optional<ProcessRowNode> row = store_.rowNode(pid))
        return row->descendantCount;
    return static_cast<std::int64_t>(store_.childProcesses(pid).size());
}

}
