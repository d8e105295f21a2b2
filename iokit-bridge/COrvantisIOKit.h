/* The C bridge under the thermal, listening-port and disk collectors. */
#ifndef ORVANTIS_IOKIT_BRIDGE_H
#define ORVANTIS_IOKIT_BRIDGE_H

#include "OrvantisNVMe.h"
#include "OrvantisSMC.h"
#include "OrvantisSockets.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
