/*
 * Builds a page's scrolling column and its refresh object, then passes the refresh calls on to
 * that object.
 */
#include "app/Views/Components/ScrollingPage.hpp"

#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/PageRefresh.hpp"

#include <QScrollArea>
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
    // The callback reaches a pure virtual method, which works because PageRefresh does not run it
    // while being constructed. The page owns the object as its parent.
    refresh_ = new PageRefresh(this, [this] { refreshRegions(); });
}

QWidget* ScrollingPage::columnWidget() const { return scroll_->widget(); }

int ScrollingPage::refreshCount() const { return refresh_->count(); }

void ScrollingPage::scheduleRefresh() { refresh_->schedule(); }

void ScrollingPage::refreshNow() { refresh_->runNow(); }

}
