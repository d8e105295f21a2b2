#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvantis
{

// The rows of a scrolled column, each made only when it comes near the visible part: a ~/.ssh/config
// can name hundreds of hosts, and a widget row costs far more to build and lay out than to describe.
// A reserve as tall as the rows not made yet keeps the scroll bar's length honest.
class LazyRowList final : public QObject
{
public:
    using RowFactory = std::function<QWidget*()>;

    // `layout` is the column inside `scroll`'s widget; it must be empty.
    LazyRowList(QScrollArea* scroll, QVBoxLayout* layout);

    // Drops the rows made so far and makes those of `rows` that fall in view (and one view beyond).
    void reset(std::vector<RowFactory> rows);
    std::size_t madeCount() const { return next_; }
    std::size_t rowCount() const { return rows_.size(); }

private:
    void fill();
    int viewHeight() const;

    QScrollArea* scroll_;
    QVBoxLayout* layout_;
    QWidget* reserve_;
    std::vector<RowFactory> rows_;
    std::size_t next_ = 0;
    int madeHeight_ = 0;
};

}
