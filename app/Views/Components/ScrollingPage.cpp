#include "app/Views/Components/ScrollingPage.hpp"

#include "app/Views/Components/DetailPageParts.hpp"

#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orvantis {

ScrollingPage::ScrollingPage(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    const DetailPageFrame frame = makeDetailPageFrame(this);
    scroll_ = frame.scroll;
    column_ = frame.stack;
    setScrolledColumn(scroll_, frame.column);
}

QWidget* ScrollingPage::columnWidget() const { return scroll_->widget(); }

bool ScrollingPage::isShown() const
{
    const QWidget* top = window();
    return isVisible() && !(top != nullptr && top->isMinimized());
}

void ScrollingPage::scheduleRefresh()
{
    dirty_ = true;
    if (scheduled_ || !isShown())
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (dirty_ && isShown())
            refreshNow();
    });
}

void ScrollingPage::refreshNow()
{
    dirty_ = false;
    ++refreshCount_;
    refreshRegions();
}

void ScrollingPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_ != nullptr)
            watchedWindow_->removeEventFilter(this);
        top->installEventFilter(this);
        watchedWindow_ = top;
    }
    if (dirty_)
        scheduleRefresh();
}

bool ScrollingPage::eventFilter(QObject* watched, QEvent* event)
{
    // Back from minimised: one refresh for what was skipped.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && dirty_)
        scheduleRefresh();
    return QWidget::eventFilter(watched, event);
}

}
