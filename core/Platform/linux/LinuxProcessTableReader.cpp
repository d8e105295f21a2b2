/*
 * Samples the process table from /proc and keeps an Entry per pid between samples. readTable lists
 * the pids, prepares their entries, lets readOne fill the records, possibly on several threads,
 * then checks the parents of reused reads and drops what is gone. readOne takes the cheapest valid
 * route: the last record if the run counters stand still, else the kept files, else newly opened
 * ones. The vectors pids_, entryOfPid_, listed_ and the records share one index until the records
 * are compacted. The static functions at the end read a single process without that state.
 */
#include "core/Platform/linux/LinuxProcessTableReader.hpp"

#include "core/Platform/linux/ChildSpawn.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace orvantis
{

namespace
{

// The folder, stat, statm, io and schedstat. All five are charged at once although the last three
// open on demand, so a later open cannot exceed the budget.
constexpr std::size_t descriptorsPerProcess = 5;

// The whole text must be the number: "12", but not "12 ", "12kB" or an empty text. On false, value
// may still have been written, as with "12kB".
template <typename Number> bool parseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Splits off the next space-separated field.
std::string_view nextField(std::string_view& rest)
{
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = rest.find(' ');
    const auto field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

// Reading at offset 0 makes procfs produce the current text again from a descriptor that stays
// open, with no seek. Only an interrupted call is repeated; other errors come back as a negative
// count.
ssize_t readAt(int fd, char* buffer, std::size_t size)
{
    ssize_t count;
    do {
        count = ::pread(fd, buffer, size, 0);
    } while (count < 0 && errno == EINTR);
    return count;
}

// Room for our kept descriptors: the soft limit is raised to the hard one (children get the old one back),
// and a quarter of it, at least 1024, stays free for the rest of the program.
std::size_t descriptorBudget()
{
    const rlimit limit = raiseDescriptorLimit();
    // A budget of zero still works: readOne then closes each process's files after reading them.
    if (limit.rlim_cur == 0) {
        return 0;
    }
    const rlim_t ceiling = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_max;
    const auto soft = static_cast<std::size_t>(limit.rlim_cur == RLIM_INFINITY ? ceiling : limit.rlim_cur);
    // A soft limit of 65536 reserves 16384 and leaves 49152, enough for 9830 processes at five
    // descriptors each. A soft limit of 1024 leaves nothing.
    const std::size_t reserve = std::max<std::size_t>(1024, soft / 4);
    return soft > reserve ? soft - reserve : 0;
}

// "PID" or "PID/leaf", relative to /proc.
void formatPidPath(char (&path)[48], std::int32_t pid, std::string_view leaf)
{
    // A 32-bit pid takes at most 11 characters, so this conversion cannot fail. With the slash and
    // the terminator, 35 characters remain for the leaf, and longer ones would overrun the array.
    char* end = std::to_chars(path, path + 16, pid).ptr;
    if (!leaf.empty()) {
        *end++ = '/';
        end = std::copy(leaf.begin(), leaf.end(), end);
    }
    *end = '\0';
}

}

LinuxProcessTableReader::LinuxProcessTableReader(std::filesystem::path root)
    : LinuxProcessTableReader(std::move(root), Options {})
{
}

LinuxProcessTableReader::LinuxProcessTableReader(std::filesystem::path root, Options options)
    : root_(std::move(root))
    , options_(options)
{
    // A failed open leaves -1, which makes listPids, and so readTable, return false.
    procFd_ = ::open((root_ / "proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (const long ticks = ::sysconf(_SC_CLK_TCK); ticks > 0) {
        ticksPerSecond_ = static_cast<std::uint64_t>(ticks);
    }
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) {
        pageSize_ = static_cast<std::uint64_t>(page);
    }
    bootTimeSeconds_ = readBootTimeSeconds(root_);
    // Without kept files the process's descriptor limit is not raised either.
    descriptorBudget_ = options_.keepFilesOpen ? descriptorBudget() : 0;
}

LinuxProcessTableReader::~LinuxProcessTableReader()
{
    for (auto& [pid, entry] : entries_) {
        closeEntry(entry);
    }
    if (procFd_ >= 0) {
        ::close(procFd_);
    }
}

// Takes the boot time, in seconds since 1970, from the btime line: "btime 1700000000" gives
// 1700000000. Zero stands for unreadable, missing or malformed, and processStartTime relies on
// that.
std::uint64_t LinuxProcessTableReader::readBootTimeSeconds(const std::filesystem::path& root)
{
    const auto text = linux_text::readFile(root / "proc" / "stat");
    if (!text) {
        return 0;
    }
    std::string_view rest(*text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.starts_with("btime ")) {
            line.remove_prefix(6);
            std::uint64_t seconds = 0;
            return parseNumber(nextField(line), seconds) ? seconds : 0;
        }
    }
    return 0;
}

bool LinuxProcessTableReader::parseStat(std::string_view text, RawProcessRecord& record)
{
    // The name may hold spaces, parentheses and line breaks: it ends at the last ")".
    const auto open = text.find('(');
    // For "42 (a) (b) S 1 ..." the pid is 42, the name is "a) (b" and the fields start at S.
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    auto pidText = text.substr(0, open);
    while (!pidText.empty() && pidText.back() == ' ') {
        pidText.remove_suffix(1);
    }
    if (!parseNumber(pidText, record.pid)) {
        return false;
    }
    record.commandName.assign(text.substr(open + 1, close - open - 1));
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.back() == '\n') {
        rest.remove_suffix(1);
    }
    // Fields counted from 3 (the state), as in proc(5).
    std::string_view fields[25];
    // The array is indexed by the field's own number, so slots 0 to 2 stay unused. Anything after
    // field 24 is ignored, and a text that ends earlier is rejected below.
    for (int number = 3; number <= 24; ++number) {
        fields[number] = nextField(rest);
    }
    if (fields[3].empty() || fields[24].empty()) {
        return false;
    }
    record.state = fields[3][0];
    constexpr std::uint64_t kernelThreadFlag = 0x00200000; // PF_KTHREAD
    std::uint64_t flags = 0;
    // Unreadable flags merely mean "not a kernel thread"; they do not reject the record.
    record.kernelThread = parseNumber(fields[9], flags) && (flags & kernelThreadFlag) != 0;
    // The chain stops at the first bad number, so on false the record may be partly overwritten
    // and must not be used.
    return parseNumber(fields[4], record.ppid) && parseNumber(fields[14], record.userTicks)
        && parseNumber(fields[15], record.systemTicks) && parseNumber(fields[20], record.threadCount)
        && parseNumber(fields[22], record.startTicks) && parseNumber(fields[23], record.virtualBytes)
        && parseNumber(fields[24], record.residentPages);
}

bool LinuxProcessTableReader::parseIo(
    std::string_view text, std::uint64_t& readBytes, std::uint64_t& writeBytes)
{
    bool haveRead = false;
    bool haveWrite = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Matching at the line's start also keeps "cancelled_write_bytes:" from passing for
        // "write_bytes:".
        if (line.starts_with("read_bytes:")) {
            line.remove_prefix(11);
            haveRead = parseNumber(nextField(line), readBytes);
        } else if (line.starts_with("write_bytes:")) {
            line.remove_prefix(12);
            haveWrite = parseNumber(nextField(line), writeBytes);
        }
    }
    return haveRead && haveWrite;
}

bool LinuxProcessTableReader::listPids(std::vector<std::int32_t>& pids)
{
    pids.clear();
    // The folder's descriptor is shared by all samples, and after a full listing it stands at the
    // end. Without the rewind the next sample would find no processes.
    if (procFd_ < 0 || ::lseek(procFd_, 0, SEEK_SET) != 0) {
        return false;
    }
    alignas(dirent64) char buffer[65536];
    for (;;) {
        const long count = ::syscall(SYS_getdents64, procFd_, buffer, sizeof buffer);
        // A listing that breaks off counts as a failure, since a partial list would make readTable
        // drop the entries of living processes.
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            // /proc lists in ascending pid order already; a recorded tree is put in the same order.
            if (!std::is_sorted(pids.begin(), pids.end())) {
                std::sort(pids.begin(), pids.end());
            }
            return true;
        }
        for (long offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            // Directory records vary in length, so each one tells where the next begins.
            offset += entry->d_reclen;
            std::int32_t pid = 0;
            // The first digit rules out names such as "self" or "."; parseNumber then rejects
            // mixed names and values beyond 32 bits.
            if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && parseNumber(entry->d_name, pid)) {
                pids.push_back(pid);
            }
        }
    }
}

// Expects an entry whose descriptors are closed, as old ones would be overwritten and leak. On
// failure they are all -1 again.
bool LinuxProcessTableReader::openEntry(std::int32_t pid, Entry& entry)
{
    char path[48];
    formatPidPath(path, pid, "");
    entry.dirFd = ::openat(procFd_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (entry.dirFd < 0) {
        return false;
    }
    // Opening relative to the folder's descriptor ties the file to the same process, even if the
    // pid is reused in between. The files opened later do likewise.
    entry.statFd = ::openat(entry.dirFd, "stat", O_RDONLY | O_CLOEXEC);
    if (entry.statFd < 0) {
        closeEntry(entry);
        return false;
    }
    return true;
}

// Can be called on an entry that is already closed. It leaves startTicks, ioUnreadable and
// kernelThreadUid alone: a process over the budget is closed after each sample, and these facts
// still hold until readOne sees another start time.
void LinuxProcessTableReader::closeEntry(Entry& entry)
{
    for (int* fd : { &entry.dirFd, &entry.statFd, &entry.statmFd, &entry.ioFd, &entry.schedFd }) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    // Only a kept entry was charged, so clearing the flag with the refund prevents a second
    // refund.
    if (entry.kept) {
        keptDescriptors_.fetch_sub(descriptorsPerProcess);
        entry.kept = false;
    }
    entry.singleThreaded = false;
    entry.lastRead.reset();
}

bool LinuxProcessTableReader::readRunCounters(Entry& entry, RunCounters& counters)
{
    if (entry.schedFd < 0) {
        entry.schedFd = ::openat(entry.dirFd, "schedstat", O_RDONLY | O_CLOEXEC);
        if (entry.schedFd < 0) {
            return false;
        }
    }
    char buffer[128];
    const ssize_t count = readAt(entry.schedFd, buffer, sizeof buffer);
    // A failed read becomes an empty text, which parseNumber rejects. For "5000000 20000 7" the
    // counters are 5000000 ns and 7 switches.
    std::string_view rest(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    if (!rest.empty() && rest.back() == '\n') {
        rest.remove_suffix(1);
    }
    const auto runNanos = nextField(rest);
    nextField(rest); // time spent waiting to run
    const auto switchesIn = nextField(rest);
    // A kernel without scheduler statistics writes zeros, which would say "never ran" for ever.
    return parseNumber(runNanos, counters.runNanos) && parseNumber(switchesIn, counters.switchesIn)
        && (counters.runNanos != 0 || counters.switchesIn != 0);
}

// Needs kernelThread to be set already. If statm cannot be read, the count already in the record
// stays: the one from stat, or the last one for a reused record.
void LinuxProcessTableReader::readResidentPages(Entry& entry, RawProcessRecord& record)
{
    // The resident count in `stat` is the kernel's per-CPU estimate, off by hundreds of KiB on small
    // processes; `statm` sums it exactly, as `ps` and `free` show. A kernel thread has no memory, and
    // its `statm` is all zeros.
    if (record.kernelThread) {
        record.residentPages = 0;
        return;
    }
    if (entry.statmFd < 0) {
        entry.statmFd = ::openat(entry.dirFd, "statm", O_RDONLY | O_CLOEXEC);
    }
    if (entry.statmFd >= 0) {
        char buffer[256];
        const ssize_t count = readAt(entry.statmFd, buffer, sizeof buffer);
        std::string_view rest(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
        // Skips the total size; the second field is the resident count. In "8000 350 ..." it is
        // 350 pages.
        nextField(rest);
        std::uint64_t resident = 0;
        if (parseNumber(nextField(rest), resident)) {
            record.residentPages = resident;
        }
    }
}

// May run on several threads at once: it changes only its own entry and record, plus the atomic
// descriptor count. When the result is notListed the record's content is meaningless, and
// readTable removes it.
LinuxProcessTableReader::ReadResult LinuxProcessTableReader::readOne(
    std::int32_t pid, Entry& entry, RawProcessRecord& record)
{
    // The counters are taken before `stat`, so a run between the two reads shows at the next sample.
    RunCounters run;
    bool runRead = false;
    // The process's schedstat covers only its main thread, so another thread could run without
    // moving these counters. A new process is reused from its third sample at the earliest: the
    // first shows its thread count, the second stores record and counters, the third compares
    // them.
    if (options_.reuseUnchanged && entry.kept && entry.singleThreaded && entry.statFd >= 0) {
        runRead = readRunCounters(entry, run);
        if (runRead && entry.lastRead && run == entry.run) {
            record = *entry.lastRead;
            readResidentPages(entry, record);
            return reusedLastRead;
        }
    }
    // From here the old record is out of date, and no early return may leave it behind for the
    // next sample.
    entry.lastRead.reset();
    char buffer[4096];
    ssize_t count = -1;
    if (entry.statFd >= 0) {
        count = readAt(entry.statFd, buffer, sizeof buffer);
        if (count <= 0) {
            // The kept files belonged to a process that is gone; the pid may name a new one now.
            closeEntry(entry);
            // Those counters belonged to the old process; stored with the new one's record, they
            // could wrongly vouch for it.
            runRead = false;
        }
    }
    if (entry.statFd < 0) {
        if (!openEntry(pid, entry)) {
            return notListed;
        }
        // Charging first and checking afterwards keeps two workers from both taking the last free
        // room. With a budget of 12, totals of 5 and 10 are kept, while 15 is refunded and that
        // process stays unkept.
        const std::size_t kept = keptDescriptors_.fetch_add(descriptorsPerProcess) + descriptorsPerProcess;
        if (kept <= descriptorBudget_) {
            entry.kept = true;
        } else {
            keptDescriptors_.fetch_sub(descriptorsPerProcess);
        }
        count = readAt(entry.statFd, buffer, sizeof buffer);
    }
    bool listed = count > 0 && parseStat(std::string_view(buffer, static_cast<std::size_t>(count)), record)
        && record.pid == pid;
    if (listed) {
        // Pid and start time together identify a process. A different start means that the pid was
        // reused, so what was learned about the old owner and io access is dropped.
        if (record.startTicks != entry.startTicks) {
            entry.startTicks = record.startTicks;
            entry.ioUnreadable = false;
            entry.kernelThreadUid.reset();
        }
        // A kernel thread's owner never changes, so its folder is asked once.
        if (record.kernelThread && entry.kernelThreadUid) {
            record.effectiveUid = *entry.kernelThreadUid;
        } else {
            struct stat status {
            };
            // Asking the open folder rather than its path gives the owner of the very process
            // whose stat was read.
            listed = ::fstat(entry.dirFd, &status) == 0;
            record.effectiveUid = status.st_uid;
            if (listed && record.kernelThread) {
                entry.kernelThreadUid = status.st_uid;
            }
        }
    }
    if (listed) {
        readResidentPages(entry, record);
    }
    // The caller's vector is reused between samples, so this slot may still hold another process's
    // figures.
    record.ioRead = false;
    record.readBytes = 0;
    record.writeBytes = 0;
    if (listed && !entry.ioUnreadable) {
        if (entry.ioFd < 0) {
            entry.ioFd = ::openat(entry.dirFd, "io", O_RDONLY | O_CLOEXEC);
            // A refusal is remembered, which saves a failing open per sample for other users'
            // processes. Other errors are tried again next time.
            if (entry.ioFd < 0 && (errno == EACCES || errno == EPERM)) {
                entry.ioUnreadable = true;
            }
        }
        if (entry.ioFd >= 0) {
            count = readAt(entry.ioFd, buffer, sizeof buffer);
            record.ioRead = count > 0
                && parseIo(std::string_view(buffer, static_cast<std::size_t>(count)), record.readBytes,
                    record.writeBytes);
            // parseIo may have stored one of the two values before failing, so both are cleared.
            if (!record.ioRead) {
                record.readBytes = 0;
                record.writeBytes = 0;
            }
        }
    }
    // Closing also clears singleThreaded and lastRead, so a process outside the budget is read in
    // full each time.
    if (!entry.kept || !listed) {
        closeEntry(entry);
        return listed ? readInFull : notListed;
    }
    entry.singleThreaded = record.threadCount == 1;
    // Only a sleeper's read is kept: other states change without the process running (a stopped one is
    // continued, a zombie reaped).
    if (runRead && entry.singleThreaded && (record.state == 'S' || record.state == 'I')) {
        entry.lastRead = record;
        entry.run = run;
    }
    return readInFull;
}

// Works in two passes after all workers have finished. The first repeats reads whose parent no
// longer matches; the second notes the parent's start for newly stored records, by which time
// every record is final.
void LinuxProcessTableReader::checkParentsOfReusedReads(std::vector<RawProcessRecord>& records)
{
    // A parent that ends hands its children to another process without them running (at its exit, not
    // when it is reaped). So a reused read stands only while the parent it was read with (pid and start)
    // is listed and not a zombie; pids are ascending.
    const auto parentIndex = [this, &records](std::int32_t ppid) -> std::optional<std::size_t> {
        // Binary search relies on the order from listPids, and the index it yields is valid for
        // the records only before readTable compacts them.
        const auto found = std::lower_bound(pids_.begin(), pids_.end(), ppid);
        if (found == pids_.end() || *found != ppid) {
            return std::nullopt;
        }
        const auto index = static_cast<std::size_t>(found - pids_.begin());
        if (listed_[index] == notListed || records[index].state == 'Z' || records[index].state == 'X') {
            return std::nullopt;
        }
        return index;
    };
    // Only init and the kernel's thread starter have no parent for good; 0 is also the parent of a process
    // whose parent lies outside this pid namespace, and that one can hand it on.
    const auto parentless = [](const RawProcessRecord& record) {
        return record.ppid == 0 && (record.pid == 1 || record.kernelThread);
    };
    for (std::size_t index = 0; index < pids_.size(); ++index) {
        if (listed_[index] != reusedLastRead || parentless(records[index])) {
            continue;
        }
        const auto parent = parentIndex(records[index].ppid);
        Entry& entry = *entryOfPid_[index];
        // Comparing the start times catches a parent pid that now names a different process.
        if (!parent || records[*parent].startTicks != entry.parentStartTicks) {
            // With no stored record readOne cannot take its shortcut, so this read is a full one.
            entry.lastRead.reset();
            listed_[index] = readOne(pids_[index], entry, records[index]);
        }
    }
    for (std::size_t index = 0; index < pids_.size(); ++index) {
        Entry& entry = *entryOfPid_[index];
        if (listed_[index] != readInFull || !entry.lastRead || parentless(records[index])) {
            continue;
        }
        if (const auto parent = parentIndex(records[index].ppid)) {
            entry.parentStartTicks = records[*parent].startTicks;
        } else {
            // Without a known parent a later reuse could not be checked, so the next sample reads
            // this process in full.
            entry.lastRead.reset();
        }
    }
}

bool LinuxProcessTableReader::readTable(std::vector<RawProcessRecord>& records)
{
    if (!listPids(pids_)) {
        records.clear();
        return false;
    }
    // Entries stamped with this number survive the clean-up at the end.
    ++sampleNumber_;
    const std::size_t count = pids_.size();
    entryOfPid_.resize(count);
    for (std::size_t index = 0; index < count; ++index) {
        // Entries are created before any worker starts, because inserting into the map is not
        // thread-safe. The pointers stay good even if the map rehashes, which moves no elements.
        auto& entry = entries_[pids_[index]];
        entry.seenInSample = sampleNumber_;
        entryOfPid_[index] = &entry;
    }
    records.resize(count);
    // Zero is notListed. The elements are plain chars, so workers can write neighbouring ones
    // without a data race, unlike the packed bits of a vector<bool>.
    listed_.assign(count, 0);
    const auto readRange = [this, &records](std::size_t begin, std::size_t end) {
        for (std::size_t index = begin; index < end; ++index) {
            listed_[index] = readOne(pids_[index], *entryOfPid_[index], records[index]);
        }
    };
    // The core count may be reported as 0 when unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Half the cores, rounded up, with at most four workers: 2 cores give 1, 3 give 2, and 8 give
    // 4.
    const std::size_t workers
        = count >= options_.parallelThreshold ? std::clamp<std::size_t>((cores + 1) / 2, 1, 4) : 1;
    if (workers == 1) {
        readRange(0, count);
    } else {
        // Each worker owns a contiguous slice of the pids, their entries and their records.
        std::vector<std::jthread> threads;
        // Rounded up so that no pid is left over: 5001 pids on 4 workers give slices of 1251,
        // 1251, 1251 and 1248.
        const std::size_t slice = (count + workers - 1) / workers;
        for (std::size_t worker = 1; worker < workers; ++worker) {
            threads.emplace_back(
                readRange, std::min(count, worker * slice), std::min(count, (worker + 1) * slice));
        }
        // The calling thread takes the first slice. The threads are joined when their vector goes
        // out of scope just after this, so later steps see all results.
        readRange(0, std::min(count, slice));
    }
    checkParentsOfReusedReads(records);
    // Moves the listed records to the front in pid order: flags 1, 0, 1 keep records 0 and 2. The
    // indexes no longer match pids_ afterwards, hence the parent check before it.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (listed_[index]) {
            if (kept != index) {
                std::swap(records[kept], records[index]);
            }
            ++kept;
        }
    }
    records.resize(kept);
    for (auto item = entries_.begin(); item != entries_.end();) {
        if (item->second.seenInSample == sampleNumber_) {
            ++item;
        } else {
            // Closing before erasing returns the descriptors to the system and to the budget, as
            // an Entry has no destructor for that.
            closeEntry(item->second);
            item = entries_.erase(item);
        }
    }
    return true;
}

std::optional<std::string> LinuxProcessTableReader::executablePath(std::int32_t pid)
{
    char path[48];
    formatPidPath(path, pid, "exe");
    char target[4096];
    const ssize_t length = ::readlinkat(procFd_, path, target, sizeof target);
    // The link text has no terminating NUL, so the returned length bounds it. A process without a
    // readable executable link, such as a kernel thread, gives none.
    if (length < 1) {
        return std::nullopt;
    }
    return std::string(target, static_cast<std::size_t>(length));
}

std::optional<std::string> LinuxProcessTableReader::userName(std::uint32_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    int error;
    // ERANGE means that the user's entry did not fit, so the buffer doubles until it does.
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // An unknown uid is not an error for this call: it returns 0 and leaves found null.
    if (error != 0 || found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0') {
        return std::nullopt;
    }
    return std::string(found->pw_name);
}

std::uint64_t LinuxProcessTableReader::monotonicNanos()
{
    // The clock the kernel's process start times count on: a start time compares with it.
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL
        + static_cast<std::uint64_t>(now.tv_nsec);
}

// The file holds a running total, so power comes from the difference between two readings. Only
// the zone intel-rapl:0 is read.
std::optional<std::uint64_t> LinuxProcessTableReader::packageEnergyMicrojoules()
{
    const auto text = linux_text::readFile(root_ / "sys/class/powercap/intel-rapl:0/energy_uj");
    if (!text) {
        return std::nullopt;
    }
    std::string_view value(*text);
    // parseNumber accepts no trailing characters, so the line break has to go first.
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
    }
    std::uint64_t microjoules = 0;
    return parseNumber(value, microjoules) ? std::optional(microjoules) : std::nullopt;
}

namespace
{

// Field 22 of /proc/PID/stat below root: clock ticks from boot to the process's start.
std::optional<std::uint64_t> startTicksOf(std::int32_t pid, const std::filesystem::path& root)
{
    if (pid < 1) {
        return std::nullopt;
    }
    char leaf[48];
    formatPidPath(leaf, pid, "stat");
    const auto text = linux_text::readFile(root / "proc" / leaf);
    RawProcessRecord record;
    if (!text || !LinuxProcessTableReader::parseStat(*text, record)) {
        return std::nullopt;
    }
    return record.startTicks;
}

}

// With 100 ticks per second, 12345 start ticks lie 123.45 s after boot. The boot time has whole
// seconds only, so the result is no more exact than that.
std::optional<Instant> LinuxProcessTableReader::processStartTime(
    std::int32_t pid, const std::filesystem::path& root)
{
    const auto startTicks = startTicksOf(pid, root);
    if (!startTicks) {
        return std::nullopt;
    }
    const std::uint64_t bootSeconds = readBootTimeSeconds(root);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (bootSeconds == 0 || ticks <= 0) {
        return std::nullopt;
    }
    const auto sinceBoot
        = std::chrono::duration<double>(static_cast<double>(*startTicks) / static_cast<double>(ticks));
    return Instant(std::chrono::seconds(bootSeconds))
        + std::chrono::duration_cast<Instant::duration>(sinceBoot);
}

// Start ticks begin again at each boot, so the boot id is needed to tell processes of different
// boots apart. Neither depends on the wall clock, so setting it does not change the result.
std::optional<ProcessBootStart> LinuxProcessTableReader::processBootStart(
    std::int32_t pid, const std::filesystem::path& root)
{
    const auto startTicks = startTicksOf(pid, root);
    auto bootId = startTicks ? linux_text::readWord(root / "proc/sys/kernel/random/boot_id") : std::nullopt;
    if (!bootId) {
        return std::nullopt;
    }
    return ProcessBootStart { *startTicks, std::move(*bootId) };
}

}
