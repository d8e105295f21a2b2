/* Socket owners kept between listings. Each remembered process keeps the sockets its descriptors
   pointed at when it was last read. A listing reads a process again only when something says its
   descriptors may have changed:
   - its /proc/PID/fd folder is another inode: a process not seen before, or a new one under a reused pid
     (the kernel makes a new inode for every process);
   - its descriptor count (the size the kernel gives /proc/PID/fd) changed: it opened, received or closed
     descriptors, or exec closed some;
   - one of its sockets came into or left the table, or one in the table is no longer at its descriptor
     (one readlink each).
   A socket new in the table that no remembered process holds was made or received unseen (by a process
   that also closed a descriptor, so its count stayed, or one that exec'd) and starts a full scan, which
   reads every process. So does every tenth listing, the bound for what no check sees: a process that
   receives a socket already in the table and closes another descriptor between the same two listings.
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
#include <sys/stat.h>
#include <unistd.h>

enum { fullScanInterval = 10 };

typedef struct ProcessSockets {
    int32_t pid;
    bool listed; /* its descriptor folder could be read */
    unsigned long long identity; /* inode of /proc/PID/fd */
    long long descriptorCount;
    OrvantisHeldSockets held; /* descriptors pointing at sockets, ascending */
} ProcessSockets;

struct OrvantisSocketOwners {
    char* root;
    int procFd;
    bool incremental;
    ProcessSockets* processes; /* ascending by pid */
    size_t processCount;
    unsigned long long* previous; /* the previous listing's table, ascending inodes */
    size_t previousCount;
    bool haveListing;
    uid_t uid;
    bool readsEveryone; /* root: every process's descriptors are readable */
    unsigned listingsSinceFullScan;
    OrvantisSocketTable table;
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
    owners->readsEveryone = owners->uid == 0;
    return owners;
}

static void freeProcesses(ProcessSockets* processes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        orvantis_free_held_sockets(&processes[i].held);
    free(processes);
}

void orvantis_socket_owners_destroy(OrvantisSocketOwners* owners)
{
    if (owners == NULL)
        return;
    freeProcesses(owners->processes, owners->processCount);
    free(owners->previous);
    orvantis_free_socket_table(&owners->table);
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

/* Remembers the table's sockets for the next listing; false when out of memory. */
static bool rememberTable(OrvantisSocketOwners* owners)
{
    const OrvantisSocketTable* table = &owners->table;
    unsigned long long* inodes = malloc((table->count == 0 ? 1 : table->count) * sizeof *inodes);
    if (inodes == NULL)
        return false;
    for (size_t i = 0; i < table->count; ++i)
        inodes[i] = table->rows[i].inode;
    free(owners->previous);
    owners->previous = inodes;
    owners->previousCount = table->count;
    return true;
}

static int compareInodes(const void* left, const void* right)
{
    unsigned long long a = *(const unsigned long long*)left;
    unsigned long long b = *(const unsigned long long*)right;
    return (a > b) - (a < b);
}

static bool wasInTable(const OrvantisSocketOwners* owners, unsigned long long inode)
{
    return owners->previousCount > 0
        && bsearch(&inode, owners->previous, owners->previousCount, sizeof inode, compareInodes) != NULL;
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
        char leaf[40] = "fd/";
        orvantis_format_unsigned(leaf + 3, sizeof leaf - 3, (unsigned long long)socket->fd);
        char path[64];
        orvantis_pid_path(path, sizeof path, process->pid, leaf);
        char link[64];
        ssize_t length = readlinkat(owners->procFd, path, link, sizeof link - 1);
        if (length <= 0)
            return false;
        link[length] = '\0';
        unsigned long long inode;
        if (!orvantis_socket_inode(link, &inode) || inode != socket->inode)
            return false;
    }
    return true;
}

/* Every socket new in the table since the previous listing that a process of ours could hold is held by
   a remembered process. One that is not was made or received unseen (a process that also closed a
   descriptor, so its count stayed, or one that exec'd), and only a full scan finds its holders. Sockets
   of other users are skipped unless we may read every process: their holders are not ours to read. */
static bool newSocketsHeld(const OrvantisSocketOwners* owners)
{
    const OrvantisSocketTable* table = &owners->table;
    unsigned long long* fresh = malloc((table->count == 0 ? 1 : table->count) * sizeof *fresh);
    if (fresh == NULL)
        return false;
    size_t freshCount = 0;
    for (size_t i = 0; i < table->count; ++i) {
        const OrvantisSocketRow* row = &table->rows[i];
        if ((owners->readsEveryone || row->uid == owners->uid) && !wasInTable(owners, row->inode))
            fresh[freshCount++] = row->inode; /* ascending, as the table is */
    }
    bool* seen = calloc(freshCount == 0 ? 1 : freshCount, sizeof *seen);
    if (seen == NULL) {
        free(fresh);
        return false;
    }
    size_t unheld = freshCount;
    for (size_t p = 0; p < owners->processCount && unheld > 0; ++p) {
        const OrvantisHeldSockets* held = &owners->processes[p].held;
        for (size_t i = 0; i < held->count && unheld > 0; ++i) {
            const unsigned long long* found
                = bsearch(&held->items[i].inode, fresh, freshCount, sizeof *fresh, compareInodes);
            if (found != NULL && !seen[found - fresh]) {
                seen[found - fresh] = true;
                --unheld;
            }
        }
    }
    free(seen);
    free(fresh);
    return unheld == 0;
}

/* Makes the remembered processes those of pids, carrying over what is known of each; false when out
   of memory. */
static bool adoptPids(OrvantisSocketOwners* owners, const int32_t* pids, int32_t pidCount)
{
    int32_t* sorted = malloc((size_t)pidCount * sizeof *sorted);
    if (sorted == NULL)
        return false;
    size_t count = 0;
    for (int32_t i = 0; i < pidCount; ++i) {
        if (pids[i] >= 1)
            sorted[count++] = pids[i];
    }
    qsort(sorted, count, sizeof *sorted, comparePids);
    ProcessSockets* next = calloc(count == 0 ? 1 : count, sizeof *next);
    if (next == NULL) {
        free(sorted);
        return false;
    }
    size_t nextCount = 0;
    for (size_t i = 0; i < count; ++i) {
        if (nextCount > 0 && next[nextCount - 1].pid == sorted[i])
            continue;
        ProcessSockets* known = findProcess(owners->processes, owners->processCount, sorted[i]);
        if (known != NULL) {
            next[nextCount] = *known;
            memset(&known->held, 0, sizeof known->held);
        } else {
            next[nextCount].pid = sorted[i];
        }
        ++nextCount;
    }
    free(sorted);
    freeProcesses(owners->processes, owners->processCount);
    owners->processes = next;
    owners->processCount = nextCount;
    return true;
}

/* Reads the process's descriptors again unless nothing says they changed (or always, in a full scan). */
static void refreshProcess(OrvantisSocketOwners* owners, ProcessSockets* process, bool fullScan)
{
    if (!owners->incremental) {
        process->listed = orvantis_scan_process_sockets(owners->procFd, process->pid, &process->held);
        return;
    }
    char path[48];
    orvantis_pid_path(path, sizeof path, process->pid, "fd");
    struct stat status;
    if (fstatat(owners->procFd, path, &status, 0) != 0) {
        process->listed = false;
        process->held.count = 0;
        return;
    }
    if (!fullScan && process->listed && process->identity == (unsigned long long)status.st_ino
        && process->descriptorCount == (long long)status.st_size && unchangedSockets(owners, process))
        return;
    if (!fullScan)
        ++owners->counters.processScans;
    /* Taken before the scan: a change while scanning shows at the next listing. */
    process->identity = (unsigned long long)status.st_ino;
    process->descriptorCount = (long long)status.st_size;
    process->listed = orvantis_scan_process_sockets(owners->procFd, process->pid, &process->held);
}

int32_t orvantis_list_listening_ports_cached(OrvantisSocketOwners* owners, const int32_t* pids,
    int32_t pidCount, OrvantisListeningPort* ports, int32_t capacity)
{
    if (owners == NULL || pids == NULL || ports == NULL || pidCount < 1 || capacity < 1 || owners->procFd < 0)
        return 0;
    ++owners->counters.listings;
    orvantis_read_socket_table(&owners->table, owners->root);
    if (!adoptPids(owners, pids, pidCount)) {
        /* Out of memory: start afresh next time and answer without the cache now. */
        owners->haveListing = false;
        return orvantis_list_listening_ports_at(owners->root, pids, pidCount, ports, capacity);
    }
    bool fullScan = !owners->incremental || !owners->haveListing
        || owners->listingsSinceFullScan + 1 >= fullScanInterval;
    if (owners->table.count > 0) {
        if (!fullScan) {
            for (size_t i = 0; i < owners->processCount; ++i)
                refreshProcess(owners, &owners->processes[i], false);
            fullScan = !newSocketsHeld(owners);
        }
        if (fullScan) {
            ++owners->counters.fullScans;
            for (size_t i = 0; i < owners->processCount; ++i)
                refreshProcess(owners, &owners->processes[i], true);
        }
        owners->listingsSinceFullScan = fullScan ? 0 : owners->listingsSinceFullScan + 1;
    }
    /* An empty table reads no process; the next listing then finds every socket new. */
    owners->haveListing = owners->table.count > 0 && rememberTable(owners);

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
