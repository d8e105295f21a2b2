/*
 * Folds repeated refresh requests into one run on the next event-loop turn. One flag records that
 * work is owed, the other that a timer is in flight; work requested off screen stays owed until
 * the page or its window returns.
 */
#include "app/Views/Components/CoalescedRefresh.hpp"

#include "app/Views/Components/DetailPageParts.hpp"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace orvantis {

CoalescedRefresh::CoalescedRefresh(QWidget* page, std::function<void()> refresh)
    : QObject(page)
    , page_(page)
    , refresh_(std::move(refresh))
{
}

void CoalescedRefresh::schedule()
{
    dirty_ = true;
    if (scheduled_ || !isOnScreen(page_))
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        // Checked again because the page may have been hidden, or runNow() may have done the work,
        // since the timer started.
        if (dirty_ && isOnScreen(page_))
            runNow();
    });
}

void CoalescedRefresh::runNow()
{
    // Cleared before the callback, so a schedule() made during the refresh is not lost.
    dirty_ = false;
    ++count_;
    refresh_();
}

void CoalescedRefresh::pageShown()
{
    QWidget* top = page_->window();
    if (top != watchedWindow_) {
        if (watchedWindow_ != nullptr)
            watchedWindow_->removeEventFilter(this);
        top->installEventFilter(this);
        watchedWindow_ = top;
    }
    if (dirty_)
        schedule();
}

bool CoalescedRefresh::eventFilter(QObject* watched, QEvent* event)
{
    // Back from minimised: one refresh for what was skipped.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && dirty_)
        schedule();
    return QObject::eventFilter(watched, event);
}

}
