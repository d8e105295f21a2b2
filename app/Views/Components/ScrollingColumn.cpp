#include "app/Views/Components/ScrollingColumn.hpp"

#include <QScrollArea>
#include <QVBoxLayout>

namespace orvantis {

ScrollingColumn makeScrollingColumn(QWidget& page)
{
    page.setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollingColumn made;
    made.scroll = new QScrollArea(&page);
    made.scroll->setFrameShape(QFrame::NoFrame);
    made.scroll->setWidgetResizable(true);
    made.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    made.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    made.scroll->setAttribute(Qt::WA_TranslucentBackground);
    made.scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(made.scroll);

    made.column = new QWidget(made.scroll);
    made.column->setAttribute(Qt::WA_TranslucentBackground);
    made.column->setAutoFillBackground(false);
    made.stack = new QVBoxLayout(made.column);
    made.stack->setContentsMargins(22, 22, 22, 10);
    made.stack->setSpacing(18);
    made.scroll->setWidget(made.column);
    return made;
}

}
