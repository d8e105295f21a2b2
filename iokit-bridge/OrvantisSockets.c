/* Listening sockets per process, read afresh on every call. */
#define _GNU_SOURCE
#include "OrvantisSockets.h"
#include "OrvantisSocketTable.h"
#include "OrvantisSysfsText.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

/* The socket table is loaded once, then each pid's held inodes are looked up in it, so the records
   follow the order of pids. Null arguments, counts below 1 or a proc folder that cannot be opened
   give 0. */
int32_t orvantis_list_listening_ports_at(
    const char* root, const int32_t* pids, int32_t pidCount, OrvantisListeningPort* ports, int32_t capacity)
{
    if (root == NULL || pids == NULL || ports == NULL || pidCount < 1 || capacity < 1)
        return 0;
    char procFolder[PATH_MAX];
    if (orvantis_join_path(procFolder, sizeof procFolder, root, "proc") < 0)
        return 0;
    int procFd = open(procFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return 0;
    OrvantisSocketTable table = { NULL, 0, 0 };
    orvantis_read_socket_table(&table, root);

    OrvantisHeldSockets held = { NULL, 0, 0 };
    int32_t filled = 0;
    /* The loop ends early once ports is full, and never starts with an empty table, where no inode
       could match. held is reused from pid to pid and freed once after the loop. */
    for (int32_t i = 0; i < pidCount && filled < capacity && table.count > 0; ++i) {
        if (pids[i] < 1 || !orvantis_scan_process_sockets(procFd, pids[i], &held))
            continue;
        for (size_t j = 0; j < held.count; ++j) {
            /* A held inode without a row in the table is passed over. */
            const OrvantisSocketRow* row = orvantis_find_socket_row(&table, held.items[j].inode);
            if (row != NULL)
                orvantis_append_listening_port(ports, capacity, &filled, pids[i], row);
        }
    }
    orvantis_free_held_sockets(&held);
    orvantis_free_socket_table(&table);
    close(procFd);
    return filled;
}

int32_t orvantis_list_listening_ports(
    const int32_t* pids, int32_t pidCount, OrvantisListeningPort* ports, int32_t capacity)
{
    return orvantis_list_listening_ports_at("/", pids, pidCount, ports, capacity);
}
