/* The kernel's listening sockets and the descriptors of a process that point at them, shared inside the
   bridge only. */
#ifndef ORVANTIS_SOCKET_TABLE_H
#define ORVANTIS_SOCKET_TABLE_H

#include "OrvantisSockets.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef struct OrvantisSocketRow {
    unsigned long long inode;
    uint32_t uid; /* of the socket's maker */
    uint16_t port;
    bool isTCP;
    bool isIPv6;
    char address[64];
} OrvantisSocketRow;

/* TCP sockets in LISTEN and UDP sockets bound to a port, sorted by inode. */
typedef struct OrvantisSocketTable {
    OrvantisSocketRow* rows;
    size_t count;
    size_t capacity;
} OrvantisSocketTable;

/* One descriptor of a process and the socket it points at. */
typedef struct OrvantisHeldSocket {
    int fd;
    unsigned long long inode;
} OrvantisHeldSocket;

typedef struct OrvantisHeldSockets {
    OrvantisHeldSocket* items;
    size_t count;
    size_t capacity;
} OrvantisHeldSockets;

/* Refills the table: from the netlink dump when root is "/" and the kernel answers it, else from the
   /proc/net files below root. An unreadable table is empty. */
void orvantis_read_socket_table(OrvantisSocketTable* table, const char* root);
void orvantis_free_socket_table(OrvantisSocketTable* table);
const OrvantisSocketRow* orvantis_find_socket_row(const OrvantisSocketTable* table, unsigned long long inode);

/* The inode of a descriptor link "socket:[INODE]". */
bool orvantis_socket_inode(const char* link, unsigned long long* inode);
/* "PID/leaf", relative to a proc folder; empty when it does not fit. */
void orvantis_pid_path(char* out, size_t size, int32_t pid, const char* leaf);

/* The descriptor numbers of one process, ascending. */
typedef struct OrvantisDescriptorNumbers {
    int* items;
    size_t count;
    size_t capacity;
} OrvantisDescriptorNumbers;

/* The descriptors of pid (below the open proc folder procFd) that point at sockets, in ascending
   descriptor order; false (and none) when its descriptor folder cannot be listed. */
bool orvantis_scan_process_sockets(int procFd, int32_t pid, OrvantisHeldSockets* held);
/* The same, also keeping in numbers every descriptor number listed. With onlyNew, held and numbers hold
   an earlier scan's result: a number listed then is taken to point where it did (a socket then stays
   held, anything else is no socket) and only numbers new since are read. What this misses needs the
   number closed and made again between the two scans. */
bool orvantis_rescan_process_sockets(
    int procFd, int32_t pid, OrvantisHeldSockets* held, OrvantisDescriptorNumbers* numbers, bool onlyNew);
void orvantis_free_descriptor_numbers(OrvantisDescriptorNumbers* numbers);
/* The same for this process, asking each descriptor number directly (far cheaper than reading links)
   until descriptorCount open ones are found; false when they are not found among the first numbers. */
bool orvantis_scan_own_sockets(OrvantisHeldSockets* held, long long descriptorCount);
void orvantis_free_held_sockets(OrvantisHeldSockets* held);

/* Appends pid's record for the row unless the records already hold one of pid with the same port,
   protocol and address text, or all capacity slots are filled. */
void orvantis_append_listening_port(OrvantisListeningPort* ports, int32_t capacity, int32_t* filled,
    int32_t pid, const OrvantisSocketRow* row);

#endif
