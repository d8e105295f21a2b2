#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace orvantis::InspectorParts {

// A rounded box of the primary colour at a low opacity, behind the inspector's cells and rows.
class TintedBox : public QWidget {
    Q_OBJECT
public:
    TintedBox(double radius, double opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    double opacity_;
};

// A one-line label that cuts its text with "…" (at the end or in the middle) to the width it gets.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    Qt::TextElideMode mode_;
    QString full_;
};

// The text laid out in `width` and cut after `lines` lines, with "…" closing the last one.
QString clampLines(const QString& text, const QFont& font, double width, int lines);

// A plain-text label in the given font and colour.
QLabel* label(const QFont& font, const QColor& color, QWidget* parent);
void setColor(QLabel& label, const QColor& color);

}
