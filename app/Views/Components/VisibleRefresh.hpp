#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace orvantis {

// A page's refresh policy: requests (the store's signals of one tick) coalesce into one refresh per
// event-loop turn, nothing runs while the page is hidden or its window minimised, and what was skipped
// runs once when the page is shown or its window restored.
class VisibleRefresh : public QObject {
    Q_OBJECT
public:
    VisibleRefresh(QWidget& page, std::function<void()> refresh);

    void request();
    // Refreshes now and clears the pending request.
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
