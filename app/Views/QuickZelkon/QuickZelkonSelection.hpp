#pragma once

#include "app/Views/QuickZelkon/QuickZelkonResults.hpp"

#include <string_view>
#include <vector>

namespace orvantis::QuickZelkonSelection
{

// The highlighted row: -1 for an empty list, else the stored index clamped into the list. The
// highlight, Return, the arrows and scrolling all read this, never the stored index.
int effective(int selectedIndex, int count);

// The stored index after Up or Down; an empty list leaves it as it is.
int movedUp(int selectedIndex, int count);
int movedDown(int selectedIndex, int count);

// The stored index after the list was rebuilt from new telemetry rather than typing: the row that was
// highlighted keeps the highlight while it is listed, so a sample that reorders processes cannot slip
// another one under the cursor just before Return.
int following(std::string_view highlightedID, const std::vector<QuickZelkonResultItem>& items, int selectedIndex);

}
