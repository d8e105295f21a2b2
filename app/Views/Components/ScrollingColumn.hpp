#pragma once

#include "app/Views/Components/DetailPageParts.hpp"

namespace orvantis {

// A page's one scrolling column over the window's backdrop, with the column already in its scroll area.
using ScrollingColumn = DetailPageFrame;

// Fills `page` with the scroll area.
ScrollingColumn makeScrollingColumn(QWidget& page);

}
