/*
 * Turns the raw process table into a list with names, CPU, disk and power figures. sample() goes
 * over the records twice: the first pass adds up the CPU time all processes used since their
 * baselines, the second uses that sum to split the package energy and builds the rows. Baselines
 * are kept under pid and start time together, so a reused pid does not inherit the counters of an
 * earlier process. A process that was already running at the first sample has no baseline and
 * shows zero rates until the next. Paths and user names are cached between calls, and every fifth
 * call drops the baselines and paths of processes that have ended.
 */
#include "core/Collectors/ProcessCollector.hpp"

#include "core/Collectors/ProcessRateCalculator.hpp"
#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/LinuxProcessTableReader.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unordered_set>

namespace orvantis
{

ProcessCollector::ProcessCollector(int logicalCores)
    : ProcessCollector(logicalCores, std::make_unique<LinuxProcessTableReader>())
{
}

// At least one core, because sample() divides by this number.
ProcessCollector::ProcessCollector(int logicalCores, std::unique_ptr<ProcessTableReader> reader)
    : reader_(std::move(reader))
    , logicalCores_(std::max(logicalCores, 1))
{
}

std::uint64_t ProcessCollector::ticksToNanos(std::uint64_t ticks) const
{
    const std::uint64_t perSecond = std::max<std::uint64_t>(reader_->ticksPerSecond(), 1);
    std::uint64_t product = 0;
    // Multiplying first keeps fractions of a second: 250 ticks at 100 per second give
    // 2,500,000,000 ns. Above about 18.4 billion ticks the product no longer fits in 64 bits, and
    // whole seconds are used instead.
    if (__builtin_mul_overflow(ticks, 1'000'000'000ULL, &product)) {
        return ticks / perSecond * 1'000'000'000ULL;
    }
    return product / perSecond;
}

const ProcessCollector::CachedPath& ProcessCollector::cachedPathInfo(const ProcessKey& key,
    const std::string& commandName, const std::optional<std::string>& fallbackBundlePath)
{
    // An exec keeps the pid and start time but renames the process: read the path again then.
    const auto found = pathCache_.find(key);
    if (found != pathCache_.end() && found->second.commandName == commandName) {
        return found->second;
    }
    CachedPath cached;
    cached.commandName = commandName;
    // The bundle path steps in when the executable path cannot be read. With neither, the path
    // stays empty, and this result is cached as well.
    if (const auto path = reader_->executablePath(key.pid)) {
        cached.path = plain_text::repairedUTF8(*path);
    } else if (fallbackBundlePath && !fallbackBundlePath->empty()) {
        cached.path = *fallbackBundlePath;
    }
    const auto slash = cached.path.rfind('/');
    // "/usr/bin/cat" has its last slash at 8, so the name starts at 9 and is "cat". A path without
    // a slash is its own file name.
    cached.fileName = slash == std::string::npos ? cached.path : cached.path.substr(slash + 1);
    cached.isAppBundle = cached.path.find(".app/Contents/MacOS/") != std::string::npos;
    // The caller gets a reference into the cache, so it must be done with it before sample()
    // prunes the cache.
    return pathCache_.insert_or_assign(key, std::move(cached)).first->second;
}

const std::string& ProcessCollector::resolveUserName(std::uint32_t uid)
{
    if (const auto found = userNameCache_.find(uid); found != userNameCache_.end()) {
        return found->second;
    }
    auto name = reader_->userName(uid);
    // A uid without a name is shown as its number, such as "1000", and cached like a name that was
    // found.
    return userNameCache_.emplace(uid, name ? std::move(*name) : std::to_string(uid)).first->second;
}

ProcessCollector::Sample ProcessCollector::sample(
    const std::unordered_map<std::int32_t, RunningAppMetadata>& runningApps)
{
    // records_ is reused between calls. After a failed read it is emptied, so the list comes back
    // empty instead of repeating rows from an earlier table.
    const bool tableRead = reader_->readTable(records_);
    if (!tableRead) {
        records_.clear();
    }
    const std::uint64_t now = reader_->monotonicNanos();
    ++sampleTickCount_;
    // The counter was raised just before, so pruning falls on calls 5, 10, 15 and so on.
    const bool pruning = sampleTickCount_ % 5 == 0;
    std::unordered_set<ProcessKey, ProcessKeyHash> live;

    // Package energy is shared out by CPU time, so the whole interval's CPU time is needed first.
    const auto energy = reader_->packageEnergyMicrojoules();
    // Microjoules become nanojoules: going from 2,000,000 to 2,500,000 gives 500,000,000 nJ. A
    // counter that went back gives 0, and a missing reading on either side gives no value, which
    // leaves the watts at 0.
    std::optional<std::uint64_t> packageDeltaNJ;
    if (energy && previousPackageEnergyMicrojoules_) {
        packageDeltaNJ = *energy >= *previousPackageEnergyMicrojoules_
            ? (*energy - *previousPackageEnergyMicrojoules_) * 1000
            : 0;
    }
    // Stored even when empty. After a gap the next sample has no delta either, so energy from
    // several intervals is not charged to the CPU time of one.
    previousPackageEnergyMicrojoules_ = energy;

    // A process started after the last sample was read has spent all its counters since then: it starts
    // from zero at that time, so one that lives less than two samples still shows what it used.
    const std::optional<std::uint64_t> lastSampleNanos = lastSampleNanos_;
    // The old value was copied first, because the lambda below needs the time of the previous call
    // and not of this one.
    lastSampleNanos_ = now;
    // One object serves all new processes: their baselines are identical, with the previous
    // sample's time as the start.
    PreviousSample bornSince;
    const auto baselineOf = [&](const ProcessKey& key) -> const PreviousSample* {
        if (const auto found = previousSamples_.find(key); found != previousSamples_.end()) {
            return &found->second;
        }
        // The comparison relies on start ticks and monotonicNanos() counting from the same moment.
        const std::uint64_t startNanos = ticksToNanos(key.startTicks);
        if (lastSampleNanos && startNanos >= *lastSampleNanos && startNanos <= now) {
            bornSince.wallNanos = *lastSampleNanos;
            return &bornSince;
        }
        return nullptr;
    };

    // Shares its indexes with records_, so the table must not be reordered or filtered between the
    // two passes.
    cpuTotals_.resize(records_.size());
    std::uint64_t intervalCpuNanos = 0;
    for (std::size_t index = 0; index < records_.size(); ++index) {
        const auto& record = records_[index];
        cpuTotals_[index] = ticksToNanos(record.userTicks) + ticksToNanos(record.systemTicks);
        const PreviousSample* before = baselineOf({ record.pid, record.startTicks });
        // A total below its baseline is left out, since the unsigned subtraction would wrap to a
        // huge number.
        if (before != nullptr && now > before->wallNanos && cpuTotals_[index] >= before->cpuNanos) {
            intervalCpuNanos += cpuTotals_[index] - before->cpuNanos;
        }
    }

    const std::uint64_t pageSize = reader_->pageSize();
    const std::uint64_t bootSeconds = reader_->bootTimeSeconds();
    const double ticksPerSecond = static_cast<double>(std::max<std::uint64_t>(reader_->ticksPerSecond(), 1));
    const static RunningAppMetadata* noApp = nullptr;

    Sample result;
    result.processes.reserve(records_.size());
    for (std::size_t index = 0; index < records_.size(); ++index) {
        const auto& record = records_[index];
        if (record.pid < 1) {
            continue;
        }
        const ProcessKey key { record.pid, record.startTicks };
        if (pruning) {
            live.insert(key);
        }
        const auto appFound = runningApps.find(record.pid);
        const RunningAppMetadata* app = appFound == runningApps.end() ? noApp : &appFound->second;

        // Each listed process counts for at least one thread, and the upper limit keeps the value
        // within int.
        const int threads = static_cast<int>(std::clamp<std::int64_t>(record.threadCount, 1, INT32_MAX));
        result.totalThreads += threads;
        const std::uint64_t cpuTotal = cpuTotals_[index];
        const std::uint64_t readTotal = record.ioRead ? record.readBytes : 0;
        const std::uint64_t writeTotal = record.ioRead ? record.writeBytes : 0;

        double cpuPercentRaw = 0;
        std::uint64_t readRate = 0;
        std::uint64_t writeRate = 0;
        double watts = 0;
        std::uint64_t energyTotal = 0;
        const PreviousSample* baseline = baselineOf(key);
        // Carries the energy so far over to the new baseline, even if this sample adds none.
        if (baseline != nullptr) {
            energyTotal = baseline->energyNJ;
        }
        if (baseline != nullptr && now > baseline->wallNanos) {
            const auto& before = *baseline;
            const std::uint64_t elapsed = now - before.wallNanos;
            if (cpuTotal >= before.cpuNanos) {
                // Measured against a single core: 500 ms of CPU time in one second is 50, and two
                // cores kept busy give 200.
                cpuPercentRaw
                    = static_cast<double>(cpuTotal - before.cpuNanos) / static_cast<double>(elapsed) * 100;
            }
            if (record.ioRead) {
                readRate
                    = ProcessRateCalculator::computeBytesPerSec(readTotal, before.diskReadBytes, elapsed);
                writeRate
                    = ProcessRateCalculator::computeBytesPerSec(writeTotal, before.diskWriteBytes, elapsed);
            }
            if (packageDeltaNJ) {
                if (intervalCpuNanos > 0 && cpuTotal > before.cpuNanos) {
                    // A process that used 1 s of the 4 s spent by all gets a share of 0.25, which
                    // is 125,000,000 of 500,000,000 nJ. The cap at 1.0 keeps one process from
                    // receiving more than the package used.
                    const double share = static_cast<double>(cpuTotal - before.cpuNanos)
                        / static_cast<double>(intervalCpuNanos);
                    energyTotal = before.energyNJ
                        + static_cast<std::uint64_t>(
                            static_cast<double>(*packageDeltaNJ) * std::min(share, 1.0));
                }
                watts = ProcessRateCalculator::computeWatts(energyTotal, before.energyNJ, elapsed);
            }
        }
        // Has to come after the calculations above, because baseline may point to this very entry
        // and would then compare the new counters with themselves.
        previousSamples_[key] = PreviousSample { cpuTotal, now, readTotal, writeTotal, energyTotal };
        // Spread over all cores: 200 raw on 8 cores becomes 25. The clamp absorbs readings
        // slightly above the possible maximum.
        const double cpuPercentNormalized
            = std::clamp(cpuPercentRaw * (1.0 / static_cast<double>(logicalCores_)), 0.0, 100.0);

        const auto& path = cachedPathInfo(key, record.commandName, app ? app->bundlePath : std::nullopt);
        std::string name;
        // The first name that is not empty wins: the app's own, the file name, the kernel's
        // command name, and last the pid.
        if (app && !app->localizedName.empty()) {
            name = app->localizedName;
        } else if (!path.fileName.empty()) {
            name = path.fileName;
        } else if (!record.commandName.empty()) {
            name = plain_text::repairedUTF8(record.commandName);
        } else {
            name = "PID " + std::to_string(record.pid);
        }

        std::optional<Instant> startTime;
        // A boot time of 0 counts as unknown and leaves the start time empty. Otherwise 250 ticks
        // at 100 per second mean 2.5 s after boot.
        if (bootSeconds > 0) {
            startTime = Instant(std::chrono::seconds(bootSeconds))
                + std::chrono::duration_cast<Instant::duration>(
                    std::chrono::duration<double>(static_cast<double>(record.startTicks) / ticksPerSecond));
        }

        result.processes.emplace_back(record.pid, record.ppid, record.effectiveUid, std::move(name),
            path.path, app ? app->bundleIdentifier : std::nullopt, app ? app->isRegularApp : path.isAppBundle,
            resolveUserName(record.effectiveUid), statusFor(record.state, cpuPercentRaw), cpuPercentRaw,
            cpuPercentNormalized, record.residentPages * pageSize, record.virtualBytes, threads, readTotal,
            writeTotal, static_cast<double>(ticksToNanos(record.userTicks)) / 1e9,
            static_cast<double>(ticksToNanos(record.systemTicks)) / 1e9, startTime, readRate, writeRate,
            watts);
    }

    if (pruning) {
        // Runs after the loop, when no reference into either cache is in use any more.
        std::erase_if(previousSamples_, [&live](const auto& item) { return !live.contains(item.first); });
        std::erase_if(pathCache_, [&live](const auto& item) { return !live.contains(item.first); });
    }
    return result;
}

// The kernel letter shows one instant and the CPU share the whole interval, so both decide. A
// process caught asleep that used 0.3 percent or more is shown as running, while one in state 'R'
// below 0.05 percent is shown as sleeping.
ProcessStatus ProcessCollector::statusFor(char kernelState, double cpuPercentRaw)
{
    switch (kernelState) {
    case 'I':
        return ProcessStatus::idle;
    case 'R':
        return cpuPercentRaw >= 0.05 ? ProcessStatus::running : ProcessStatus::sleeping;
    case 'T':
    case 't':
        return ProcessStatus::stopped;
    case 'Z':
        return ProcessStatus::zombie;
    default:
        return cpuPercentRaw >= 0.3 ? ProcessStatus::running : ProcessStatus::sleeping;
    }
}

bool ProcessCollector::isProcessAlive(std::int32_t pid)
{
    // kill() would take 0 or a negative number as a process group and not as one process.
    if (pid <= 0) {
        return false;
    }
    // Signal 0 checks the target without sending anything. EPERM also proves that the process
    // exists, though it belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::optional<Instant> ProcessCollector::processStartTime(std::int32_t pid)
{
    return LinuxProcessTableReader::processStartTime(pid);
}

std::optional<ProcessBootStart> ProcessCollector::processBootStart(std::int32_t pid)
{
    return LinuxProcessTableReader::processBootStart(pid);
}

}
