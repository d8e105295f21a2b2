/*
 * Lets the store tests run whole sampling sessions on scripted data and virtual time. StoreFixture
 * puts a ScriptedFactory, a VirtualClock, a recording dock sink and a temporary folder into a
 * TelemetryStoreEnvironment, and the store built from it gets its backends from that factory. The
 * test keeps shared pointers to the same factory and clock, so it can steer and question them
 * while the store runs. Backend and clock keep their records under a mutex because sampling may
 * run on another thread than the test. Results that reach the store through the Qt event loop need
 * waitUntil(), which keeps that loop turning.
 */
#pragma once

// Shared by the store tests: a scripted backend, a virtual session clock and a store over a temporary
// settings file and data folder.

#include "app/State/TelemetryStore.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace orvantis::test {

// A connection failure retrying cannot help (the scripted factory classifies it as permanent).
struct PermanentTestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown by the scripted backend once a stop is requested. It does not derive from
// PermanentTestError, so the factory never classifies a cancellation as permanent.
struct CancelledTestError : std::runtime_error {
    CancelledTestError()
        : std::runtime_error("cancelled")
    {
    }
};

// The first half of the cores, rounded down, is the performance tier: 4 cores give ids 0 and 1
// performance, 2 and 3 efficiency, while 5 cores give 2 and 3 of them.
inline HardwareInfo testHardware(int cores = 4)
{
    std::vector<CoreTopologyEntry> topology;
    for (int i = 0; i < cores; ++i) {
        CoreTopologyEntry entry;
        entry.id = i;
        entry.tier = i < cores / 2 ? CoreTier::performance : CoreTier::efficiency;
        topology.push_back(entry);
    }
    // 8ULL << 30 is 8 GiB; the 64-bit operand keeps the shift from overflowing an int.
    return HardwareInfo("Test CPU", cores, cores, 8ULL << 30, {}, topology, 0, 0, 0, "x86_64", Instant {});
}

// Collected from the real machine on the first call and then shared. The static is initialised
// once even if two threads get here together, and callers receive a reference that stays valid.
inline const SystemProfile& testProfile()
{
    static const SystemProfile profile = SystemProfile::collect();
    return profile;
}

// Splits the load evenly between user and system and gives each core the same figures: a total of
// 10 becomes 5 user, 5 system and 90 idle. Keep the total within 0 to 100, or idle leaves that
// range too.
inline CPUSnapshot cpuSample(double total, int cores = 4)
{
    CPUSnapshot cpu;
    cpu.timestamp = std::chrono::system_clock::now();
    cpu.totalPercent = total;
    cpu.userPercent = total / 2;
    cpu.systemPercent = total / 2;
    cpu.idlePercent = 100 - total;
    for (int i = 0; i < cores; ++i) {
        cpu.cores.push_back(CoreCPUSample { i, total / 2, total / 2, 100 - total });
    }
    return cpu;
}

// The normalized share is taken over four cores, the default of testHardware(): a raw 20 becomes
// 5.
inline ProcessEntry process(std::int32_t pid, std::string name, double cpu, std::uint64_t memory)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.ppid = 1;
    entry.name = std::move(name);
    entry.cpuPercentRaw = cpu;
    entry.cpuPercentNormalized = cpu / 4;
    entry.memoryBytes = memory;
    entry.threadCount = 2;
    return entry;
}

// The optional parts one nextSample() call asked for. The backend keeps these in call order, so a
// test can check which ticks wanted the costlier data.
struct SampleRequest {
    bool processes;
    bool ports;
    bool slow;
};

// Plays a script: connect outcomes in order (then success), samples from a function; a gate can hold a
// sample until released. Every call is recorded.
class ScriptedBackend final : public TelemetryBackend {
public:
    using ConnectStep = std::function<void()>; // throws to fail
    // Runs without the mutex, after the gate and the scripted failure, so replace it before
    // sampling starts. By default alpha leads in memory and beta in CPU, which makes the two sort
    // orders differ.
    std::function<TelemetryTickBundle(const SampleRequest&)> sample = [](const SampleRequest& request) {
        TelemetryTickBundle bundle;
        bundle.cpu = cpuSample(10);
        if (request.processes) {
            bundle.processes = std::vector { process(10, "alpha", 5, 100), process(11, "beta", 9, 50) };
        }
        return bundle;
    };

    // Replaces whatever steps are left. Each connect() uses up one, and an empty function counts
    // as success.
    void scriptConnect(std::vector<ConnectStep> steps)
    {
        std::scoped_lock lock(mutex_);
        connectSteps_.assign(steps.begin(), steps.end());
    }
    // The index counts this backend's nextSample() calls from 0, including those already made: 2
    // lets two calls through and fails the third and all later ones. A negative index turns
    // failing off.
    void failSamplesFrom(int index)
    {
        std::scoped_lock lock(mutex_);
        failSamplesFrom_ = index;
    }
    // Notifies after the lock is released, so that a woken sample can take the mutex at once.
    // Notifying is harmless when the gate closes, since the waiters test holding_ again.
    void holdSamples(bool hold)
    {
        {
            std::scoped_lock lock(mutex_);
            holding_ = hold;
        }
        released_.notify_all();
    }

    // The call is counted and its step removed before the stop check, so a cancelled attempt still
    // uses up its step.
    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token stop) override
    {
        ConnectStep step;
        {
            std::scoped_lock lock(mutex_);
            ++connectCalls_;
            if (!connectSteps_.empty()) {
                step = connectSteps_.front();
                connectSteps_.pop_front();
            }
        }
        if (stop.stop_requested()) {
            throw CancelledTestError();
        }
        // Runs outside the lock, so a step may block or call this backend without a deadlock.
        if (step) {
            step();
        }
        return { testHardware(connectedCores), testProfile() };
    }

    TelemetryTickBundle nextSample(bool includeProcesses, bool includePorts, bool includeSlowMetrics,
        std::stop_token stop) override
    {
        const SampleRequest request { includeProcesses, includePorts, includeSlowMetrics };
        std::unique_lock lock(mutex_);
        // Recorded before the gate, so that a held call already shows up in requests(). The index
        // is taken under the same lock and therefore belongs to this request.
        requests_.push_back(request);
        const int index = int(requests_.size()) - 1;
        ++inSample_;
        // With ignoreStop only holdSamples(false) ends the wait; otherwise a stop request wakes it
        // as well, even while the gate is closed.
        if (ignoreStop) {
            released_.wait(lock, [&] { return !holding_; });
        } else {
            released_.wait(lock, stop, [&] { return !holding_; });
        }
        --inSample_;
        // Comes before the scripted failure, so a stopped session sees a cancellation and not a
        // broken stream.
        if (stop.stop_requested() && !ignoreStop) {
            throw CancelledTestError();
        }
        if (failSamplesFrom_ >= 0 && index >= failSamplesFrom_) {
            throw std::runtime_error("SSH stream closed unexpectedly.");
        }
        // The sample function may be slow or call back into this backend, so it must not run under
        // the mutex.
        lock.unlock();
        return sample(request);
    }

    // The process actions touch nothing and return a default result, because the scripted pids,
    // such as 10, may belong to real processes.
    ProcessActionResult terminateProcess(std::int32_t, bool, bool) override { return {}; }
    ProcessActionResult suspendProcess(std::int32_t, const std::string&) override { return {}; }
    ProcessActionResult resumeProcess(std::int32_t) override { return {}; }
    ProcessActionResult setProcessPriority(std::int32_t, ProcessPriorityTier, bool) override { return {}; }
    void disconnect() override { ++disconnectCalls; }

    std::vector<SampleRequest> requests()
    {
        std::scoped_lock lock(mutex_);
        return requests_;
    }
    int connectCalls()
    {
        std::scoped_lock lock(mutex_);
        return connectCalls_;
    }
    // Calls that have entered nextSample() but not passed the gate. After holdSamples(true), wait
    // for this to reach 1 to know that a sample is really being held.
    int waitingInSample()
    {
        std::scoped_lock lock(mutex_);
        return inSample_;
    }

    std::atomic<int> disconnectCalls = 0;
    // A sample that returns its result even after the session was cancelled.
    std::atomic<bool> ignoreStop = false;
    // Read without a lock, so set it before connect() runs.
    int connectedCores = 4;

private:
    std::mutex mutex_;
    std::condition_variable_any released_;
    std::deque<ConnectStep> connectSteps_;
    std::vector<SampleRequest> requests_;
    int connectCalls_ = 0;
    int failSamplesFrom_ = -1;
    int inSample_ = 0;
    bool holding_ = false;
};

// Local and remote backends both come from next, whatever the hardware or host passed in, so a
// test scripts either kind the same way.
class ScriptedFactory final : public TelemetryBackendFactory {
public:
    std::function<std::shared_ptr<ScriptedBackend>()> next = [] { return std::make_shared<ScriptedBackend>(); };
    // Holds each backend in the order of creation and keeps it alive, so a test can still examine
    // made[0] after the store has let go of it.
    std::vector<std::shared_ptr<ScriptedBackend>> made;
    RunningAppsMap lastRunningApps;

    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo&) override { return make(); }
    void updateRunningApps(TelemetryBackend&, const RunningAppsMap& apps) override { lastRunningApps = apps; }
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig&) override { return make(); }
    // Makes a backend of its own for the trial, which therefore also adds an entry to made.
    ConnectionTestResult testConnection(const RemoteHostConfig& host, std::optional<std::string>, std::stop_token stop) override
    {
        return testBackendConnection(*makeRemote(host), stop);
    }
    bool isPermanentAuthOrConfigError(const std::exception_ptr& error) const override
    {
        // Rethrowing is how the type behind an exception_ptr is found; the pointer must not be
        // null.
        try {
            std::rethrow_exception(error);
        } catch (const PermanentTestError&) {
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    std::shared_ptr<TelemetryBackend> make()
    {
        made.push_back(next());
        return made.back();
    }
};

// Virtual time: each wait is recorded and moves the clock on by its length at once (with a short real
// pause so that the main thread keeps up).
class VirtualClock final : public SessionClock {
public:
    Duration now() override { return Duration(now_.load()); }
    bool sleep(Duration duration, std::stop_token stop) override
    {
        {
            std::scoped_lock lock(mutex_);
            waits_.push_back(duration);
        }
        // The clock moves by the full duration even when a stop cuts the real pause short.
        now_ += duration.count();
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing notifies this local condition and its predicate is always false, so the wait
        // ends after 2 ms or at a stop request. A wait of a virtual minute thus costs about 2 ms.
        wake.wait_for(lock, stop, std::chrono::milliseconds(2), [] { return false; });
        return !stop.stop_requested();
    }
    std::vector<Duration> waits()
    {
        std::scoped_lock lock(mutex_);
        return waits_;
    }

private:
    // Starts far above zero, so that subtracting an ordinary interval from now() does not go
    // negative.
    std::atomic<std::int64_t> now_ = std::int64_t(1) << 40;
    std::mutex mutex_;
    std::vector<Duration> waits_;
};

// Records what the live icon would show.
struct RecordingDockSink final : DockTileSink {
    struct Frame {
        double cpuRatio;
        double ramRatio;
        bool isPaused;
    };
    // Shared between copies: the environment hands the store a copy of the fixture's sink, and the
    // fixture still sees what that copy records. The size is copied by value, so set it before
    // environment() is called.
    std::shared_ptr<std::vector<Frame>> frames = std::make_shared<std::vector<Frame>>();
    std::shared_ptr<int> restores = std::make_shared<int>(0);
    QSize size { 128, 128 };

    QSize tileSize() const override { return size; }
    void show(const DockTileMeterView& meter, QSize) override
    {
        frames->push_back({ meter.cpuRatio, meter.ramRatio, meter.isPaused });
    }
    void restore() override { ++*restores; }
};

// Processes events until the condition holds; false at the deadline.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before the deadline, so it is evaluated at least once. A condition
    // that is always false turns the call into a pause that keeps handling events.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Lets queued calls and timers of this thread run; without it a condition that depends on
        // them could never come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

struct StoreFixture {
    TemporaryFolder folder;
    std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    RecordingDockSink dockSink;

    QString settingsPath() const { return QString::fromStdString((folder.path() / "settings.conf").string()); }

    // Opens a new QSettings on the same path each time, so a second store finds what an earlier
    // one saved. Callers may change fields of the result before building a store from it.
    TelemetryStoreEnvironment environment(bool persistence = false) const
    {
        TelemetryStoreEnvironment environment;
        environment.settings = std::make_shared<QSettings>(settingsPath(), QSettings::IniFormat);
        environment.dataFolder = folder.path();
        environment.flightPersistence = persistence;
        environment.backends = factory;
        environment.clock = clock;
        environment.makeDockTileSink = [sink = dockSink] { return std::make_unique<RecordingDockSink>(sink); };
        environment.collectSystemProfile = [] { return testProfile(); };
        return environment;
    }

    std::unique_ptr<TelemetryStore> makeStore(int cores = 4, bool persistence = false) const
    {
        widgetApp();
        return std::make_unique<TelemetryStore>(testHardware(cores), environment(persistence));
    }

    // The real store over this machine: its hardware and profile, sampled by `backends` (this machine's own
    // backend unless given) on the boot-time clock, in English.
    std::unique_ptr<TelemetryStore> makeMachineStore(bool persistence,
        std::shared_ptr<TelemetryBackendFactory> backends = standardTelemetryBackendFactory()) const
    {
        widgetApp();
        // Starts from the test environment, so settings and data stay in the temporary folder and
        // the dock sink stays a recording one, even though the samples are real.
        TelemetryStoreEnvironment machine = environment(persistence);
        machine.backends = std::move(backends);
        machine.clock = bootTimeSessionClock();
        machine.collectSystemProfile = [] { return SystemProfile::collect(); };
        auto store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(machine));
        store->setLanguageSetting(AppLanguage::english);
        return store;
    }
};

}
