/* NVMe SMART / health log of the first readable NVMe controller. */
#ifndef ORVANTIS_NVME_H
#define ORVANTIS_NVME_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 128-bit little-endian counter of the log, low 64 bits first. */
typedef struct OrvantisUInt128 {
    uint64_t low;
    uint64_t high;
} OrvantisUInt128;

typedef struct OrvantisNVMeSMART {
    uint8_t valid; /* 1 when filled from a health log */
    char productName[128]; /* NUL-terminated, empty when absent */
    char firmwareRevision[32]; /* NUL-terminated, empty when absent */
    double temperatureCelsius; /* composite temperature; 0 when the log reports 0 Kelvin */
    uint8_t criticalWarning;
    uint8_t availableSpare;
    uint8_t availableSpareThreshold;
    uint8_t percentageUsed;
    OrvantisUInt128 dataUnitsRead;
    OrvantisUInt128 dataUnitsWritten;
    uint64_t powerCycles;
    uint64_t powerOnHours;
    uint64_t unsafeShutdowns;
    uint64_t mediaErrors;
} OrvantisNVMeSMART;

/* Size of the SMART / health information log page (log id 0x02). */
#define ORVANTIS_NVME_SMART_LOG_SIZE 512

/* Zeroes the record and fills it from the first NVMe controller whose health log can be read
   (then valid is 1 and the result true). No controller, no access or a null record: false. */
bool orvantis_read_nvme_smart(OrvantisNVMeSMART* record);

/* The same with /sys/class/nvme and /dev taken below root. */
bool orvantis_read_nvme_smart_under(const char* root, OrvantisNVMeSMART* record);

/* Fills the health fields of the record from a log page of at least 512 bytes and sets valid;
   the name fields are left alone. False for a null argument or a short page. */
bool orvantis_parse_nvme_smart_log(const uint8_t* log, size_t length, OrvantisNVMeSMART* record);

#ifdef __cplusplus
}
#endif

#endif
