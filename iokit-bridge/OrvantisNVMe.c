/*
 * Reads the health log of the first NVMe controller that delivers one and fills a record with it,
 * plus the model and firmware texts from sysfs. The controllers under sys/class/nvme are listed,
 * sorted by name and tried in turn: the texts are read, the log is fetched by an admin ioctl on
 * the device node, and the parser decodes it. The parser also works alone on a buffer that holds a
 * whole log.
 */
#define _GNU_SOURCE
#include "OrvantisNVMe.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

enum {
    nvmeAdminGetLogPage = 0x02,
    nvmeSmartLogId = 0x02,
    maxControllers = 64,
};

/* Starts at the highest byte and shifts towards the lowest, so the result does not depend on the
   host's byte order: 01 02 followed by zeros gives 0x0201, which is 513. */
static uint64_t littleEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int index = 7; index >= 0; --index) {
        value = (value << 8) | bytes[index];
    }
    return value;
}

/* Writes only the health fields and valid, leaving the texts the reader stored before it. On false
   the record is untouched. */
bool orvantis_parse_nvme_smart_log(const uint8_t* log, size_t length, OrvantisNVMeSMART* record)
{
    if (log == NULL || record == NULL || length < ORVANTIS_NVME_SMART_LOG_SIZE) {
        return false;
    }
    record->criticalWarning = log[0];
    /* Little-endian kelvin: bytes 2C 01 make 300, stored as 26.85. Zero is stored as 0.0 instead
       of -273.15. */
    const unsigned kelvin = (unsigned)log[1] | ((unsigned)log[2] << 8);
    record->temperatureCelsius = kelvin == 0 ? 0.0 : (double)kelvin - 273.15;
    record->availableSpare = log[3];
    record->availableSpareThreshold = log[4];
    record->percentageUsed = log[5];
    record->dataUnitsRead.low = littleEndian64(log + 32);
    record->dataUnitsRead.high = littleEndian64(log + 40);
    record->dataUnitsWritten.low = littleEndian64(log + 48);
    record->dataUnitsWritten.high = littleEndian64(log + 56);
    /* Only the low eight bytes of these counters are kept, unlike the two above; their fields
       start 16 bytes apart. */
    record->powerCycles = littleEndian64(log + 112);
    record->powerOnHours = littleEndian64(log + 128);
    record->unsafeShutdowns = littleEndian64(log + 144);
    record->mediaErrors = littleEndian64(log + 160);
    record->valid = 1;
    return true;
}

/* Copies a sysfs text file into a fixed buffer, always NUL-terminated; empty when unreadable. */
static void readSysfsText(const char* path, char* buffer, size_t size)
{
    buffer[0] = '\0';
    FILE* file = fopen(path, "re");
    if (file == NULL) {
        return;
    }
    /* One byte is held back for the terminator, so size must be at least 1. */
    size_t count = fread(buffer, 1, size - 1, file);
    buffer[count] = '\0';
    fclose(file);
    char* newline = strchr(buffer, '\n');
    if (newline != NULL) {
        *newline = '\0';
    }
}

static bool readHealthLog(const char* devicePath, uint8_t* log)
{
    int fd = open(devicePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct nvme_admin_cmd command;
    memset(&command, 0, sizeof command);
    command.opcode = nvmeAdminGetLogPage;
    /* All ones addresses the controller as a whole rather than one namespace. */
    command.nsid = 0xFFFFFFFFu;
    command.addr = (uint64_t)(uintptr_t)log;
    command.data_len = ORVANTIS_NVME_SMART_LOG_SIZE;
    /* Number of dwords minus one in the upper half, the log id in the lowest byte. */
    command.cdw10 = nvmeSmartLogId | ((uint32_t)(ORVANTIS_NVME_SMART_LOG_SIZE / 4 - 1) << 16);
    /* A positive result is an NVMe status code: the controller refused the command. */
    int result = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
    close(fd);
    return result == 0;
}

/* base + "/" + name + suffix into buffer; false when it does not fit. */
static bool joinPath(char* buffer, size_t size, const char* base, const char* name, const char* suffix)
{
    int written = snprintf(buffer, size, "%s/%s%s", base, name, suffix);
    return written >= 0 && (size_t)written < size;
}

/* qsort hands over pointers to the array's elements, hence the double indirection. The order is
   textual, so nvme10 comes before nvme2. */
static int compareNames(const void* left, const void* right)
{
    return strcmp(*(const char* const*)left, *(const char* const*)right);
}

bool orvantis_read_nvme_smart_under(const char* root, OrvantisNVMeSMART* record)
{
    if (record == NULL || root == NULL) {
        return false;
    }
    /* valid is 0 from here until the parser succeeds. The texts are written before the log is
       read, so after a false result they may belong to a controller that gave none; check the
       result or valid first. */
    memset(record, 0, sizeof *record);
    /* The root "/" becomes empty so that the path starts with /sys, not //sys. */
    const char* base = strcmp(root, "/") == 0 ? "" : root;

    char classPath[4096];
    if (!joinPath(classPath, sizeof classPath, base, "sys/class/nvme", "")) {
        return false;
    }
    DIR* folder = opendir(classPath);
    if (folder == NULL) {
        return false;
    }
    char* names[maxControllers];
    size_t count = 0;
    struct dirent* entry;
    while ((entry = readdir(folder)) != NULL && count < maxControllers) {
        if (strncmp(entry->d_name, "nvme", 4) == 0) {
            names[count] = strdup(entry->d_name);
            if (names[count] != NULL) {
                ++count;
            }
        }
    }
    closedir(folder);
    /* readdir promises no order; sorting makes the choice of controller repeatable between calls. */
    qsort(names, count, sizeof names[0], compareNames);

    bool filled = false;
    for (size_t index = 0; index < count && !filled; ++index) {
        char path[4096];
        if (joinPath(path, sizeof path, classPath, names[index], "/model")) {
            readSysfsText(path, record->productName, sizeof record->productName);
        }
        if (joinPath(path, sizeof path, classPath, names[index], "/firmware_rev")) {
            readSysfsText(path, record->firmwareRevision, sizeof record->firmwareRevision);
        }
        char devicePath[4096];
        if (!joinPath(devicePath, sizeof devicePath, base, "dev/", names[index])) {
            continue;
        }
        uint8_t log[ORVANTIS_NVME_SMART_LOG_SIZE];
        memset(log, 0, sizeof log);
        if (readHealthLog(devicePath, log)) {
            filled = orvantis_parse_nvme_smart_log(log, sizeof log, record);
        }
    }
    for (size_t index = 0; index < count; ++index) {
        free(names[index]);
    }
    return filled;
}

bool orvantis_read_nvme_smart(OrvantisNVMeSMART* record)
{
    return orvantis_read_nvme_smart_under("/", record);
}
