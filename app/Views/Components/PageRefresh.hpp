#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace orvantis {

// A page's refresh rule: the store's signals of one tick coalesce into one refresh per event-loop turn;
// while the page is hidden or its window minimised nothing is done, and one refresh follows the show.
class PageRefresh : public QObject {
    Q_OBJECT
public:
    PageRefresh(QWidget& page, std::function<void()> refresh);

    // Marks the page out of date and asks for a refresh in the next turn, when shown.
    void schedule();
    // Runs the refresh now (tests, benchmarks, the owner's first fill).
    void runNow();
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isShown() const;

    QWidget& page_;
    std::function<void()> refresh_;
    QObject* watchedWindow_ = nullptr;
    bool scheduled_ = false;
    bool dirty_ = true;
    int count_ = 0;
};

}
