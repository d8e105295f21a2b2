/* Listening TCP and bound UDP sockets of given processes. */
#ifndef ORVANTIS_SOCKETS_H
#define ORVANTIS_SOCKETS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OrvantisListeningPort {
    int32_t pid;
    uint16_t port; /* host order, never 0 */
    bool isTCP; /* TCP in LISTEN, else a UDP socket with a local port */
    bool isIPv6;
    char address[64]; /* numeric local address, always NUL-terminated */
} OrvantisListeningPort;

/* Lists the sockets of the pids in their given order, each pid's in descriptor order; returns the
   number of records written (at most capacity). */
int32_t orvantis_list_listening_ports(
    const int32_t* pids, int32_t pidCount, OrvantisListeningPort* ports, int32_t capacity);

/* The same, reading the proc tree below root ("/" for this machine). */
int32_t orvantis_list_listening_ports_at(
    const char* root, const int32_t* pids, int32_t pidCount, OrvantisListeningPort* ports, int32_t capacity);

/* Remembers between listings which descriptors of which processes point at listening sockets, so that
   a listing rereads only the descriptors of processes that are new, replaced or changed. One caller at a
   time. */
typedef struct OrvantisSocketOwners OrvantisSocketOwners;

/* Work done so far, for tests and benchmarks. */
typedef struct OrvantisSocketOwnersCounters {
    uint64_t listings;
    uint64_t fullScans; /* listings that read the descriptors of every process */
    uint64_t processScans; /* single processes read outside full scans */
} OrvantisSocketOwnersCounters;

/* For the proc tree below root ("/" for this machine); NULL when out of memory. */
OrvantisSocketOwners* orvantis_socket_owners_create(const char* root);
void orvantis_socket_owners_destroy(OrvantisSocketOwners* owners);
OrvantisSocketOwnersCounters orvantis_socket_owners_counters(const OrvantisSocketOwners* owners);

/* The records of orvantis_list_listening_ports_at with the owners' root, in the same order, with one
   bound: a process that receives from another one a socket listed at the previous listing (and, unless
   it is new, closes another descriptor in the same interval, so its descriptor count stays) may be left
   out for up to nine listings; every tenth listing reads every process. A record is never stale: an
   owner that closed or replaced a listed socket is read again at once. Without descriptor counts
   (kernels before 6.2), or below a recorded tree, every listing reads every process and the records are
   exactly those of a full read. parentPids (may be NULL: every parent unknown) gives each pid's parent,
   so that a new process whose parent holds no listening socket need not be read. */
int32_t orvantis_list_listening_ports_cached(OrvantisSocketOwners* owners, const int32_t* pids,
    const int32_t* parentPids, int32_t pidCount, OrvantisListeningPort* ports, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
