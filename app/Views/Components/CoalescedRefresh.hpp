#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace orvantis {

// One refresh per event-loop turn for a page that many store signals of one tick reach: schedule() marks
// the page stale and, while it is on screen, runs the refresh once on the next turn. A hidden page or one
// whose window is minimised does nothing; showing it, or bringing its window back, runs one refresh for
// what was skipped.
class CoalescedRefresh : public QObject {
    Q_OBJECT
public:
    CoalescedRefresh(QWidget* page, std::function<void()> refresh);

    void schedule();
    // Runs the refresh now (the page's first drawing, tests, benchmarks).
    void runNow();
    // The page's showEvent: watches its window and catches up.
    void pageShown();
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* page_;
    std::function<void()> refresh_;
    QObject* watchedWindow_ = nullptr;
    bool scheduled_ = false;
    bool dirty_ = true;
    int count_ = 0;
};

}
