#pragma once

#include "core/Models/HardwareInfo.hpp"
#include "core/Models/Instant.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/SystemProfile.hpp"
#include "core/Models/TelemetryModels.hpp"
#include "core/Remote/TelemetryTickBundle.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvantis
{

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Turns the remote agent's output into records. One parser lives as long as its SSH backend, across
// reconnects, so the first sample after a reconnect is measured against the counters read before it.
// Not thread-safe: the backend calls it from one serial executor.
class SSHStreamParser
{
public:
    // The shell agent sent to the remote `sh` (without the final line feed the sender appends).
    static const std::string_view remoteAgentScript;

    struct CpuTickTuple {
        std::uint64_t user = 0;
        std::uint64_t system = 0;
        std::uint64_t idle = 0;
        bool operator==(const CpuTickTuple&) const = default;
    };
    struct DiskTotals {
        std::uint64_t readBytes = 0;
        std::uint64_t writeBytes = 0;
        std::uint64_t readOps = 0;
        std::uint64_t writeOps = 0;
        bool operator==(const DiskTotals&) const = default;
    };
    struct NetIfTotals {
        std::uint64_t rxBytes = 0;
        std::uint64_t txBytes = 0;
        bool operator==(const NetIfTotals&) const = default;
    };
    struct ProcCpuSample {
        std::uint64_t ticks = 0;
        MonotonicInstant timestamp;
        bool operator==(const ProcCpuSample&) const = default;
    };
    struct CoreShares {
        double user = 0;
        double system = 0;
        double idle = 100;
        bool operator==(const CoreShares&) const = default;
    };
    // The wall-clock time stamped on every snapshot, and the monotonic time every rate interval is
    // measured on, so a clock step on either host never bends a rate.
    struct SampleTime {
        Instant now;
        MonotonicInstant monotonic;
        static SampleTime current();
    };
    // The values of an INIT block, each with its default already applied.
    struct InitFacts {
        std::string os = "Linux";
        std::string hostName = "remote";
        std::string kernel = "unknown";
        std::string architecture = "x86_64";
        std::string prettyName;
        std::string cpuBrand = "Remote CPU";
        std::int64_t logicalCores = 1;
        std::int64_t physicalCores = 1;
        std::uint64_t memoryBytes = 1073741824;
        std::optional<double> uptimeSeconds;
        std::uint64_t pageSize = 4096;
        std::optional<std::string> gpuName;
        bool operator==(const InitFacts&) const = default;
    };
    using Lines = std::span<const std::string_view>;
    // The lines of a TICK block by section name ("@CPU" ...), in the order they came.
    class Sections
    {
    public:
        explicit Sections(std::span<const std::string> blockLines);
        // Nothing when the block had no such section; an empty list when it came without lines.
        const std::vector<std::string_view>* find(std::string_view name) const;
        Lines linesOf(std::string_view name) const;

    private:
        std::vector<std::pair<std::string_view, std::vector<std::string_view>>> sections_;
    };

    SSHStreamParser();

    // Reads the lines between the INIT markers and takes over the host's facts (OS, core count,
    // page size, user names). Never fails: a missing key takes its default.
    InitFacts parseInitFacts(std::span<const std::string> lines);
    // The same, as the host's hardware description and system profile; the boot time is `now`
    // less the host's uptime. The kept counters and processes are left as they are.
    std::pair<HardwareInfo, SystemProfile> parseInitBlock(
        std::span<const std::string> lines, Instant now = std::chrono::system_clock::now());

    // One TICK block (markers may be included; they are dropped) into one bundle. Never fails.
    TelemetryTickBundle parseTickBlock(
        std::span<const std::string> lines, std::optional<std::int64_t> latencyMs, Instant now);
    TelemetryTickBundle parseTickBlock(
        std::span<const std::string> lines, std::optional<std::int64_t> latencyMs, SampleTime time);

    // The section readers parseTickBlock calls, open so that each rule can be exercised alone.
    TelemetryTickBundle parseDarwinTick(
        const Sections& sections, std::optional<std::int64_t> latencyMs, Instant now);
    static std::vector<VolumeInfo> parseDfVolumes(Lines lines);
    static std::optional<std::pair<std::string, std::uint16_t>> splitHostPort(std::string_view address);

    std::optional<CPUSnapshot> parseLinuxCPU(Lines cpuLines, Lines loadLines, Instant now);
    std::optional<MemorySnapshot> parseLinuxMemory(Lines memLines, Lines vmLines, Instant now);
    std::optional<DiskIOSnapshot> parseLinuxDisk(Lines diskLines, SampleTime time);
    std::optional<NetworkSnapshot> parseLinuxNetwork(Lines netLines, Lines ipLines, SampleTime time);
    static CoreShares computeCoreSample(std::int64_t id, CpuTickTuple prev, CpuTickTuple curr);

    struct GPUReading {
        std::optional<GPUSnapshot> gpu;
        std::optional<double> temperature;
    };
    static GPUReading parseNvidiaGPU(Lines gpuLines, Instant now);
    static GPUReading parseDrmGPU(Lines drmLines, Instant now);
    static std::optional<ThermalSnapshot> parseLinuxThermal(Lines thermLines, std::optional<double> gpuTemp,
        std::optional<std::string> gpuName, std::optional<double> cpuFallback, Instant now);
    std::vector<ProcessEntry> parseLinuxProcesses(Lines lines, SampleTime time);
    std::vector<ListeningPortEntry> parseLinuxPorts(Lines lines) const;

    const std::string& remoteOS() const { return remoteOS_; }
    std::int64_t logicalCores() const { return logicalCores_; }
    std::uint64_t pageSizeBytes() const { return pageSizeBytes_; }
    const std::map<std::uint32_t, std::string>& uidToUser() const { return uidToUser_; }
    const std::map<std::string, NetIfTotals, std::less<>>& prevNetIfs() const { return prevNetIfs_; }
    const std::unordered_map<std::int32_t, ProcCpuSample>& prevProcSamples() const
    {
        return prevProcSamples_;
    }
    // What the port list takes from a process of the last process sample.
    struct PortOwner {
        std::string name;
        std::string executablePath;
    };
    const std::unordered_map<std::int32_t, PortOwner>& lastProcessByPID() const { return lastProcessByPID_; }

private:
    std::string remoteOS_ = "Linux";
    std::int64_t logicalCores_ = 1;
    std::uint64_t pageSizeBytes_ = 4096;
    std::map<std::uint32_t, std::string> uidToUser_;
    std::optional<CpuTickTuple> prevAggregateCpu_;
    std::map<std::int64_t, CpuTickTuple> prevCoreCpus_;
    std::optional<std::uint64_t> prevVmPageins_;
    std::optional<std::uint64_t> prevVmPageouts_;
    std::optional<DiskTotals> prevDisk_;
    std::optional<MonotonicInstant> prevDiskTime_;
    std::uint64_t sessionDiskReadBytes_ = 0;
    std::uint64_t sessionDiskWriteBytes_ = 0;
    std::map<std::string, NetIfTotals, std::less<>> prevNetIfs_;
    std::optional<MonotonicInstant> prevNetTime_;
    std::uint64_t sessionNetRxBytes_ = 0;
    std::uint64_t sessionNetTxBytes_ = 0;
    std::unordered_map<std::int32_t, ProcCpuSample> prevProcSamples_;
    std::unordered_map<std::int32_t, PortOwner> lastProcessByPID_;
};

}
