#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <deque>
#include <optional>

class QAbstractButton;
class QWidget;

namespace orvantis {

class TelemetryStore;

// A termination that waits for the user's confirmation; the confirmed action uses this copy of the entry.
struct PendingTermination {
    std::uint64_t id = 0;
    ProcessEntry entry;
    bool force = false;
    bool terminateGroup = false;
};

// The page's three alerts: the termination confirmation and the two administrator prompts. Window-modal,
// one at a time in arrival order; a new request replaces an open or waiting confirmation; the store's
// pending administrator requests are shown when they appear and when the page opens with one set.
// Every dismissal clears the request it showed, so it never comes back.
class ProcessPageAlerts : public QObject {
    Q_OBJECT
public:
    enum class Kind { confirmation, adminTermination, adminPriority };

    ProcessPageAlerts(TelemetryStore& store, QWidget* page);
    ~ProcessPageAlerts() override;

    void requestTermination(const ProcessEntry& entry, bool force, bool group);
    const std::optional<PendingTermination>& pendingTermination() const { return pending_; }
    // The alert on screen, if any.
    QMessageBox* current() const { return box_; }
    std::optional<Kind> currentKind() const { return box_ ? std::optional(shownKind_) : std::nullopt; }
    // Shows what is due once the page is on screen.
    void showNext();

private:
    void enqueue(Kind kind);
    void drop(Kind kind);
    bool isDue(Kind kind) const;
    void present(Kind kind);
    void fill(QMessageBox& box, Kind kind);
    void finished(Kind kind, QAbstractButton* clicked);
    std::int64_t descendantCount(std::int32_t pid) const;

    TelemetryStore& store_;
    QWidget* page_;
    std::optional<PendingTermination> pending_;
    std::uint64_t nextID_ = 1;
    std::deque<Kind> queue_;
    QPointer<QMessageBox> box_;
    Kind shownKind_ = Kind::confirmation;
    // The buttons of the box on screen, by what they do.
    QAbstractButton* plainButton_ = nullptr;
    QAbstractButton* destructiveButton_ = nullptr;
};

}
