#pragma once

#include <functional>

class QWidget;

namespace orvantis {

// A view's refresh after the store's signals: at most one per turn of the event loop, and none while
// the view is hidden (it reads the store again when shown). A settings change asks for the full
// refresh; samples ask for the figures only.
class CoalescedViewRefresh {
public:
    CoalescedViewRefresh(QWidget& widget, std::function<void(bool full)> run);
    void request(bool full);

private:
    QWidget& widget_;
    std::function<void(bool)> run_;
    bool pending_ = false;
    bool fullPending_ = false;
};

}
