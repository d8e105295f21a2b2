#pragma once

namespace orvantis {

// Tier of a logical CPU, in rank order.
enum class CoreTier { superCore, performance, efficiency, standard };

}
