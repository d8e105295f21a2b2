#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace orvantis {

class PageRefresh;

// What the main window's pages share: one translucent scrolling column (22 pt around, 10 pt at the
// bottom, 18 pt between regions) built once per visit, and one coalesced refresh per event-loop turn
// for the store's signals of a tick. While the page is hidden or its window minimised nothing is done,
// and one refresh follows the show.
class ScrollingPage : public QWidget {
    Q_OBJECT
public:
    QScrollArea* scrollArea() const { return scroll_; }
    // Refreshes run so far.
    int refreshCount() const;
    // Runs the pending refresh now (tests, benchmarks).
    void refreshNow();

protected:
    ScrollingPage(const QString& objectName, QWidget* parent);

    // The column the page's regions go into, top to bottom.
    QVBoxLayout* column() const { return column_; }
    QWidget* columnWidget() const;
    void scheduleRefresh();
    // Updates every shown region from the store.
    virtual void refreshRegions() = 0;

private:
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    PageRefresh* refresh_ = nullptr;
};

}
