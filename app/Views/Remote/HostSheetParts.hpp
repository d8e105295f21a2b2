#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <utility>

class QHBoxLayout;
class QPushButton;
class QToolButton;

namespace orvantis
{

// A rounded surface filled with one colour, the background of the sheet's rows and status row.
class RoundedPanel final : public QWidget
{
public:
    RoundedPanel(QColor fill, double radius, QWidget* parent = nullptr);
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    double radius_;
};

// A thin line in the label colour at an opacity.
class Divider final : public QWidget
{
public:
    Divider(Qt::Orientation orientation, double opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    double opacity_;
};

// A one-line label of outside text, shown plain and cut with "…" to its width; the whole text stays in
// its tooltip and accessible name.
class OneLineLabel final : public QLabel
{
public:
    explicit OneLineLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full_;
};

// A word-wrapped plain-text label of at most `lines` lines; a longer text is cut with "…" at the end of
// the last one. The whole text stays selectable from its accessible name.
class LinesLabel final : public QLabel
{
public:
    LinesLabel(int lines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    // The text that fits `width` in the allowed lines, and the number of lines it takes.
    std::pair<QString, int> fitted(int width) const;
    int textHeight(const QString& text, int width) const;
    int lines_;
    int shownHeight_ = 0;
    QString full_;
};

// The icon of a symbol in a colour, drawn once and kept for the rows that follow.
QIcon rowSymbolIcon(const QString& symbol, const QColor& color, int size);

// A label showing a symbol in a colour, `box` points wide.
QLabel* makeSymbolLabel(const QString& symbol, const QColor& color, int size, int box, QWidget* parent);

}
