/* The kernel's listening sockets and the descriptors that point at them. The socket tables
   (/proc/net/{tcp,tcp6,udp,udp6}) give each socket's inode, state and local address; a process owns the
   sockets whose inodes its descriptors (/proc/PID/fd) point at. On the live system the same table comes
   from the socket-diagnostics netlink dump when it answers: reading /proc/net/tcp walks the whole
   connection hash, which costs milliseconds on a big machine, while a dump asked for listeners only
   does not. */
#define _GNU_SOURCE
#include "OrvantisSocketTable.h"
#include "OrvantisSysfsText.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

/* The LISTEN state serves in two forms: as the number that the st column of the text files shows
   in hex (0A), and as a bit position in the state mask of the netlink request. */
enum { tcpListenState = 0x0A };

/* Whole file into a fresh NUL-terminated buffer; NULL when unreadable. */
static char* readWholeFile(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    size_t capacity = 16384;
    size_t used = 0;
    char* buffer = malloc(capacity);
    while (buffer != NULL) {
        /* One byte is always kept back for the closing NUL. With a capacity of 16384 the buffer
           doubles once 16383 bytes are in, so the read below never gets a length of 0, which would
           look like the end of the file. */
        if (used + 1 >= capacity) {
            char* grown = realloc(buffer, capacity * 2);
            if (grown == NULL) {
                free(buffer);
                buffer = NULL;
                break;
            }
            buffer = grown;
            capacity *= 2;
        }
        ssize_t got = read(fd, buffer + used, capacity - 1 - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            free(buffer);
            buffer = NULL;
            break;
        }
        if (got == 0) {
            buffer[used] = '\0';
            break;
        }
        used += (size_t)got;
    }
    close(fd);
    return buffer;
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static bool parseHex(const char* text, size_t length, unsigned long long* value)
{
    /* Sixteen hex digits fill 64 bits exactly, so longer text is refused before the shift could
       drop high digits. The value is written only on success. */
    if (length == 0 || length > 16)
        return false;
    unsigned long long result = 0;
    for (size_t i = 0; i < length; ++i) {
        int digit = hexDigit(text[i]);
        if (digit < 0)
            return false;
        result = result << 4 | (unsigned)digit;
    }
    *value = result;
    return true;
}

static bool parseDecimal(const char* text, size_t length, unsigned long long* value)
{
    /* Nineteen digits are at most 9999999999999999999, which still fits in 64 unsigned bits, so
       the loop needs no overflow check. Signs and blanks are refused like any other non-digit. */
    if (length == 0 || length > 19)
        return false;
    unsigned long long result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (unsigned)(text[i] - '0');
    }
    *value = result;
    return true;
}

/* "ADDR:PORT": the address is the kernel's 32-bit words printed in host order, the port a plain number. */
static bool parseLocalAddress(const char* text, size_t length, bool isIPv6, OrvantisSocketRow* row)
{
    const char* colon = memchr(text, ':', length);
    if (colon == NULL)
        return false;
    size_t addressLength = (size_t)(colon - text);
    unsigned long long port;
    if (!parseHex(colon + 1, length - addressLength - 1, &port) || port > 0xFFFF)
        return false;
    unsigned char bytes[16];
    size_t words = isIPv6 ? 4 : 1;
    /* Each 32-bit word is printed as exactly 8 hex digits, so an IPv4 address has 8 and an IPv6
       one 32. The check keeps the loop below inside the address text. */
    if (addressLength != words * 8)
        return false;
    for (size_t i = 0; i < words; ++i) {
        unsigned long long word;
        if (!parseHex(text + i * 8, 8, &word))
            return false;
        /* Copying the word in host byte order undoes the way the kernel printed it, and leaves the
           bytes in the network order inet_ntop expects on either endianness. */
        uint32_t native = (uint32_t)word;
        memcpy(bytes + i * 4, &native, 4);
    }
    row->port = (uint16_t)port;
    row->isIPv6 = isIPv6;
    if (inet_ntop(isIPv6 ? AF_INET6 : AF_INET, bytes, row->address, sizeof row->address) == NULL)
        row->address[0] = '\0';
    if (row->address[0] == '\0')
        strcpy(row->address, isIPv6 ? "::" : "0.0.0.0");
    return true;
}

/* Room for one more element in a growing array; false when out of memory. */
static bool roomForOneMore(void** items, size_t count, size_t* capacity, size_t elementSize, size_t first)
{
    if (count < *capacity)
        return true;
    size_t grownCapacity = *capacity == 0 ? first : *capacity * 2;
    void* grown = realloc(*items, grownCapacity * elementSize);
    if (grown == NULL)
        return false;
    *items = grown;
    *capacity = grownCapacity;
    return true;
}

static bool appendRow(OrvantisSocketTable* table, const OrvantisSocketRow* row)
{
    if (!roomForOneMore((void**)&table->rows, table->count, &table->capacity, sizeof *row, 256))
        return false;
    table->rows[table->count++] = *row;
    return true;
}

/* Keeps the TCP sockets in LISTEN and the UDP sockets bound to a port. */
static void readSocketFile(
    OrvantisSocketTable* table, const char* root, const char* relative, bool isTCP, bool isIPv6)
{
    char path[PATH_MAX];
    if (orvantis_join_path(path, sizeof path, root, relative) < 0)
        return;
    char* contents = readWholeFile(path);
    if (contents == NULL)
        return;
    char* line = strchr(contents, '\n'); /* the first line is the heading */
    while (line != NULL && *line != '\0') {
        /* Here line stands on the newline that ended the line before, so this steps to the start
           of the next one. After the last newline the rest is empty, no field is found, and the
           NULL in end finishes the loop. */
        ++line;
        char* end = strchr(line, '\n');
        size_t lineLength = end != NULL ? (size_t)(end - line) : strlen(line);
        const char* fields[10];
        size_t lengths[10];
        size_t fieldCount = 0;
        size_t i = 0;
        while (i < lineLength && fieldCount < 10) {
            while (i < lineLength && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i >= lineLength)
                break;
            size_t start = i;
            while (i < lineLength && line[i] != ' ' && line[i] != '\t')
                ++i;
            fields[fieldCount] = line + start;
            lengths[fieldCount] = i - start;
            ++fieldCount;
        }
        /* Must come before the checks below, since their continue statements rely on line having
           moved on already. */
        line = end;
        if (fieldCount < 10)
            continue;
        OrvantisSocketRow row;
        memset(&row, 0, sizeof row);
        row.isTCP = isTCP;
        unsigned long long state;
        unsigned long long inode;
        /* Inode 0 marks a socket that no descriptor refers to any more, such as a TCP connection
           in TIME_WAIT, so no process could be matched to it. */
        if (!parseHex(fields[3], lengths[3], &state) || !parseDecimal(fields[9], lengths[9], &inode)
            || inode == 0 || !parseLocalAddress(fields[1], lengths[1], isIPv6, &row))
            continue;
        /* The state is tested for TCP only, as UDP has no LISTEN state. A UDP socket counts as
           soon as it has a local port, connected or not. */
        if ((isTCP && state != tcpListenState) || row.port == 0)
            continue;
        row.inode = inode;
        unsigned long long uid;
        /* A uid that does not parse becomes UINT32_MAX and the row is kept, because matching a
           socket to its process needs only the inode. */
        row.uid = parseDecimal(fields[7], lengths[7], &uid) && uid <= UINT32_MAX ? (uint32_t)uid : UINT32_MAX;
        if (!appendRow(table, &row))
            break;
    }
    free(contents);
}

/* One dump of a family and protocol; false when the kernel does not answer it completely. */
static bool dumpDiagnostics(OrvantisSocketTable* table, int family, int protocol, uint32_t states)
{
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    /* Without this limit a kernel that sends no reply would block recv for good. After one second
       recv fails and the dump counts as unanswered. */
    struct timeval timeout = { 1, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    struct {
        struct nlmsghdr header;
        struct inet_diag_req_v2 request;
    } message;
    memset(&message, 0, sizeof message);
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = (uint8_t)family;
    message.request.sdiag_protocol = (uint8_t)protocol;
    /* One bit for each state: for listeners the mask is 1 << 10 = 0x400, so the kernel leaves out
       established connections itself. */
    message.request.idiag_states = states;
    struct sockaddr_nl kernel;
    memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &message, sizeof message, 0, (struct sockaddr*)&kernel, sizeof kernel)
        != (ssize_t)sizeof message) {
        close(fd);
        return false;
    }
    bool isTCP = protocol == IPPROTO_TCP;
    bool isIPv6 = family == AF_INET6;
    /* An array of long gives the buffer the alignment that struct nlmsghdr needs; a char array
       would not promise it. */
    long buffer[8192];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        /* One recv can carry several messages. NLMSG_NEXT also lowers got by the length it steps
           over, so NLMSG_OK always checks against the bytes that are left. */
        for (struct nlmsghdr* header = (struct nlmsghdr*)buffer; NLMSG_OK(header, (size_t)got);
             header = NLMSG_NEXT(header, got)) {
            /* The closing message is the only proof that the dump is whole, so it is the only way
               to return true. It is tested before the length, because it is shorter than a socket
               record. */
            if (header->nlmsg_type == NLMSG_DONE) {
                close(fd);
                return true;
            }
            if (header->nlmsg_type == NLMSG_ERROR
                || header->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg)))
                goto failed;
            const struct inet_diag_msg* socketInfo = NLMSG_DATA(header);
            OrvantisSocketRow row;
            memset(&row, 0, sizeof row);
            row.inode = socketInfo->idiag_inode;
            row.uid = socketInfo->idiag_uid;
            /* The port and the address arrive in network byte order: the port has to be swapped,
               while inet_ntop takes the address as it is. */
            row.port = ntohs(socketInfo->id.idiag_sport);
            row.isTCP = isTCP;
            row.isIPv6 = isIPv6;
            if (row.inode == 0 || row.port == 0)
                continue;
            if (inet_ntop(family, socketInfo->id.idiag_src, row.address, sizeof row.address) == NULL
                || row.address[0] == '\0')
                strcpy(row.address, isIPv6 ? "::" : "0.0.0.0");
            if (!appendRow(table, &row))
                goto failed;
        }
    }
/* Also reached by falling out of the loop, when recv fails, times out or returns nothing before
   the closing message. */
failed:
    close(fd);
    return false;
}

static bool readDiagnostics(OrvantisSocketTable* table)
{
    /* The dumps stop at the first that fails, so a kernel that answers for TCP but not for UDP
       yields false, and the caller then reads all four files instead of mixing the two sources. */
    const uint32_t listening = 1U << tcpListenState;
    const uint32_t anyState = 0xFFFFFFFFU;
    return dumpDiagnostics(table, AF_INET, IPPROTO_TCP, listening)
        && dumpDiagnostics(table, AF_INET6, IPPROTO_TCP, listening)
        && dumpDiagnostics(table, AF_INET, IPPROTO_UDP, anyState)
        && dumpDiagnostics(table, AF_INET6, IPPROTO_UDP, anyState);
}

static int compareRows(const void* left, const void* right)
{
    /* Compares instead of subtracting, since the difference of two 64-bit inodes would not fit the
       int result. */
    unsigned long long a = ((const OrvantisSocketRow*)left)->inode;
    unsigned long long b = ((const OrvantisSocketRow*)right)->inode;
    return (a > b) - (a < b);
}

void orvantis_read_socket_table(OrvantisSocketTable* table, const char* root)
{
    /* Only the count is reset, so a refill reuses the allocated rows. The table must therefore be
       zeroed before its first use, and row pointers from an earlier lookup do not survive a
       refill. */
    table->count = 0;
    /* Netlink describes the running kernel, so any other root has to be read from its files. The
       count is cleared again below because a failed dump may have left rows behind. */
    if (strcmp(root, "/") != 0 || !readDiagnostics(table)) {
        table->count = 0;
        readSocketFile(table, root, "proc/net/tcp", true, false);
        readSocketFile(table, root, "proc/net/tcp6", true, true);
        readSocketFile(table, root, "proc/net/udp", false, false);
        readSocketFile(table, root, "proc/net/udp6", false, true);
    }
    /* The lookup by inode is a binary search and depends on this order. */
    if (table->count > 1)
        qsort(table->rows, table->count, sizeof(OrvantisSocketRow), compareRows);
}

void orvantis_free_socket_table(OrvantisSocketTable* table)
{
    free(table->rows);
    table->rows = NULL;
    table->count = 0;
    table->capacity = 0;
}

const OrvantisSocketRow* orvantis_find_socket_row(const OrvantisSocketTable* table, unsigned long long inode)
{
    /* Only the inode of the key is set, as compareRows reads nothing else. The result points into
       the table's own rows and must not be freed. */
    OrvantisSocketRow key;
    key.inode = inode;
    return table->count == 0 ? NULL : bsearch(&key, table->rows, table->count, sizeof key, compareRows);
}

bool orvantis_socket_inode(const char* link, unsigned long long* inode)
{
    static const char prefix[] = "socket:[";
    size_t length = strlen(link);
    /* sizeof prefix is 9 with its NUL, so the shortest link accepted has 10 characters,
       "socket:[5]". For "socket:[12345]", 14 long, the digits start at offset 8 and there are 14 -
       9 = 5 of them. */
    if (length < sizeof prefix + 1 || strncmp(link, prefix, sizeof prefix - 1) != 0
        || link[length - 1] != ']')
        return false;
    return parseDecimal(link + sizeof prefix - 1, length - sizeof prefix, inode);
}

void orvantis_pid_path(char* out, size_t size, int32_t pid, const char* leaf)
{
    char pidText[24];
    orvantis_format_unsigned(pidText, sizeof pidText, (unsigned long long)pid);
    if (orvantis_join_path(out, size, pidText, leaf) < 0 && size > 0)
        out[0] = '\0';
}

static int compareHeld(const void* left, const void* right)
{
    int a = ((const OrvantisHeldSocket*)left)->fd;
    int b = ((const OrvantisHeldSocket*)right)->fd;
    return (a > b) - (a < b);
}

static bool appendHeld(OrvantisHeldSockets* held, int fd, unsigned long long inode)
{
    if (!roomForOneMore((void**)&held->items, held->count, &held->capacity, sizeof *held->items, 8))
        return false;
    held->items[held->count].fd = fd;
    held->items[held->count].inode = inode;
    ++held->count;
    return true;
}

static int compareNumbers(const void* left, const void* right)
{
    int a = *(const int*)left;
    int b = *(const int*)right;
    return (a > b) - (a < b);
}

static bool appendNumber(OrvantisDescriptorNumbers* numbers, int number)
{
    if (!roomForOneMore((void**)&numbers->items, numbers->count, &numbers->capacity, sizeof *numbers->items, 16))
        return false;
    numbers->items[numbers->count++] = number;
    return true;
}

bool orvantis_scan_process_sockets(int procFd, int32_t pid, OrvantisHeldSockets* held)
{
    return orvantis_rescan_process_sockets(procFd, pid, held, NULL, false);
}

bool orvantis_rescan_process_sockets(
    int procFd, int32_t pid, OrvantisHeldSockets* held, OrvantisDescriptorNumbers* numbers, bool onlyNew)
{
    /* The earlier result is kept aside and the new one built in place. */
    OrvantisHeldSockets before = { NULL, 0, 0 };
    OrvantisDescriptorNumbers listedBefore = { NULL, 0, 0 };
    if (numbers != NULL && onlyNew) {
        before = *held;
        listedBefore = *numbers;
        held->items = NULL;
        held->capacity = 0;
        numbers->items = NULL;
        numbers->capacity = 0;
    }
    held->count = 0;
    if (numbers != NULL)
        numbers->count = 0;
    char path[48];
    orvantis_pid_path(path, sizeof path, pid, "fd");
    int fd = openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    /* Once fdopendir succeeds the stream owns fd and closedir closes it. Only when it fails does
       fd have to be closed here. */
    DIR* dir = fd < 0 ? NULL : fdopendir(fd);
    if (dir == NULL) {
        if (fd >= 0)
            close(fd);
        orvantis_free_held_sockets(&before);
        orvantis_free_descriptor_numbers(&listedBefore);
        return false; /* gone, or not ours to read */
    }
    bool complete = true;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        long long number;
        /* The first test drops "." and "..", which the folder lists as well. */
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9'
            || !orvantis_parse_integer(entry->d_name, &number) || number > INT_MAX)
            continue;
        int descriptor = (int)number;
        /* Every number is recorded, socket or not, so that the next scan with onlyNew can tell a
           known non-socket from a new descriptor. */
        if (numbers != NULL && !appendNumber(numbers, descriptor)) {
            complete = false;
            break;
        }
        /* If the earlier scan listed 0, 1, 2 and 5 with a socket at 5, and 7 is there now, then 5
           is copied with its old inode, 0 to 2 are passed over and only the link of 7 is read.
           Both searches need the ascending order the earlier scan left. */
        if (listedBefore.count > 0
            && bsearch(&descriptor, listedBefore.items, listedBefore.count, sizeof descriptor, compareNumbers)
                != NULL) {
            OrvantisHeldSocket key = { descriptor, 0 };
            const OrvantisHeldSocket* was = before.count == 0
                ? NULL
                : bsearch(&key, before.items, before.count, sizeof key, compareHeld);
            if (was != NULL && !appendHeld(held, descriptor, was->inode)) {
                complete = false;
                break;
            }
            continue;
        }
        char link[64];
        /* readlinkat adds no NUL, so one byte is held back for it. Longer links are cut off, which
           does no harm: a socket link takes at most 28 characters with the 19 digits parseDecimal
           allows. */
        ssize_t length = readlinkat(dirfd(dir), entry->d_name, link, sizeof link - 1);
        /* Every link of a process is refused alike (a process we may not inspect, whose folder we may
           list): asking the others would only be refused again. */
        if (length < 0 && (errno == EACCES || errno == EPERM))
            break;
        if (length <= 0)
            continue;
        link[length] = '\0';
        unsigned long long inode;
        if (!orvantis_socket_inode(link, &inode))
            continue;
        if (!appendHeld(held, descriptor, inode)) {
            complete = false;
            break;
        }
    }
    closedir(dir);
    orvantis_free_held_sockets(&before);
    orvantis_free_descriptor_numbers(&listedBefore);
    /* Half a list would pass for a process that closed its sockets, so both lists are emptied. A
       following scan with onlyNew then finds no known numbers and reads every link. */
    if (!complete) {
        held->count = 0;
        if (numbers != NULL)
            numbers->count = 0;
    }
    /* readdir promises no order, and the binary searches of the next rescan need one. */
    if (held->count > 1)
        qsort(held->items, held->count, sizeof *held->items, compareHeld);
    if (numbers != NULL && numbers->count > 1)
        qsort(numbers->items, numbers->count, sizeof *numbers->items, compareNumbers);
    return complete;
}

void orvantis_free_descriptor_numbers(OrvantisDescriptorNumbers* numbers)
{
    free(numbers->items);
    numbers->items = NULL;
    numbers->count = 0;
    numbers->capacity = 0;
}

/* The inode fstat reports for a socket is the same number its "socket:[INODE]" link shows, so
   these results match the table too. Numbers are tried upwards, which leaves the list in order
   without a sort. */
bool orvantis_scan_own_sockets(OrvantisHeldSockets* held, long long descriptorCount)
{
    held->count = 0;
    /* Sparse numbers end the walk; the folder listing then does it. */
    long long last = descriptorCount + 1024;
    long long found = 0;
    /* With 20 descriptors the walk tries 0 to 1044 at most and ends as soon as 20 open ones are
       found. */
    for (long long fd = 0; found < descriptorCount && fd <= last && fd <= INT_MAX; ++fd) {
        struct stat status;
        if (fstat((int)fd, &status) != 0)
            continue;
        ++found;
        if (S_ISSOCK(status.st_mode) && !appendHeld(held, (int)fd, (unsigned long long)status.st_ino)) {
            held->count = 0;
            return false;
        }
    }
    return found >= descriptorCount;
}

void orvantis_free_held_sockets(OrvantisHeldSockets* held)
{
    free(held->items);
    held->items = NULL;
    held->count = 0;
    held->capacity = 0;
}

void orvantis_append_listening_port(OrvantisListeningPort* ports, int32_t capacity, int32_t* filled,
    int32_t pid, const OrvantisSocketRow* row)
{
    if (*filled >= capacity)
        return;
    /* One process can reach the same address and port through duplicated descriptors or several
       sockets sharing the port, and this folds them into one record. The family needs no test,
       because IPv4 and IPv6 addresses differ in their text. */
    for (int32_t i = 0; i < *filled; ++i) {
        if (ports[i].pid == pid && ports[i].port == row->port && ports[i].isTCP == row->isTCP
            && strcmp(ports[i].address, row->address) == 0)
            return;
    }
    OrvantisListeningPort* port = &ports[*filled];
    memset(port, 0, sizeof *port);
    port->pid = pid;
    port->port = row->port;
    port->isTCP = row->isTCP;
    port->isIPv6 = row->isIPv6;
    memcpy(port->address, row->address, sizeof port->address);
    port->address[sizeof port->address - 1] = '\0';
    ++*filled;
}
