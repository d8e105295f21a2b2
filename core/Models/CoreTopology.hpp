#pragma once

namespace orvantis {

// How fast a logical CPU is meant to be; the order is the rank.
enum class CoreTier { superCore, performance, efficiency, standard };

}
