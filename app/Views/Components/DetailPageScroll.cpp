#include "app/Views/Components/DetailPageScroll.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

namespace orvantis {

QScrollArea* makeDetailPageScroll(QWidget* page, QWidget*& column)
{
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    column = new QWidget(scroll);
    column->setAttribute(Qt::WA_TranslucentBackground);
    column->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(22, 22, 22, 10);
    stack->setSpacing(18);
    scroll->setWidget(column);
    // setWidget turns the column's background fill on: with no background of its own the column would
    // then count as opaque, and what lay under it (the previous page) would never be repainted.
    column->setAutoFillBackground(false);
    return scroll;
}

}
