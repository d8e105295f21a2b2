#include "app/Views/Components/DetailPageScroll.hpp"

#include "app/Views/Components/DetailPageParts.hpp"

#include <QScrollArea>

namespace orvantis {

QScrollArea* makeDetailPageScroll(QWidget* page, QWidget*& column)
{
    const DetailPageFrame frame = makeDetailPageFrame(page);
    // A chart's pickers and readout may need more than the narrowest window gives.
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setScrolledColumn(frame.scroll, frame.column);
    column = frame.column;
    return frame.scroll;
}

}
