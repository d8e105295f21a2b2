#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvantis {

// A page's one scrolling column over the window's backdrop: no frame, the vertical bar always shown,
// 22 pt at the sides and the top, 10 at the bottom and 18 between cards. Add the cards to `stack`.
struct ScrollingColumn {
    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    QVBoxLayout* stack = nullptr;
};

// Fills `page` with the scroll area.
ScrollingColumn makeScrollingColumn(QWidget& page);

}
