#pragma once

#include "core/Models/Instant.hpp"
#include "core/Models/ProcessBootStart.hpp"
#include "core/Platform/ProcessTableReader.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace orvantis
{

// Reads the process table from /proc below `root` ("/" on a live system, a recorded tree in tests).
// Per process: `stat` (name between the first "(" and the last ")"), `statm` (resident pages), the owner of
// /proc/PID (the effective uid, what `ps` uses: far cheaper than `status`), and `io`. To keep a sample of a
// few thousand processes cheap, each process's files stay open between samples while the descriptor budget
// allows, and large tables are read on a few threads. A kept descriptor is bound to its process: once that
// process is gone it fails, so a reused pid is always read afresh.
// Most processes sleep through most samples. A single-threaded one last seen sleeping whose scheduler
// counters (`schedstat`: run time and times switched in) have not moved has not run since: its name,
// state, threads, CPU time, owner and I/O counters are those read last, so only `statm` is read again (its
// memory can shrink while it sleeps). Its parent can change too (the parent ended): when the parent it
// was read with is no longer listed, it is read in full.
class LinuxProcessTableReader : public ProcessTableReader
{
public:
    struct Options {
        bool keepFilesOpen = true;
        // Tables at least this large are read on several threads. That costs about a tenth more CPU in all
        // and saves wall time only where cores are idle; with sleepers reused, one thread reads two
        // thousand processes in about 20 ms.
        std::size_t parallelThreshold = 4096;
        // Reuse what was read of a single-threaded sleeping process that has not run since (see above).
        bool reuseUnchanged = true;
    };

    explicit LinuxProcessTableReader(std::filesystem::path root = "/");
    LinuxProcessTableReader(std::filesystem::path root, Options options);
    ~LinuxProcessTableReader() override;
    LinuxProcessTableReader(const LinuxProcessTableReader&) = delete;
    LinuxProcessTableReader& operator=(const LinuxProcessTableReader&) = delete;

    bool readTable(std::vector<RawProcessRecord>& records) override;
    std::optional<std::string> executablePath(std::int32_t pid) override;
    std::optional<std::string> userName(std::uint32_t uid) override;
    std::uint64_t monotonicNanos() override;
    std::optional<std::uint64_t> packageEnergyMicrojoules() override;
    std::uint64_t ticksPerSecond() const override { return ticksPerSecond_; }
    std::uint64_t pageSize() const override { return pageSize_; }
    std::uint64_t bootTimeSeconds() const override { return bootTimeSeconds_; }

    // Descriptors currently kept open (for the tests of the budget and of their release).
    std::size_t keptDescriptorCount() const { return keptDescriptors_.load(); }

    // Start time of one process (boot time + start ticks), or none when it does not exist.
    static std::optional<Instant> processStartTime(std::int32_t pid, const std::filesystem::path& root = "/");
    // Start ticks and boot id of one process, or none when either cannot be read.
    static std::optional<ProcessBootStart> processBootStart(
        std::int32_t pid, const std::filesystem::path& root = "/");
    // Parses one `stat` text; false when it is not one.
    static bool parseStat(std::string_view text, RawProcessRecord& record);
    // Reads `read_bytes` and `write_bytes` of one `io` text; false when either is missing.
    static bool parseIo(std::string_view text, std::uint64_t& readBytes, std::uint64_t& writeBytes);
    static std::uint64_t readBootTimeSeconds(const std::filesystem::path& root);

private:
    // The scheduler's counters of one thread: nanoseconds run and times switched in.
    struct RunCounters {
        std::uint64_t runNanos = 0;
        std::uint64_t switchesIn = 0;
        bool operator==(const RunCounters&) const = default;
    };
    struct Entry {
        int dirFd = -1;
        int statFd = -1;
        int statmFd = -1;
        int ioFd = -1;
        int schedFd = -1;
        bool kept = false; // counted against the descriptor budget and left open between samples
        bool ioUnreadable = false;
        bool singleThreaded = false; // at the last read
        std::optional<std::uint32_t> kernelThreadUid;
        std::uint64_t startTicks = 0;
        std::uint64_t seenInSample = 0;
        // What was read in full while the counters stood at `run`, and the start of the parent then.
        std::optional<RawProcessRecord> lastRead;
        RunCounters run;
        std::uint64_t parentStartTicks = 0;
    };
    enum ReadResult : char { notListed = 0, readInFull, reusedLastRead };

    bool listPids(std::vector<std::int32_t>& pids);
    ReadResult readOne(std::int32_t pid, Entry& entry, RawProcessRecord& record);
    bool readRunCounters(Entry& entry, RunCounters& counters);
    void readResidentPages(Entry& entry, RawProcessRecord& record);
    void checkParentsOfReusedReads(std::vector<RawProcessRecord>& records);
    bool openEntry(std::int32_t pid, Entry& entry);
    void closeEntry(Entry& entry);

    std::filesystem::path root_;
    Options options_;
    int procFd_ = -1;
    std::uint64_t ticksPerSecond_ = 100;
    std::uint64_t pageSize_ = 4096;
    std::uint64_t bootTimeSeconds_ = 0;
    std::uint64_t sampleNumber_ = 0;
    std::size_t descriptorBudget_ = 0;
    std::atomic<std::size_t> keptDescriptors_ { 0 };
    std::unordered_map<std::int32_t, Entry> entries_;
    std::vector<std::int32_t> pids_;
    std::vector<Entry*> entryOfPid_;
    std::vector<char> listed_;
};

}
