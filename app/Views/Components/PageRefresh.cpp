/*
 * Turns bursts of change signals into single callback runs. schedule() marks a refresh as owed in
 * dirty_ and queues a zero-delay timer unless scheduled_ says one is waiting; dirty_ outlives a
 * hidden spell, until eventFilter sees the page or its window return.
 */
#include "app/Views/Components/PageRefresh.hpp"

#include "app/Views/Components/DetailPageParts.hpp"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace orvantis {

PageRefresh::PageRefresh(QWidget* page, std::function<void()> refresh)
    : QObject(page)
    , page_(page)
    , refresh_(std::move(refresh))
{
    page_->installEventFilter(this);
}

bool PageRefresh::isShown() const { return isOnScreen(page_); }

void PageRefresh::schedule()
{
    dirty_ = true;
    if (scheduled_ || !isShown())
        return;
    scheduled_ = true;
    // By the time this fires, runNow() may have done the work or the page may be hidden, so both
    // are checked again.
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (dirty_ && isShown())
            runNow();
    });
}

void PageRefresh::runNow()
{
    // Cleared before the callback, so a schedule() made during the refresh stays pending.
    dirty_ = false;
    ++count_;
    refresh_();
}

bool PageRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == page_ && event->type() == QEvent::Show) {
        QWidget* top = page_->window();
        if (top != watchedWindow_) {
            // A page that is its own window keeps the filter that sees its Show events.
            if (watchedWindow_ != nullptr && watchedWindow_ != page_)
                watchedWindow_->removeEventFilter(this);
            top->installEventFilter(this);
            watchedWindow_ = top;
        }
        if (dirty_)
            schedule();
    } else if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && dirty_) {
        // Back from minimised: one refresh for what was skipped.
        schedule();
    }
    return QObject::eventFilter(watched, event);
}

}
