/*
 * Wraps a telemetry backend so that a sample with a CPU part leaves a record of one reading taken
 * before it and one after it. The factory creates the log and its mutex and shares both with the
 * local backends it makes, so the log gathers the samples of all of them. A test finds a record by
 * the sample's CPU time stamp, or copies the whole log, while sampling may still be going on.
 */
#pragma once

// This machine's own backend with the test's reading of the system taken just before and just after each
// sample: the sample's true figures lie between the two, so a page's figure can be checked against files
// and tools that move while the test runs.

#include "app/State/TelemetryStore.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvantis::test {

// One logged sample. Reading is whatever the test's function returns; it needs a default
// constructor, because nextSample fills the bracket step by step, and it must be copyable, because
// lookups return copies.
template <typename Reading>
struct Bracket {
    Reading before;
    Reading after;
    // Taken from the CPU sample itself, so a history point that carries the same time stamp leads
    // back to its bracket.
    Instant sampleTime;
    // Tells what the bundle really held, not what the caller asked for.
    bool withProcesses = false;
};

template <typename Reading>
class BracketingBackend final : public TelemetryBackend {
public:
    using Log = std::vector<Bracket<Reading>>;

    BracketingBackend(std::shared_ptr<TelemetryBackend> inner, std::function<Reading()> read,
                      std::shared_ptr<Log> log, std::shared_ptr<std::mutex> mutex)
        : inner_(std::move(inner))
        , read_(std::move(read))
        , log_(std::move(log))
        , mutex_(std::move(mutex))
    {
    }

    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token stop) override { return inner_->connect(stop); }
    TelemetryTickBundle nextSample(bool processes, bool ports, bool slow, std::stop_token stop) override
    {
        Bracket<Reading> bracket;
        // Both readings run on the calling thread and outside the lock, so a slow read_ does not
        // hold up a test that is looking at the log.
        bracket.before = read_();
        // If this throws, the half-filled bracket goes with the stack frame and the log stays as
        // it was.
        TelemetryTickBundle bundle = inner_->nextSample(processes, ports, slow, stop);
        bracket.after = read_();
        // Without a CPU sample there is no time stamp to find the bracket by, so nothing is
        // logged; the caller still gets the bundle.
        if (bundle.cpu) {
            bracket.sampleTime = bundle.cpu->timestamp;
            bracket.withProcesses = bundle.processes.has_value();
            const std::lock_guard lock(*mutex_);
            log_->push_back(std::move(bracket));
        }
        return bundle;
    }
    ProcessActionResult terminateProcess(std::int32_t pid, bool force, bool sudo) override
    {
        return inner_->terminateProcess(pid, force, sudo);
    }
    ProcessActionResult suspendProcess(std::int32_t pid, const std::string& name) override
    {
        return inner_->suspendProcess(pid, name);
    }
    ProcessActionResult resumeProcess(std::int32_t pid) override { return inner_->resumeProcess(pid); }
    ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool sudo) override
    {
        return inner_->setProcessPriority(pid, tier, sudo);
    }
    void disconnect() override { inner_->disconnect(); }

private:
    std::shared_ptr<TelemetryBackend> inner_;
    std::function<Reading()> read_;
    std::shared_ptr<Log> log_;
    std::shared_ptr<std::mutex> mutex_;
};

// Makes this machine's backend bracketed by `read`; remote hosts are not bracketed.
template <typename Reading>
class BracketingFactory final : public TelemetryBackendFactory {
public:
    explicit BracketingFactory(std::function<Reading()> read)
        : read_(std::move(read))
    {
    }

    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo& hardware) override
    {
        // The new backend shares log_ and mutex_ with earlier ones, so brackets from before a
        // session restart stay available.
        return std::make_shared<BracketingBackend<Reading>>(inner_->makeLocal(hardware), read_, log_, mutex_);
    }
    // The map is dropped here and reaches neither inner_ nor the wrapped backend.
    void updateRunningApps(TelemetryBackend&, const RunningAppsMap&) override { }
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig& host) override { return inner_->makeRemote(host); }
    ConnectionTestResult testConnection(const RemoteHostConfig& host, std::optional<std::string> password,
                                        std::stop_token stop) override
    {
        return inner_->testConnection(host, std::move(password), stop);
    }
    bool isPermanentAuthOrConfigError(const std::exception_ptr& error) const override
    {
        return inner_->isPermanentAuthOrConfigError(error);
    }

    // The readings around the sample of that time.
    std::optional<Bracket<Reading>> bracketFor(Instant sampleTime) const
    {
        const std::lock_guard lock(*mutex_);
        // The match is exact, with no tolerance, so pass a time stamp taken from a sample and not
        // one computed from it. With equal stamps the oldest bracket wins.
        for (const Bracket<Reading>& bracket : *log_)
            if (bracket.sampleTime == sampleTime)
                return bracket;
        return std::nullopt;
    }

    // Every bracket so far, oldest first.
    typename BracketingBackend<Reading>::Log brackets() const
    {
        const std::lock_guard lock(*mutex_);
        // The copy is made while the lock is held, so the caller can walk it freely as new samples
        // arrive.
        return *log_;
    }

private:
    std::function<Reading()> read_;
    std::shared_ptr<TelemetryBackendFactory> inner_ = standardTelemetryBackendFactory();
    std::shared_ptr<typename BracketingBackend<Reading>::Log> log_ =
        std::make_shared<typename BracketingBackend<Reading>::Log>();
    // Held by shared pointer, like the log, so a backend that finishes a sample after the factory
    // is gone still has both to write to.
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};

}
