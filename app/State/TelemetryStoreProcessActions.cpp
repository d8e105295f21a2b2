/*
 * Ends, freezes, resumes and reprioritises processes, on this machine or on the active remote
 * host. Most actions check their target, capture the backend and the host, run on a background
 * thread and post the result to the store; an ordinary local termination is sent directly and
 * verified by a timer. When a result arrives, the captured host is compared with the one shown,
 * since the same pid elsewhere is a different process. Refused permissions become pending
 * administrator requests, which come back through the WithAdmin methods. The journal follows the
 * local freezes, so they can be undone at stop or at the next start.
 */
#include "app/State/BackgroundThreads.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/State/WindowCloseRequest.hpp"
#include "core/Collectors/ProcessCollector.hpp"
#include "core/Platform/ProcessStateLetter.hpp"
#include "core/Services/FrozenProcessJournal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace orvantis {

namespace {

using Kind = ProcessActionError::Kind;

std::string pidText(const ProcessEntry& entry) { return fmt::format("{} (PID {})", entry.name, entry.pid); }

// The kernel still knows the pid and it has not exited: an unreaped child is gone for the user.
bool isStillRunning(Pid pid)
{
    return ProcessCollector::isProcessAlive(pid) && !isDeadProcessState(readProcessStateLetter(pid));
}

}

// Takes an ended process out of the store at once, without waiting for the next sample. The
// inspector and the selection are cleared first, so neither points at a process that is missing
// from the table when the change signals go out.
void TelemetryStore::removeTerminatedProcessImmediately(Pid pid, bool isLocal)
{
    if (inspectedProcessID_ == pid) {
        setInspectedProcessID(std::nullopt);
    }
    if (selectedProcessID_ == pid) {
        setSelectedProcessID(std::nullopt);
    }
    processByPID_.erase(pid);
    // In-place removals: they notify also when the pid was in none of them.
    frozenByOrvantisPIDs_.erase(pid);
    emit frozenByOrvantisPIDsChanged();
    priorityByPID_.erase(pid);
    emit priorityByPIDChanged();
    // The journal holds only this machine's processes.
    if (isLocal) {
        frozenJournal_.removeFrozen(pid);
    }
    const auto hasPid = [pid](const auto& item) { return item.pid == pid; };
    std::erase_if(processes_, hasPid);
    emit processesChanged();
    std::erase_if(listeningPorts_, hasPid);
    emit listeningPortsChanged();
    // The count follows the table: 200 entries less the removed one give 199. The setter is
    // skipped when the number is already right.
    if (static_cast<std::int64_t>(processes_.size()) != processCount_) {
        setProcessCount(static_cast<std::int64_t>(processes_.size()));
    }
    // The removals above are only an edit of the last sample. The flags ask for a real reading of
    // processes and ports soon.
    needsImmediateProcessRefresh_ = true;
    needsImmediatePortsRefresh_ = true;
    // The rows are rebuilt here only while the process table is on screen.
    if (selectedSection_ == NavSection::processes) {
        recomputeDisplayedProcesses();
    }
}

// A delivered signal does not prove that the process ended, so the outcome is judged after a wait:
// 180 ms for a forced end, 600 ms for a polite one that leaves time to clean up. The store is the
// timer's context object, so the check is dropped if the store is destroyed first.
void TelemetryStore::scheduleTerminationVerification(const ProcessEntry& entry, bool force)
{
    // Precise: a coarse timer may fire a few per cent early and judge the process before its time.
    QTimer::singleShot(force ? 180 : 600, Qt::PreciseTimer, this, [this, entry, force] {
        TelemetryStore& store = *this;
        if (!isStillRunning(entry.pid)) {
            // Another host shown by now: its lists stay as they are; this machine's journal still forgets the pid.
            if (store.activeRemoteHostID_) {
                store.frozenJournal_.removeFrozen(entry.pid);
            } else {
                store.removeTerminatedProcessImmediately(entry.pid, true);
            }
            store.showTerminationBanner(
                store.lang() == ResolvedLanguage::pl ? fmt::format("Zakończono proces {}.", pidText(entry))
                                                     : fmt::format("Terminated {}.", pidText(entry)),
                true, std::nullopt);
        } else if (force) {
            // Surviving a forced signal is reported as an error, because no stronger signal is
            // left to offer.
            store.setActionErrorMessage(ProcessActionError::sipProtected(entry.pid).localizedMessage(store.lang()));
        } else {
            // After a polite request the banner carries the entry along, so that a forced retry
            // can be offered for the same process.
            store.showTerminationBanner(store.lang() == ResolvedLanguage::pl
                    ? fmt::format("Proces {} nadal działa po sygnale zamknięcia.", pidText(entry))
                    : fmt::format("Process {} is still running after termination request.", pidText(entry)),
                false, entry);
        }
    });
}

void TelemetryStore::terminateProcess(ProcessEntry entry, bool force)
{
    // The host shown at the moment of the call decides the route. Everything after this works with
    // the target chosen here.
    if (activeRemoteHostID_) {
        terminateRemoteProcess(entry, force, false);
    } else {
        terminateLocalProcess(entry, force);
    }
}

void TelemetryStore::terminateRemoteProcess(const ProcessEntry& entry, bool force, bool useSudo)
{
    if (!activeBackend_) {
        // No session reaches the host (the store was stopped): nothing can be sent.
        return;
    }
    terminateRemoteProcessOn(activeBackend_, hostAtCall(), entry, force, useSudo);
}

// The backend and the host are parameters rather than read from the store, because
// terminateProcessGroup() gets here after background work, when another host may already be
// active.
void TelemetryStore::terminateRemoteProcessOn(std::shared_ptr<TelemetryBackend> backend, std::optional<UUID> host,
    const ProcessEntry& entry, bool force, bool useSudo)
{
    // To kill, pid 0 means the caller's own process group and negative values mean other groups or
    // all processes, while pid 1 is init. None of them may reach the remote host as a target.
    if (entry.pid < 2) {
        setActionErrorMessage(ProcessActionError::cannotTerminateSelf().localizedMessage(lang()));
        return;
    }
    runInBackground([backend = std::move(backend), link = link_, entry, force, useSudo, host](std::stop_token) {
        ProcessActionResult result = backend->terminateProcess(entry.pid, force, useSudo);
        link->post([entry, force, useSudo, host, result = std::move(result)](TelemetryStore& store) {
            // Without sudo, a process that was not found counts as gone, since the user wanted it
            // ended anyway. With sudo the same answer falls through to the error message.
            const bool gone = result || (!useSudo && result.error().kind == Kind::processNotFound);
            if (gone) {
                // Rows of a host shown since then stay.
                if (store.activeRemoteHostID_ == host) {
                    store.removeTerminatedProcessImmediately(entry.pid, false);
                }
                // A process that was already gone just leaves the table; the banner appears only
                // when this request ended it.
                if (result) {
                    const bool pl = store.lang() == ResolvedLanguage::pl;
                    store.showTerminationBanner(fmt::format("{} {}{}.", pl ? "Zakończono zdalny proces" : "Terminated remote process",
                                                    pidText(entry), useSudo ? (pl ? " przez sudo" : " via sudo") : ""),
                        true, std::nullopt);
                }
            } else if (!useSudo && result.error().kind == Kind::permissionDenied) {
                // The pending request leads to terminateWithAdmin(), which tries again with sudo.
                // A denial under sudo is shown as an error, so the user is not asked in a loop.
                store.setPendingAdminTermination(PendingAdminTermination { entry, force });
            } else {
                store.setActionErrorMessage(result.error().localizedMessage(store.lang()));
            }
        });
    });
}

// Used for local processes only, which is why the removal also clears the pid from the journal.
void TelemetryStore::showAlreadyExited(const ProcessEntry& entry)
{
    removeTerminatedProcessImmediately(entry.pid, true);
    showTerminationBanner(lang() == ResolvedLanguage::pl
            ? fmt::format("Proces {} został już zakończony.", pidText(entry))
            : fmt::format("Process {} has already exited.", pidText(entry)),
        true, std::nullopt);
}

// On false the user has already been told that the process is gone and its row has been removed,
// so callers simply return.
bool TelemetryStore::confirmLocalTarget(const ProcessEntry& entry)
{
    // The pid may have been reused since the sample: a signal would hit an unrelated program.
    if (FrozenProcessJournal::matchesStartTime(entry.startTime, ProcessCollector::processStartTime(entry.pid))) {
        return true;
    }
    showAlreadyExited(entry);
    return false;
}

void TelemetryStore::terminateLocalProcess(const ProcessEntry& entry, bool force)
{
    if (!confirmLocalTarget(entry)) {
        return;
    }
    // A forced end skips the window request and goes straight to the signal.
    if (!force) {
        const auto app = cachedRunningApps_.find(entry.pid);
        // A regular application is first asked to close its window, which lets it save or ask the
        // user. If that request cannot be made, the code falls through to the signal.
        if (app != cachedRunningApps_.end() && app->second.isRegularApp && requestWindowClose(entry.pid)) {
            scheduleTerminationVerification(entry, false);
            return;
        }
    }
    terminateLocalSignalled(entry, force);
}

void TelemetryStore::terminateLocalSignalled(const ProcessEntry& entry, bool force)
{
    // Success means the signal was sent, so the verification timer still has to find out whether
    // the process ended. A denied signal waits for the administrator route instead.
    const ProcessCollector::ActionResult result = ProcessCollector::terminate(entry.pid, force);
    if (result) {
        scheduleTerminationVerification(entry, force);
    } else if (result.error().kind == Kind::processNotFound) {
        showAlreadyExited(entry);
    } else if (result.error().kind == Kind::permissionDenied) {
        setPendingAdminTermination(PendingAdminTermination { entry, force });
    } else {
        setActionErrorMessage(result.error().localizedMessage(lang()));
    }
}

void TelemetryStore::terminateProcessGroup(ProcessEntry entry, bool force)
{
    std::vector<Pid> descendants;
    // A displayed row already holds its full list of descendants. The bounds check protects the
    // access in case the index and the rows do not match.
    if (const auto row = nodeByPID_.find(entry.pid); row != nodeByPID_.end() && row->second < displayedRowNodes_.size()) {
        descendants = displayedRowNodes_[row->second].allDescendantPIDs;
    } else {
        std::deque<Pid> queue;
        for (const ProcessEntry& child : childProcesses(entry.pid)) {
            queue.push_back(child.pid);
        }
        // Without a displayed row the tree is walked breadth first. The visited set starts with
        // the root, so a loop in the parent links cannot make the walk endless or list a pid
        // twice.
        std::unordered_set<Pid> visited { entry.pid };
        while (!queue.empty()) {
            const Pid pid = queue.front();
            queue.pop_front();
            if (!visited.insert(pid).second) {
                continue;
            }
            descendants.push_back(pid);
            for (const ProcessEntry& child : childProcesses(pid)) {
                queue.push_back(child.pid);
            }
        }
    }
    // The root is ended separately, after its descendants, so it must not be in this list.
    std::erase(descendants, entry.pid);
    // Reversing the walk puts deeper processes first. For root 10 with children 11 and 12, and 13
    // below 11, the walk gives 11, 12, 13 and the signals go to 13, 12, 11.
    std::ranges::reverse(descendants);
    if (!activeRemoteHostID_) {
        // The root first: when its pid runs another program now, its descendants are no longer its own.
        if (!confirmLocalTarget(entry)) {
            return;
        }
        for (const Pid pid : descendants) {
            // Each descendant is checked like the root: one that is missing from the sample, or
            // whose start time no longer matches, is skipped because its pid may belong to another
            // program.
            const auto sampled = processByPID_.find(pid);
            if (sampled == processByPID_.end()
                || !FrozenProcessJournal::matchesStartTime(sampled->second.startTime, ProcessCollector::processStartTime(pid))) {
                continue;
            }
            // terminate() refuses pids below 2 and this program itself, so no wild signal is sent.
            (void)ProcessCollector::terminate(pid, force);
        }
        // The results for the descendants are ignored; the root goes through the usual path, and
        // its outcome is the one the user sees.
        terminateLocalProcess(entry, force);
        return;
    }
    if (!activeBackend_) {
        return;
    }
    runInBackground([backend = activeBackend_, link = link_, descendants, entry, force, host = hostAtCall()](std::stop_token) {
        // The requests run one after another on this thread, and the root is posted only after the
        // last of them, which keeps the children-first order on a remote host too.
        for (const Pid pid : descendants) {
            if (pid >= 2) {
                (void)backend->terminateProcess(pid, force, false);
            }
        }
        // The process itself goes to the host its descendants went to, even when another host (this
        // machine, say) is shown by now: the same pid there is an unrelated process.
        link->post([backend, host, entry, force](TelemetryStore& store) {
            store.terminateRemoteProcessOn(backend, host, entry, force, false);
        });
    });
}

void TelemetryStore::terminateWithAdmin(const ProcessEntry& entry, bool force)
{
    // On a remote host the higher rights come from sudo over there, so no local administrator
    // prompt is opened.
    if (activeRemoteHostID_) {
        terminateRemoteProcess(entry, force, true);
        return;
    }
    if (!confirmLocalTarget(entry)) {
        return;
    }
    // The administrator prompt may stay open for minutes: its own thread.
    runInBackground([link = link_, entry, force](std::stop_token stop) {
        // The stop token is handed on so that a wait on the prompt can be ended when the
        // background work is asked to stop.
        ProcessCollector::ActionResult result = ProcessCollector::terminateWithAdminPrivileges(entry.pid, force, stop);
        link->post([entry, force, result = std::move(result)](TelemetryStore& store) {
            if (result) {
                store.scheduleTerminationVerification(entry, force);
            } else if (result.error().kind != Kind::userCanceled) {
                store.setActionErrorMessage(result.error().localizedMessage(store.lang()));
            }
        });
    });
}

void TelemetryStore::suspendProcess(const ProcessEntry& entry)
{
    // Checked before anything is sent: freezing a protected process, such as one of the desktop
    // session, could leave the user without a working screen to resume it from.
    if (isProtected(entry)) {
        setActionErrorMessage(ProcessActionError::protectedProcess(entry.pid, entry.name).localizedMessage(lang()));
        return;
    }
    if (!activeBackend_) {
        return;
    }
    const bool isLocal = !activeRemoteHostID_;
    std::optional<Instant> startTime = entry.startTime;
    // The journal needs a start time to recognise the process later. If the sample has none, it is
    // read here, before the process is frozen.
    if (!startTime && isLocal) {
        startTime = ProcessCollector::processStartTime(entry.pid);
    }
    runInBackground([backend = activeBackend_, link = link_, entry, isLocal, startTime, host = hostAtCall()](std::stop_token) {
        // Read before the signal: recovery finds the process by it even after the clock is stepped.
        auto bootStart = isLocal ? ProcessCollector::processBootStart(entry.pid) : std::nullopt;
        ProcessActionResult result = backend->suspendProcess(entry.pid, entry.name);
        link->post([entry, isLocal, startTime, bootStart = std::move(bootStart), host, result = std::move(result)](TelemetryStore& store) {
            if (!result) {
                store.setActionErrorMessage(result.error().localizedMessage(store.lang()));
                return;
            }
            // Recorded whichever host is shown by now, because the process on this machine is
            // frozen either way and must be found again at stop or at the next start.
            if (isLocal) {
                store.frozenJournal_.recordFrozen(entry.pid, startTime, entry.name, bootStart);
            }
            // The frozen marks belong to the host on display, so a late result for another host
            // must not mark an unrelated process with the same pid.
            if (store.activeRemoteHostID_ == host) {
                store.frozenByOrvantisPIDs_.insert(entry.pid);
                emit store.frozenByOrvantisPIDsChanged();
            }
            store.needsImmediateProcessRefresh_ = true;
            store.showTerminationBanner(store.lang() == ResolvedLanguage::pl
                    ? fmt::format("Zamrożono proces {}.", pidText(entry))
                    : fmt::format("Frozen process {}.", pidText(entry)),
                true, std::nullopt);
        });
    });
}

void TelemetryStore::resumeProcess(const ProcessEntry& entry)
{
    if (!activeBackend_) {
        return;
    }
    const bool isLocal = !activeRemoteHostID_;
    // For a remote host, pids below 2 are turned away here, before the backend is called.
    if (!isLocal && entry.pid < 2) {
        setActionErrorMessage(ProcessActionError::cannotTerminateSelf().localizedMessage(lang()));
        return;
    }
    runInBackground([backend = activeBackend_, link = link_, entry, isLocal, host = hostAtCall()](std::stop_token) {
        ProcessActionResult result = backend->resumeProcess(entry.pid);
        link->post([entry, isLocal, host, result = std::move(result)](TelemetryStore& store) {
            if (!result) {
                store.setActionErrorMessage(result.error().localizedMessage(store.lang()));
                return;
            }
            // Forgotten only after a successful resume. After a failure the record stays, and
            // stop() or the next start tries again.
            if (isLocal) {
                store.frozenJournal_.removeFrozen(entry.pid);
            }
            if (store.activeRemoteHostID_ == host) {
                store.frozenByOrvantisPIDs_.erase(entry.pid);
                emit store.frozenByOrvantisPIDsChanged();
            }
            store.needsImmediateProcessRefresh_ = true;
            store.showTerminationBanner(store.lang() == ResolvedLanguage::pl
                    ? fmt::format("Wznowiono proces {}.", pidText(entry))
                    : fmt::format("Resumed process {}.", pidText(entry)),
                true, std::nullopt);
        });
    });
}

namespace {

// Builds the message in the current language. The sudo wording is for remote administrator
// changes; an ordinary change and a local administrator change share the other one.
std::string priorityBanner(const TelemetryStore& store, const ProcessEntry& entry, ProcessPriorityTier tier, bool remoteSudo)
{
    const std::string_view title = localizedTitle(tier, store.lang());
    if (store.lang() == ResolvedLanguage::pl) {
        return remoteSudo ? fmt::format("Zmieniono priorytet zdalnego procesu {} → {} przez sudo.", pidText(entry), title)
                          : fmt::format("Zmieniono priorytet procesu {} → {}.", pidText(entry), title);
    }
    return remoteSudo ? fmt::format("Changed priority for remote process {} → {} via sudo.", pidText(entry), title)
                      : fmt::format("Changed priority for {} → {}.", pidText(entry), title);
}

}

// An in-place change of the marks: always notifies; "normal" is never kept.
void TelemetryStore::recordPriority(Pid pid, ProcessPriorityTier tier)
{
    if (tier == ProcessPriorityTier::normal) {
        priorityByPID_.erase(pid);
    } else {
        priorityByPID_[pid] = tier;
    }
    emit priorityByPIDChanged();
}

void TelemetryStore::setProcessPriority(const ProcessEntry& entry, ProcessPriorityTier tier)
{
    if (!activeBackend_) {
        return;
    }
    if (activeRemoteHostID_ && entry.pid < 2) {
        setActionErrorMessage(ProcessActionError::cannotTerminateSelf().localizedMessage(lang()));
        return;
    }
    runInBackground([backend = activeBackend_, link = link_, entry, tier, host = hostAtCall()](std::stop_token) {
        // The last argument is false: the first attempt is made without administrator rights, and
        // setProcessPriorityWithAdmin() passes true.
        ProcessActionResult result = backend->setProcessPriority(entry.pid, tier, false);
        link->post([entry, tier, host, result = std::move(result)](TelemetryStore& store) {
            if (result) {
                // The mark is kept only while the host of the request is still shown, but the
                // banner appears in either case, since the change did take place.
                if (store.activeRemoteHostID_ == host) {
                    store.recordPriority(entry.pid, tier);
                }
                store.showTerminationBanner(priorityBanner(store, entry, tier, false), true, std::nullopt);
            } else if (result.error().kind == Kind::permissionDenied
                || result.error().kind == Kind::requiresAdminForPriority) {
                store.setPendingAdminPriority(PendingAdminPriority { entry, tier });
            } else {
                store.setActionErrorMessage(result.error().localizedMessage(store.lang()));
            }
        });
    });
}

void TelemetryStore::setProcessPriorityWithAdmin(const ProcessEntry& entry, ProcessPriorityTier tier)
{
    if (!activeBackend_) {
        return;
    }
    // Captured now because it selects the banner text later, when the active host may already be a
    // different one.
    const bool isRemote = activeRemoteHostID_.has_value();
    if (isRemote && entry.pid < 2) {
        setActionErrorMessage(ProcessActionError::cannotTerminateSelf().localizedMessage(lang()));
        return;
    }
    // The administrator prompt may stay open for minutes: its own thread.
    runInBackground([backend = activeBackend_, link = link_, entry, tier, isRemote, host = hostAtCall()](std::stop_token) {
        ProcessActionResult result = backend->setProcessPriority(entry.pid, tier, true);
        link->post([entry, tier, isRemote, host, result = std::move(result)](TelemetryStore& store) {
            if (result) {
                if (store.activeRemoteHostID_ == host) {
                    store.recordPriority(entry.pid, tier);
                }
                store.showTerminationBanner(priorityBanner(store, entry, tier, isRemote), true, std::nullopt);
            } else if (result.error().kind != Kind::userCanceled) {
                store.setActionErrorMessage(result.error().localizedMessage(store.lang()));
            }
        });
    });
}

}
