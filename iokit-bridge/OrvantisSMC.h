/* Temperature sensors and fans, read from hwmon chips and thermal zones. */
#ifndef ORVANTIS_SMC_H
#define ORVANTIS_SMC_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One temperature reading. The key is at most 7 characters, NUL-padded, unique within one call. */
typedef struct OrvantisSMCSensor {
    char key[8];
    double celsius;
} OrvantisSMCSensor;

/* One fan; index is its number in enumeration order (gaps where a speed could not be read). */
typedef struct OrvantisSMCFan {
    int32_t index;
    double currentRPM;
    double minRPM;
    double maxRPM;
} OrvantisSMCFan;

/* Fills up to the capacities; either array or count pointer may be NULL. True when at least one
   sensor or fan record was written. */
bool orvantis_read_smc_sensors(OrvantisSMCSensor* sensors, int32_t sensorCapacity, int32_t* sensorCount,
    OrvantisSMCFan* fans, int32_t fanCapacity, int32_t* fanCount);

/* The same, reading the sysfs tree below root ("/" for this machine). */
bool orvantis_read_smc_sensors_at(const char* root, OrvantisSMCSensor* sensors, int32_t sensorCapacity,
    int32_t* sensorCount, OrvantisSMCFan* fans, int32_t fanCapacity, int32_t* fanCount);

#ifdef __cplusplus
}
#endif

#endif
