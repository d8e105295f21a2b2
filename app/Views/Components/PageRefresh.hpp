#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace orvantis {

// Coalesces the change signals a page or panel receives (the store's signals of one tick) into one
// refresh per event-loop turn, run only while the widget is shown and its window not minimised; what
// was skipped meanwhile is made up by one refresh on the next show or restore.
class PageRefresh : public QObject {
    Q_OBJECT
public:
    PageRefresh(QWidget* page, std::function<void()> refresh);

    // A change arrived: one refresh soon, if the page is shown.
    void schedule();
    // Runs the refresh now and clears what was pending (tests, benchmarks, the first build).
    void runNow();
    int count() const { return count_; }
    bool isShown() const;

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
