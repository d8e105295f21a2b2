#pragma once

#include <QPixmap>
#include <QScrollBar>

#include <cstddef>

namespace orvantis {

// A scroll bar whose resting look is kept as a pixmap: the style paints it again only when its
// geometry, range, position, state or palette changes. Fusion fills the whole groove with a gradient on
// every paint, a large share of a page's repaint. Hovered or pressed it paints as usual.
class CachedScrollBar : public QScrollBar {
public:
    explicit CachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
    std::size_t key_ = 0;
};

}
