#pragma once

#include "core/Remote/TelemetryTickBundle.hpp"

#include <nlohmann/json.hpp>

namespace orvantis::probe {

// One tick bundle as JSON, the records' field names as keys; absent parts are null, points in time
// are seconds since the epoch.
nlohmann::json sampleJson(const TelemetryTickBundle& bundle);

}
