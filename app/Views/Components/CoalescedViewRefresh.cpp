/*
 * Merges refresh requests within one event-loop turn, where a single full request makes the whole
 * run full.
 */
#include "app/Views/Components/CoalescedViewRefresh.hpp"

#include <QTimer>
#include <QWidget>

#include <utility>

namespace orvantis {

CoalescedViewRefresh::CoalescedViewRefresh(QWidget& widget, std::function<void(bool full)> run)
    : widget_(widget)
    , run_(std::move(run))
{
}

void CoalescedViewRefresh::request(bool full)
{
    if (!widget_.isVisible())
        return;
    fullPending_ = fullPending_ || full;
    if (pending_)
        return;
    pending_ = true;
    // The widget is the timer's context, so its destruction cancels the callback, which uses the
    // widget.
    QTimer::singleShot(0, &widget_, [this] {
        pending_ = false;
        const bool all = std::exchange(fullPending_, false);
        if (widget_.isVisible())
            run_(all);
    });
}

}
