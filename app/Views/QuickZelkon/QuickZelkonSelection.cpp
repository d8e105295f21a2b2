/*
 * Index arithmetic for the palette's highlight, in functions that keep no state: the caller stores
 * whatever index they return.
 */
#include "app/Views/QuickZelkon/QuickZelkonSelection.hpp"

#include <algorithm>

namespace orvantis::QuickZelkonSelection
{

int effective(int selectedIndex, int count)
{
    if (count <= 0) {
        return -1;
    }
    return std::clamp(selectedIndex, 0, count - 1);
}

int movedUp(int selectedIndex, int count)
{
    if (count <= 0) {
        return selectedIndex;
    }
    // Steps from the clamped row: with 3 rows and a stored 7, Up gives 1, not 6.
    return std::max(effective(selectedIndex, count) - 1, 0);
}

int movedDown(int selectedIndex, int count)
{
    if (count <= 0) {
        return selectedIndex;
    }
    return std::min(effective(selectedIndex, count) + 1, count - 1);
}

int following(std::string_view highlightedID, const std::vector<QuickZelkonResultItem>& items, int selectedIndex)
{
    if (highlightedID.empty()) {
        return selectedIndex;
    }
    const auto found = std::ranges::find(items, highlightedID, &QuickZelkonResultItem::id);
    // An id no longer listed keeps the old position.
    return found == items.end() ? selectedIndex : static_cast<int>(found - items.begin());
}

}
