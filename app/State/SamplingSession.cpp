/*
 * Runs one telemetry session as a blocking loop outside the store's thread: connect first, then
 * sample until stopped, superseded or given up. Control state and the current generation are asked
 * for through queued calls whose answers the loop waits for; connections, states and samples are
 * posted without waiting. Each result carries the session's generation, so that a late one can be
 * told from a current one. One stop token runs through the questions, the backend calls and the
 * sleeps.
 */
#include "app/State/SamplingSession.hpp"

#include "app/State/TelemetryStore.hpp"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>

namespace orvantis {

using namespace std::chrono_literals;
using Duration = SessionClock::Duration;

namespace {

// Waits before retries 1, 2 and 3. The connect phase indexes this by attempt without a clamp, so
// firstConnectionRetries must not exceed its size.
constexpr std::array<Duration, 3> backOff { 1s, 2s, 5s };
// Retries after the first attempt: attempts 0 to 3 make four tries, with 1 + 2 + 5 = 8 s of
// waiting between them.
constexpr int firstConnectionRetries = 3;
constexpr int sampleFailuresBeforeGivingUp = 5;

Duration seconds(double value)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

// The 0.25 s floor keeps a tiny or zero interval from turning the sampling into a busy loop.
Duration waitAfterSample(double interval) { return seconds(std::max(interval, 0.25)); }

// The 50 ms taken off let a tick that arrives slightly early count as due, instead of putting the
// process list off by another interval. An interval of 1 s in the foreground gives 2000 - 50 =
// 1950 ms.
Duration processCadence(double interval, bool background)
{
    const double seconds = std::max(interval, background ? 3.0 : 2.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(seconds * 1000)) - 50);
}

// Asks the store's thread for an answer and waits for it together with the stop token; none when the
// session was cancelled or the store is gone.
template <typename R>
std::optional<R> askStore(SessionLink& link, std::stop_token stop, std::function<R(TelemetryStore&)> question)
{
    struct Reply {
        std::mutex mutex;
        std::condition_variable_any ready;
        std::optional<R> value;
    };
    // Shared by both sides: after a cancelled wait the question may still run on the store's
    // thread and needs somewhere to put its answer.
    auto reply = std::make_shared<Reply>();
    const bool posted = link.post([reply, question = std::move(question)](TelemetryStore& store) {
        R value = question(store);
        std::scoped_lock lock(reply->mutex);
        reply->value = std::move(value);
        reply->ready.notify_all();
    });
    if (!posted) {
        return std::nullopt;
    }
    std::unique_lock lock(reply->mutex);
    // The answer comes from a queued call, so asking from the store's own thread would block it.
    // If the store is destroyed after the post, only the stop token ends this wait.
    if (!reply->ready.wait(lock, stop, [&] { return reply->value.has_value(); })) {
        return std::nullopt;
    }
    return reply->value;
}

}

// Takes the same mutex as post, so once this returns no thread is still queuing a call with the
// old pointer.
void SessionLink::detach()
{
    std::scoped_lock lock(mutex_);
    store_ = nullptr;
}

bool SessionLink::post(std::function<void(TelemetryStore&)> work)
{
    std::scoped_lock lock(mutex_);
    if (store_ == nullptr) {
        return false;
    }
    // Queued on the store: if the store is destroyed first, Qt drops the call with it.
    TelemetryStore* store = store_;
    // Queued under the lock, so the store cannot be detached between the null check and this call.
    // The work runs later without holding the lock, so it may post again.
    QMetaObject::invokeMethod(store, [store, work = std::move(work)] { work(*store); }, Qt::QueuedConnection);
    return true;
}

ProcessDigest digestProcesses(const std::vector<ProcessEntry>& processes, std::size_t topCount)
{
    ProcessDigest digest;
    // Orders pointers rather than copies of the whole list: only the top entries are copied.
    std::vector<const ProcessEntry*> order(processes.size());
    auto top = [&](auto key) {
        // Refilled for each ranking, so that ties keep the input's order and not that of the
        // previous ranking. CPU values 10, 40, 10 with a topCount of 2 give 40 and the first 10.
        std::ranges::transform(processes, order.begin(), [](const ProcessEntry& entry) { return &entry; });
        std::ranges::stable_sort(order, [&](const ProcessEntry* a, const ProcessEntry* b) { return key(*a) > key(*b); });
        std::vector<ProcessEntry> sorted;
        sorted.reserve(std::min(order.size(), topCount));
        for (std::size_t i = 0; i < order.size() && i < topCount; ++i) {
            sorted.push_back(*order[i]);
        }
        return sorted;
    };
    digest.topCPU = top([](const ProcessEntry& entry) { return entry.cpuPercentRaw; });
    digest.topMemory = top([](const ProcessEntry& entry) { return entry.memoryBytes; });
    for (const ProcessEntry& entry : processes) {
        // With a repeated pid the last entry wins.
        digest.byPID.insert_or_assign(entry.pid, entry);
    }
    return digest;
}

void SamplingSessionTask::run(std::stop_token stop) const
{
    if (connectPhase(stop)) {
        samplingPhase(stop);
    }
}

// True when sampling should begin.
bool SamplingSessionTask::connectPhase(std::stop_token stop) const
{
    const std::string label = target ? target->displayName : std::string();
    for (int connectAttempt = 0; !stop.stop_requested(); ++connectAttempt) {
        const auto generationNow = askStore<std::int64_t>(
            *link, stop, [](TelemetryStore& store) { return store.sessionGeneration(); });
        // Asked before each attempt, so a superseded session opens no further connection.
        if (!generationNow || *generationNow != generation) {
            return false;
        }
        try {
            auto [hardware, profile] = backend->connect(stop);
            std::optional<std::string> hostLabel = target ? std::optional(label) : std::nullopt;
            link->post([generation = generation, hardware, profile, hostLabel](TelemetryStore& store) {
                store.publishConnection(generation, hardware, profile, hostLabel);
            });
            return true;
        } catch (...) {
            // A cancelled connect may end in an exception too; that is no failure to report.
            if (stop.stop_requested()) {
                return false;
            }
            if (!target) {
                // This machine samples even when its connection step failed.
                return true;
            }
            const std::exception_ptr error = std::current_exception();
            // A permanent error ends the retries at once. The attempt limit has to be tested
            // before the back-off below, since attempt 3 has no entry in the table.
            if (factory->isPermanentAuthOrConfigError(error) || connectAttempt == firstConnectionRetries) {
                const RemoteConnectionState failed { connection_state::Failed { label, describeError(error) } };
                link->post([generation = generation, failed](TelemetryStore& store) {
                    store.publishConnectionState(generation, failed);
                });
                return false;
            }
            const RemoteConnectionState reconnecting { connection_state::Reconnecting { label, connectAttempt + 1 } };
            link->post([generation = generation, reconnecting](TelemetryStore& store) {
                store.publishConnectionState(generation, reconnecting);
            });
            clock->sleep(backOff[static_cast<std::size_t>(connectAttempt)], stop);
        }
    }
    return false;
}

void SamplingSessionTask::samplingPhase(std::stop_token stop) const
{
    const std::string label = target ? target->displayName : std::string();
    const std::optional<std::string> remoteLabel = target ? std::optional(label) : std::nullopt;
    // Back-dated so that the first tick finds work due: 10 s exceeds the 3 s for ports and covers
    // the process cadence at intervals up to 10 s, and 60 s meets both slow limits. In the
    // background ports need 15 s, so they follow about 5 s later unless forced.
    Duration lastProcessSampleAt = clock->now() - 10s;
    Duration lastPortSampleAt = lastProcessSampleAt;
    Duration lastSlowSampleAt = clock->now() - 60s;
    int consecutiveFailures = 0;

    while (!stop.stop_requested()) {
        // One trip to the store per tick; the pending refresh requests stay for the session that is current.
        using Control = std::optional<TelemetryStore::SamplingControlState>;
        const auto reply = askStore<Control>(*link, stop, [generation = generation](TelemetryStore& store) {
            return store.sessionGeneration() == generation ? Control(store.readSamplingControlState()) : std::nullopt;
        });
        // The outer level is empty after a cancellation or without a store, the inner one when
        // another session is current; either ends this one.
        if (!reply || !*reply) {
            return;
        }
        const TelemetryStore::SamplingControlState& control = **reply;
        if (control.isInteracting) {
            clock->sleep(200ms, stop);
            continue;
        }
        if (control.isPaused) {
            clock->sleep(waitAfterSample(control.interval), stop);
            continue;
        }

        // Taken before the sample, so cadences run from start to start. It is stored below only
        // once the sample has succeeded, which leaves the parts of a failed one due.
        const Duration now = clock->now();
        const bool background = control.isBackground;
        const bool includeProcesses = control.forceProcesses || control.isProcessesPageShown
            || now - lastProcessSampleAt >= processCadence(control.interval, background);
        const bool includePorts = control.forcePorts || now - lastPortSampleAt >= (background ? 15s : 3s);
        const bool includeSlowMetrics = now - lastSlowSampleAt >= (background ? 60s : 30s);

        try {
            TelemetryTickBundle bundle = backend->nextSample(includeProcesses, includePorts, includeSlowMetrics, stop);
            if (includeProcesses) {
                lastProcessSampleAt = now;
            }
            if (includePorts) {
                lastPortSampleAt = now;
            }
            if (includeSlowMetrics) {
                lastSlowSampleAt = now;
            }
            std::optional<ProcessDigest> digest;
            if (bundle.processes) {
                digest = digestProcesses(*bundle.processes);
            }
            link->post([generation = generation, bundle = std::move(bundle), digest = std::move(digest),
                           remoteLabel](TelemetryStore& store) mutable {
                if (digest) {
                    store.applyBackendTick(generation, std::move(bundle), std::move(digest->byPID),
                        std::move(digest->topCPU), std::move(digest->topMemory), remoteLabel);
                } else {
                    store.applyBackendTick(
                        generation, std::move(bundle), std::nullopt, std::nullopt, std::nullopt, remoteLabel);
                }
            });
            consecutiveFailures = 0;
            clock->sleep(waitAfterSample(control.interval), stop);
        } catch (...) {
            if (stop.stop_requested()) {
                return;
            }
            // The local machine tries again after a second, without limit and without publishing a
            // connection state.
            if (!target) {
                clock->sleep(1s, stop);
                continue;
            }
            const int failure = consecutiveFailures + 1;
            const RemoteConnectionState reconnecting { connection_state::Reconnecting { label, failure } };
            link->post([generation = generation, reconnecting](TelemetryStore& store) {
                store.publishConnectionState(generation, reconnecting);
            });
            // Failures 1 to 5 wait 1, 2, 5, 5 and 5 s; the cap keeps the index inside the table.
            clock->sleep(backOff[static_cast<std::size_t>(std::min(failure - 1, 2))], stop);
            if (stop.stop_requested()) {
                return;
            }
            try {
                auto [hardware, profile] = backend->connect(stop);
                link->post([generation = generation, hardware, profile, remoteLabel](TelemetryStore& store) {
                    store.publishConnection(generation, hardware, profile, remoteLabel);
                });
                // Makes the slow metrics due with the next sample; processes and ports keep their
                // own times.
                lastSlowSampleAt = clock->now() - 60s;
                // A successful reconnect clears the count before any sample has succeeded, so only
                // rounds in which both sample and reconnect fail add up to the limit.
                consecutiveFailures = 0;
            } catch (...) {
                if (stop.stop_requested()) {
                    return;
                }
                if (failure < sampleFailuresBeforeGivingUp) {
                    consecutiveFailures = failure;
                    continue;
                }
                const RemoteConnectionState failed { connection_state::Failed {
                    label, describeError(std::current_exception()) } };
                link->post([generation = generation, failed](TelemetryStore& store) {
                    store.publishConnectionState(generation, failed);
                });
                return;
            }
        }
    }
}

}
