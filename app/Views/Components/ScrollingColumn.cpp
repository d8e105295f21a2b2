/*
 * Builds a page's frame and then puts its column into the scroll area.
 */
#include "app/Views/Components/ScrollingColumn.hpp"

namespace orvantis {

ScrollingColumn makeScrollingColumn(QWidget& page)
{
    const DetailPageFrame frame = makeDetailPageFrame(&page);
    setScrolledColumn(frame.scroll, frame.column);
    return frame;
}

}
