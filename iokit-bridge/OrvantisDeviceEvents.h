/* Tells when a listing of device folders (/sys/class/hwmon, /sys/block) may have gone stale, so a reader
   sampled every second lists them only after a device came or went. */
#ifndef ORVANTIS_DEVICE_EVENTS_H
#define ORVANTIS_DEVICE_EVENTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A count that moves whenever the kernel reports a device added, removed or renamed, when such a report
   may have been lost, and at least every 30 seconds (where the reports never arrive: a network namespace
   of another user namespace). A listing made after reading count N stands while the count is N.
   Where the reports cannot be watched at all, every call moves it. Thread-safe. */
uint64_t orvantis_device_events_count(void);

#ifdef __cplusplus
}
#endif

#endif
