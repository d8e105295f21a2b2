#pragma once

#include "core/Models/Instant.hpp"
#include "core/Models/ProcessActionError.hpp"
#include "core/Models/ProcessBootStart.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/ProcessPriorityTier.hpp"
#include "core/Platform/ProcessTableReader.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvantis
{

// Lists the processes of this machine with per-process rates (the instance side), and acts on local
// processes (the static side: signals, priorities, administrator escalation).
class ProcessCollector
{
public:
    struct Sample {
        std::vector<ProcessEntry> processes; // in kernel table order
        int totalThreads = 0;
    };

    // Reads this machine's /proc. A core count below 1 counts as 1.
    explicit ProcessCollector(int logicalCores);
    ProcessCollector(int logicalCores, std::unique_ptr<ProcessTableReader> reader);

    // Never fails: a table that cannot be read gives no processes and 0 threads.
    Sample sample(const std::unordered_map<std::int32_t, RunningAppMetadata>& runningApps);

    // The kernel's state letter, read as the remote Linux parser reads it, with the CPU thresholds that tell
    // a running process from a sleeping one.
    static ProcessStatus statusFor(char kernelState, double cpuPercentRaw);

    int sampleTickCount() const { return sampleTickCount_; }
    int logicalCores() const { return logicalCores_; }

    // True when the pid is above 0 and exists, also when it belongs to another user.
    static bool isProcessAlive(std::int32_t pid);
    static std::optional<Instant> processStartTime(std::int32_t pid);
    static std::optional<ProcessBootStart> processBootStart(std::int32_t pid);

    using ActionResult = std::expected<void, ProcessActionError>;

    static ActionResult terminate(std::int32_t pid, bool force);
    static ActionResult suspend(std::int32_t pid, const std::string& name,
        const std::unordered_set<std::int32_t>& extraProtectedPIDs = {});
    static ActionResult resume(std::int32_t pid);
    // Applies the tier's nice value to every thread of the process.
    static ActionResult setPriority(std::int32_t pid, ProcessPriorityTier tier);
    // Repeat the action through the system's administrator prompt; they block until it is answered.
    // A stop request ends the prompt.
    static ActionResult terminateWithAdminPrivileges(std::int32_t pid, bool force, std::stop_token stop = {});
    static ActionResult setPriorityWithAdminPrivileges(std::int32_t pid, ProcessPriorityTier tier);

    // The result of the administrator prompt's child, mapped by exit status and error text (exposed for
    // tests).
    enum class AdminAction { terminate, priority };
    static ActionResult mapAdministratorOutcome(
        AdminAction action, std::int32_t pid, int exitStatus, std::string_view standardError);

private:
    // A pid with its start time: a reused pid is a different process.
    struct ProcessKey {
        std::int32_t pid = 0;
        std::uint64_t startTicks = 0;
        bool operator==(const ProcessKey&) const = default;
    };
    struct ProcessKeyHash {
        std::size_t operator()(const ProcessKey& key) const noexcept
        {
            return std::hash<std::uint64_t> {}((static_cast<std::uint64_t>(key.pid) << 40) ^ key.startTicks);
        }
    };
    struct PreviousSample {
        std::uint64_t cpuNanos = 0;
        std::uint64_t wallNanos = 0;
        std::uint64_t diskReadBytes = 0;
        std::uint64_t diskWriteBytes = 0;
        std::uint64_t energyNJ = 0;
    };
    struct CachedPath {
        std::string path;
        std::string fileName;
        bool isAppBundle = false;
        std::string commandName; // the `stat` name it was read with: exec changes it
    };

    const CachedPath& cachedPathInfo(const ProcessKey& key, const std::string& commandName,
        const std::optional<std::string>& fallbackBundlePath);
    const std::string& resolveUserName(std::uint32_t uid);
    std::uint64_t ticksToNanos(std::uint64_t ticks) const;

    std::unique_ptr<ProcessTableReader> reader_;
    std::unordered_map<ProcessKey, PreviousSample, ProcessKeyHash> previousSamples_;
    std::unordered_map<ProcessKey, CachedPath, ProcessKeyHash> pathCache_;
    std::unordered_map<std::uint32_t, std::string> userNameCache_;
    std::vector<RawProcessRecord> records_;
    std::vector<std::uint64_t> cpuTotals_;
    int sampleTickCount_ = 0;
    int logicalCores_ = 1;
    std::optional<std::uint64_t> previousPackageEnergyMicrojoules_;
    // The reader's clock at the last sample.
    std::optional<std::uint64_t> lastSampleNanos_;
};

}
