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
    return scroll;
}

}
