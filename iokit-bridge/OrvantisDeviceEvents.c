/* The kernel's own device reports (uevents) read from a netlink socket: only their action matters. */
#define _GNU_SOURCE
#include "OrvantisDeviceEvents.h"

#include <errno.h>
#include <linux/netlink.h>
#include <pthread.h>
#include <stdbool.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum {
    /* The kernel's reports, as against udev's rebroadcast (group 2), which needs udev running. */
    kernelReportsGroup = 1,
    longestTrustSeconds = 30,
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static bool socketTried = false;
static int reportSocket = -1;
static uint64_t count = 0;
static bool counted = false;
static int64_t countMovedAt = 0;

static int64_t secondsSinceBoot(void)
{
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (int64_t)now.tv_sec;
}

static void openReportSocket(void)
{
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return;
    struct sockaddr_nl address;
    memset(&address, 0, sizeof address);
    address.nl_family = AF_NETLINK;
    address.nl_groups = kernelReportsGroup;
    if (bind(fd, (const struct sockaddr*)&address, sizeof address) != 0) {
        close(fd);
        return;
    }
    reportSocket = fd;
}

/* "add@/devices/...", "remove@...", "move@..." change what a folder lists; "change@" and "bind@" do not. */
static bool changesListings(const char* report, size_t length)
{
    static const char* const actions[] = { "add@", "remove@", "move@" };
    for (size_t i = 0; i < sizeof actions / sizeof actions[0]; ++i) {
        size_t size = strlen(actions[i]);
        if (length >= size && memcmp(report, actions[i], size) == 0)
            return true;
    }
    return false;
}

/* True when a report that changes listings arrived, or reports were lost. */
static bool drainReports(void)
{
    bool moved = false;
    char report[8192];
    for (;;) {
        ssize_t got = recv(reportSocket, report, sizeof report, MSG_DONTWAIT);
        if (got > 0) {
            moved = moved || changesListings(report, (size_t)got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return moved;
        if (got < 0 && errno == ENOBUFS)
            moved = true;
        else
            return true;
    }
}

uint64_t orvantis_device_events_count(void)
{
    pthread_mutex_lock(&lock);
    if (!socketTried) {
        socketTried = true;
        openReportSocket();
    }
    bool moved = reportSocket < 0 || drainReports();
    int64_t now = secondsSinceBoot();
    if (moved || !counted || now - countMovedAt >= longestTrustSeconds) {
        ++count;
        counted = true;
        countMovedAt = now;
    }
    uint64_t result = count;
    pthread_mutex_unlock(&lock);
    return result;
}
