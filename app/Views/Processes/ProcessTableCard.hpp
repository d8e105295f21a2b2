#pragma once

#include "app/Design/CachedSurface.hpp"

#include <QWidget>

class QVBoxLayout;

namespace orvantis {

// The card the process table lies in: ultra-thin material in a rounded rectangle of radius 20 that clips
// its content, with a hairline edge inside it. The content is the table's (column header and rows).
class ProcessTableCard : public QWidget {
    Q_OBJECT
public:
    explicit ProcessTableCard(QWidget* parent = nullptr);

    // Replaces the content (the card takes ownership); nullptr leaves the card empty.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    CachedSurface surface_;
};

}
