/* Socket owners kept between listings. Each remembered process keeps the sockets its descriptors
   pointed at when it was last read. A listing reads a process seen before again only when something
   says its descriptors may have changed:
   - its descriptor count (the size the kernel gives /proc/PID/fd) changed: it opened, received or closed
     descriptors, or exec closed some. Then only the descriptor numbers new since its last read are read
     (a socket it held is still held under a number listed then): a process with thousands of
     descriptors that come and go costs a folder listing, not thousands of links;
   - one of its sockets came into or left the table, or one in the table is no longer at its descriptor
     (one readlink each).
   A process not seen before is read unless its parent tells that it inherited no socket of the table
   (see settleNewProcess). One seen before whose /proc/PID/fd is another inode now is read at once: the
   pid was reused, or the kernel dropped and made again the inode of a process it had not pinned.
   A socket new in the table that no remembered process holds was made or received unseen (by a process
   that also closed a descriptor, so its count stayed, or one that exec'd); then the processes only
   inferred so far are read, and if that does not find it, every process (a full scan). One still held
   by none then belongs to a process not handed over yet: until every socket is held, new processes are
   read rather than inferred, so its owner is found when it comes. Every tenth
   listing is a full scan too, the bound for what no check sees: a socket already in the table that a
   process receives from another one (closing a descriptor in the same interval when it is not new, or
   under a number it closed in that interval).
   Without descriptor counts (kernels before 6.2), or below a recorded tree, every listing is a full
   scan. */
#define _GNU_SOURCE
#include "OrvantisSocketTable.h"
#include "OrvantisSockets.h"
#include "OrvantisSysfsText.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

enum { fullScanInterval = 10 };

enum Progress { unsettled, deciding, settled };

typedef struct ProcessSockets {
    int32_t pid; /* first: bsearch looks processes up by it */
    int32_t parent; /* 0 when not known */
    bool listed; /* its descriptor folder could be read */
    bool inferred; /* not read: what it holds was inferred from its parent */
    bool newNow; /* not known before this listing */
    bool heldBefore; /* held a socket of the previous listing's table before this listing */
    enum Progress progress; /* within this listing */
    int folderFd; /* /proc/PID/fd kept open (O_PATH), or -1 */
    unsigned long long identity; /* inode of /proc/PID/fd; 0 until it is known */
    long long descriptorCount;
    OrvantisHeldSockets held; /* descriptors pointing at sockets, ascending */
    OrvantisDescriptorNumbers numbers; /* every descriptor number at its last read */
    bool numbersKnown; /* numbers and held come from one read of its folder */
} ProcessSockets;

struct OrvantisSocketOwners {
    char* root;
    int procFd;
    bool incremental;
    ProcessSockets* processes; /* ascending by pid */
    size_t processCount;
    bool unheldSockets; /* a socket of the previous listing's table that we could read was held by none */
    uid_t uid; /* root reads every process's descriptors */
    unsigned listingsSinceFullScan;
    pid_t self; /* this process, read last: the folders kept open change its own count */
    size_t keptFolders;
    size_t folderBudget; /* an eighth of the descriptor limit */
    OrvantisSocketTable table;
    OrvantisSocketTable previousTable; /* empty before the first listing and after a failed one */
    OrvantisSocketOwnersCounters counters;
};

OrvantisSocketOwners* orvantis_socket_owners_create(const char* root)
{
    if (root == NULL)
        return NULL;
    OrvantisSocketOwners* owners = calloc(1, sizeof *owners);
    if (owners == NULL)
        return NULL;
    owners->root = strdup(root);
    if (owners->root == NULL) {
        free(owners);
        return NULL;
    }
    char procFolder[PATH_MAX];
    owners->procFd = orvantis_join_path(procFolder, sizeof procFolder, root, "proc") < 0
        ? -1
        : open(procFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    /* procFd itself is open, so a kernel that counts descriptors reports at least one. */
    struct stat status;
    owners->incremental = owners->procFd >= 0 && strcmp(root, "/") == 0
        && fstatat(owners->procFd, "self/fd", &status, 0) == 0 && status.st_size > 0;
    owners->uid = geteuid();
    struct rlimit limit;
    if (owners->incremental && getrlimit(RLIMIT_NOFILE, &limit) == 0)
        owners->folderBudget = limit.rlim_cur == RLIM_INFINITY ? 65536 : (size_t)(limit.rlim_cur / 8);
    return owners;
}

static void forgetFolder(OrvantisSocketOwners* owners, ProcessSockets* process)
{
    if (process->folderFd >= 0) {
        close(process->folderFd);
        process->folderFd = -1;
        --owners->keptFolders;
    }
}

static void freeProcesses(OrvantisSocketOwners* owners, ProcessSockets* processes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        forgetFolder(owners, &processes[i]);
        orvantis_free_held_sockets(&processes[i].held);
        orvantis_free_descriptor_numbers(&processes[i].numbers);
    }
    free(processes);
}

void orvantis_socket_owners_destroy(OrvantisSocketOwners* owners)
{
    if (owners == NULL)
        return;
    freeProcesses(owners, owners->processes, owners->processCount);
    orvantis_free_socket_table(&owners->table);
    orvantis_free_socket_table(&owners->previousTable);
    if (owners->procFd >= 0)
        close(owners->procFd);
    free(owners->root);
    free(owners);
}

OrvantisSocketOwnersCounters orvantis_socket_owners_counters(const OrvantisSocketOwners* owners)
{
    OrvantisSocketOwnersCounters none = { 0, 0, 0 };
    return owners == NULL ? none : owners->counters;
}

static int comparePids(const void* left, const void* right)
{
    int32_t a = *(const int32_t*)left;
    int32_t b = *(const int32_t*)right;
    return (a > b) - (a < b);
}

static ProcessSockets* findProcess(ProcessSockets* processes, size_t count, int32_t pid)
{
    /* ProcessSockets starts with its pid. */
    return count == 0 ? NULL : bsearch(&pid, processes, count, sizeof *processes, comparePids);
}

static bool wasInTable(const OrvantisSocketOwners* owners, unsigned long long inode)
{
    return orvantis_find_socket_row(&owners->previousTable, inode) != NULL;
}

/* Nothing seen of the process since its last scan says it changed: each remembered socket is in the
   table now exactly when it was at the previous listing, and each one in the table is still at its
   descriptor (one readlink each). */
static bool unchangedSockets(const OrvantisSocketOwners* owners, const ProcessSockets* process)
{
    for (size_t i = 0; i < process->held.count; ++i) {
        const OrvantisHeldSocket* socket = &process->held.items[i];
        bool inTable = orvantis_find_socket_row(&owners->table, socket->inode) != NULL;
        if (inTable != wasInTable(owners, socket->inode))
            return false;
        if (!inTable)
            continue;
        char number[24];
        orvantis_format_unsigned(number, sizeof number, (unsigned long long)socket->fd);
        char path[64] = "";
        if (process->folderFd < 0) {
            char leaf[32] = "fd/";
            orvantis_copy_text(leaf + 3, sizeof leaf - 3, number);
            orvantis_pid_path(path, sizeof path, process->pid, leaf);
        }
        char link[64];
        ssize_t length = process->folderFd >= 0 ? readlinkat(process->folderFd, number, link, sizeof link - 1)
                                                : readlinkat(owners->procFd, path, link, sizeof link - 1);
        if (length <= 0)
            return false;
        link[length] = '\0';
        unsigned long long inode;
        if (!orvantis_socket_inode(link, &inode) || inode != socket->inode)
            return false;
    }
    return true;
}

/* Every socket of the table (only those new since the previous listing, when asked) that a process of
   ours could hold is held by a remembered process. A new one that is not was made or received unseen (a
   process that also closed a descriptor, so its count stayed, or one that exec'd), and only a full scan
   finds its holders. Sockets of other users are skipped unless we may read every process: their holders
   are not ours to read. */
static bool socketsHeld(const OrvantisSocketOwners* owners, bool onlyNew)
{
    const OrvantisSocketTable* table = &owners->table;
    bool* held = calloc(table->count == 0 ? 1 : table->count, sizeof *held);
    if (held == NULL)
        return false;
    for (size_t p = 0; p < owners->processCount; ++p) {
        const OrvantisHeldSockets* sockets = &owners->processes[p].held;
        for (size_t i = 0; i < sockets->count; ++i) {
            const OrvantisSocketRow* row = orvantis_find_socket_row(table, sockets->items[i].inode);
            if (row != NULL)
                held[row - table->rows] = true;
        }
    }
    bool all = true;
    for (size_t i = 0; i < table->count && all; ++i) {
        const OrvantisSocketRow* row = &table->rows[i];
        bool ours = owners->uid == 0 || row->uid == owners->uid;
        all = held[i] || !ours || (onlyNew && wasInTable(owners, row->inode));
    }
    free(held);
    return all;
}

typedef struct PidPair {
    int32_t pid;
    int32_t parent;
} PidPair;

/* Makes the remembered processes those of pids, carrying over what is known of each; false when out
   of memory. */
static bool adoptPids(
    OrvantisSocketOwners* owners, const int32_t* pids, const int32_t* parents, int32_t pidCount)
{
    PidPair* sorted = malloc((size_t)pidCount * sizeof *sorted);
    if (sorted == NULL)
        return false;
    size_t count = 0;
    for (int32_t i = 0; i < pidCount; ++i) {
        if (pids[i] >= 1) {
            sorted[count].pid = pids[i];
            sorted[count].parent = parents != NULL ? parents[i] : 0;
            ++count;
        }
    }
    qsort(sorted, count, sizeof *sorted, comparePids); /* PidPair starts with its pid */
    ProcessSockets* next = calloc(count == 0 ? 1 : count, sizeof *next);
    if (next == NULL) {
        free(sorted);
        return false;
    }
    size_t nextCount = 0;
    for (size_t i = 0; i < count; ++i) {
        if (nextCount > 0 && next[nextCount - 1].pid == sorted[i].pid)
            continue;
        ProcessSockets* known = findProcess(owners->processes, owners->processCount, sorted[i].pid);
        if (known != NULL) {
            next[nextCount] = *known;
            memset(&known->held, 0, sizeof known->held);
            memset(&known->numbers, 0, sizeof known->numbers);
            known->folderFd = -1;
        } else {
            next[nextCount].pid = sorted[i].pid;
            next[nextCount].folderFd = -1;
        }
        next[nextCount].parent = sorted[i].parent;
        next[nextCount].progress = unsettled;
        next[nextCount].newNow = false;
        next[nextCount].heldBefore = false;
        ++nextCount;
    }
    free(sorted);
    freeProcesses(owners, owners->processes, owners->processCount);
    owners->processes = next;
    owners->processCount = nextCount;
    return true;
}

/* Status of the process's /proc/PID/fd (its size is the descriptor count), through the folder kept
   open for it while the budget allows: no path to look up then, and a kept folder belongs to its
   process, so once that process is gone it fails and the pid is looked up afresh. */
static bool statDescriptors(OrvantisSocketOwners* owners, ProcessSockets* process, struct stat* status)
{
    if (process->folderFd >= 0) {
        if (fstat(process->folderFd, status) == 0)
            return true;
        forgetFolder(owners, process);
    }
    char path[48];
    orvantis_pid_path(path, sizeof path, process->pid, "fd");
    if (owners->keptFolders >= owners->folderBudget)
        return fstatat(owners->procFd, path, status, 0) == 0;
    int fd = openat(owners->procFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (fstat(fd, status) != 0) {
        close(fd);
        return false;
    }
    process->folderFd = fd;
    ++owners->keptFolders;
    return true;
}

/* Its descriptor folder cannot be looked at: the process has ended. */
static void forgetGoneProcess(ProcessSockets* process)
{
    process->identity = 0;
    process->listed = false;
    process->inferred = false;
    process->held.count = 0;
    process->numbersKnown = false;
}

/* Reads the process's descriptors: all of them, or with onlyNew those whose numbers are new since the
   last read of its folder. */
static void readDescriptors(OrvantisSocketOwners* owners, ProcessSockets* process, bool onlyNew)
{
    process->inferred = false;
    process->progress = settled;
    /* A process without descriptors has no folder entries to read. */
    if (owners->incremental && process->descriptorCount == 0) {
        process->listed = true;
        process->held.count = 0;
        process->numbers.count = 0;
        process->numbersKnown = true;
        return;
    }
    if (owners->incremental && process->pid == owners->self
        && orvantis_scan_own_sockets(&process->held, process->descriptorCount)) {
        process->listed = true;
        process->numbersKnown = false;
        return;
    }
    process->listed = orvantis_rescan_process_sockets(
        owners->procFd, process->pid, &process->held, &process->numbers, onlyNew && process->numbersKnown);
    process->numbersKnown = process->listed;
}

static void readProcess(OrvantisSocketOwners* owners, ProcessSockets* process)
{
    readDescriptors(owners, process, false);
}

static bool holdsListedSocket(const OrvantisSocketOwners* owners, const ProcessSockets* process)
{
    for (size_t i = 0; i < process->held.count; ++i) {
        if (orvantis_find_socket_row(&owners->table, process->held.items[i].inode) != NULL)
            return true;
    }
    return false;
}

/* First pass: a process seen before under the same identity is read again only when something says
   its descriptors changed; a new one waits for its parent. */
static void checkKnownProcess(OrvantisSocketOwners* owners, ProcessSockets* process)
{
    struct stat status;
    if (!statDescriptors(owners, process, &status)) {
        forgetGoneProcess(process);
        process->progress = settled;
        return;
    }
    /* Known also when its descriptors could not be listed (another user's process): it is not tried
       again until its count changes or the next full scan. */
    bool remembered = process->identity != 0;
    bool known = process->identity == (unsigned long long)status.st_ino;
    /* This process's own count moves with every file the samplers keep open, and its sockets are its
       own doing: a listener it makes is a new socket, which the unheld-socket rule finds. */
    bool sameCount = process->descriptorCount == (long long)status.st_size || process->pid == owners->self;
    /* Taken before any read: a change while reading shows at the next listing. */
    process->identity = (unsigned long long)status.st_ino;
    process->descriptorCount = (long long)status.st_size;
    if (!known) {
        process->listed = false;
        process->newNow = true;
        process->held.count = 0;
        process->numbersKnown = false;
        if (remembered) {
            /* Another inode under a remembered pid: a reused pid, or the same process after the kernel
               made its folder's inode again. Its parent cannot tell which, so it is read. */
            ++owners->counters.processScans;
            readProcess(owners, process);
        }
        return; /* otherwise unsettled: decided by its parent */
    }
    for (size_t i = 0; i < process->held.count && !process->heldBefore; ++i)
        process->heldBefore = wasInTable(owners, process->held.items[i].inode);
    /* Its sockets still where they were: only a changed count can hide a new one, under a new number. */
    bool socketsStay = unchangedSockets(owners, process);
    if (!sameCount || !socketsStay) {
        ++owners->counters.processScans;
        readDescriptors(owners, process, socketsStay);
        return;
    }
    process->progress = settled;
}

/* A new process holds a socket already in the table only by inheriting it at fork (or by receiving
   one, which the tenth-listing scan bounds). It inherited nothing when its parent is a remembered
   process that holds no socket of the table and held none at the previous listing, or a new one that
   was inferred so itself. Children of pid 1 and of unknown parents may be orphans whose first parent
   held sockets, and children of a new process that was read may have inherited a socket their parent
   closed since, so those are read. */
static void settleNewProcess(OrvantisSocketOwners* owners, ProcessSockets* process, int depth)
{
    if (process->progress == settled)
        return;
    process->progress = deciding;
    ProcessSockets* parent
        = process->parent > 1 ? findProcess(owners->processes, owners->processCount, process->parent) : NULL;
    if (parent != NULL && parent->progress == unsettled && depth < 64)
        settleNewProcess(owners, parent, depth + 1);
    bool inherits = process->pid == owners->self || owners->unheldSockets || parent == NULL
        || parent->progress != settled
        || !parent->listed || parent->heldBefore || (parent->newNow && !parent->inferred)
        || holdsListedSocket(owners, parent);
    if (inherits) {
        ++owners->counters.processScans;
        readProcess(owners, process);
        return;
    }
    process->listed = true;
    process->inferred = true;
    process->held.count = 0;
    process->numbersKnown = false;
    process->progress = settled;
}

/* Visits every process, this one last: the folders kept open for the others change its own count. */
static void forEachSelfLast(
    OrvantisSocketOwners* owners, void (*visit)(OrvantisSocketOwners*, ProcessSockets*))
{
    ProcessSockets* self = findProcess(owners->processes, owners->processCount, owners->self);
    for (size_t i = 0; i < owners->processCount; ++i) {
        if (&owners->processes[i] != self)
            visit(owners, &owners->processes[i]);
    }
    if (self != NULL)
        visit(owners, self);
}

static void readAgain(OrvantisSocketOwners* owners, ProcessSockets* process)
{
    if (owners->incremental) {
        struct stat status;
        if (!statDescriptors(owners, process, &status)) {
            forgetGoneProcess(process);
            return;
        }
        process->identity = (unsigned long long)status.st_ino;
        process->descriptorCount = (long long)status.st_size;
    }
    readProcess(owners, process);
}

static void fullScan(OrvantisSocketOwners* owners)
{
    ++owners->counters.fullScans;
    forEachSelfLast(owners, readAgain);
}

static void incrementalScan(OrvantisSocketOwners* owners)
{
    forEachSelfLast(owners, checkKnownProcess);
    for (size_t i = 0; i < owners->processCount; ++i)
        settleNewProcess(owners, &owners->processes[i], 0);
    if (socketsHeld(owners, true))
        return;
    /* Someone made or received a socket unseen: first read the processes only inferred so far. */
    for (size_t i = 0; i < owners->processCount; ++i) {
        if (owners->processes[i].inferred) {
            ++owners->counters.processScans;
            readProcess(owners, &owners->processes[i]);
        }
    }
    if (!socketsHeld(owners, true))
        fullScan(owners);
}

int32_t orvantis_list_listening_ports_cached(OrvantisSocketOwners* owners, const int32_t* pids,
    const int32_t* parentPids, int32_t pidCount, OrvantisListeningPort* ports, int32_t capacity)
{
    if (owners == NULL || pids == NULL || ports == NULL || pidCount < 1 || capacity < 1 || owners->procFd < 0)
        return 0;
    ++owners->counters.listings;
    owners->self = getpid();
    /* The last listing's table becomes the previous one; the rows of the one before hold the new one. */
    OrvantisSocketTable older = owners->previousTable;
    owners->previousTable = owners->table;
    owners->table = older;
    orvantis_read_socket_table(&owners->table, owners->root);
    if (!adoptPids(owners, pids, parentPids, pidCount)) {
        /* Out of memory: start afresh next time and answer without the cache now. */
        owners->table.count = 0;
        return orvantis_list_listening_ports_at(owners->root, pids, pidCount, ports, capacity);
    }
    if (owners->table.count > 0) {
        if (!owners->incremental || owners->previousTable.count == 0
            || owners->listingsSinceFullScan + 1 >= fullScanInterval) {
            fullScan(owners);
            owners->listingsSinceFullScan = 0;
        } else {
            uint64_t before = owners->counters.fullScans;
            incrementalScan(owners);
            owners->listingsSinceFullScan
                = owners->counters.fullScans != before ? 0 : owners->listingsSinceFullScan + 1;
        }
    }
    /* An empty table reads no process; the next listing then finds every socket new. */
    owners->unheldSockets = owners->incremental && owners->table.count > 0 && !socketsHeld(owners, false);

    int32_t filled = 0;
    for (int32_t i = 0; i < pidCount && filled < capacity; ++i) {
        const ProcessSockets* process
            = pids[i] < 1 ? NULL : findProcess(owners->processes, owners->processCount, pids[i]);
        if (process == NULL || !process->listed)
            continue;
        for (size_t j = 0; j < process->held.count; ++j) {
            const OrvantisSocketRow* row
                = orvantis_find_socket_row(&owners->table, process->held.items[j].inode);
            if (row != NULL)
                orvantis_append_listening_port(ports, capacity, &filled, process->pid, row);
        }
    }
    return filled;
}
