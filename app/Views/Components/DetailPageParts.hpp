#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace orvantis {

// The small painted parts the detail pages (disk, network …) are made of. Every text is plain text;
// setters repaint only when something changed, so a sample that changes nothing costs nothing.

// A one-line plain-text label in the primary or secondary label colour of the current scheme, or in a
// fixed colour.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, fixed };
    ToneLabel(const QFont& font, Tone tone, QWidget* parent = nullptr);

    void setPlain(const QString& text);
    void setColor(const QColor& color);
    void setElide(Qt::TextElideMode mode);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_;
    QColor color_;
    Qt::TextElideMode elide_ = Qt::ElideNone;
};

// A rounded rectangle filled with the primary label colour at a low opacity; holds a layout.
class FilledPlate : public QWidget {
    Q_OBJECT
public:
    FilledPlate(double radius, double opacity, QWidget* parent = nullptr);
    void setBorderOpacity(double opacity) { borderOpacity_ = opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    double opacity_;
    double borderOpacity_ = 0;
};

// Text on a capsule: regular glass tinted with a colour at an opacity, or a flat tint.
class CapsuleBadge : public QWidget {
    Q_OBJECT
public:
    enum class Surface { glass, flat };
    CapsuleBadge(const QFont& font, double paddingX, double paddingY, Surface surface, QWidget* parent = nullptr);

    // An invalid text colour means the primary label colour.
    void setContent(const QString& text, const QColor& textColor, const QColor& tint, double tintOpacity);
    QString text() const { return text_; }
    QColor textColor() const { return textColor_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    double paddingX_;
    double paddingY_;
    Surface surface_;
    QString text_;
    QColor textColor_;
    QColor tint_;
    double tintOpacity_ = 0;
};

// A filled circle.
class StateDot : public QWidget {
    Q_OBJECT
public:
    explicit StateDot(QWidget* parent = nullptr, int size = 8);
    // An invalid colour means the secondary label colour at opacity 0.4.
    void setColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A capsule track with a gradient capsule filled to a fraction from the leading edge.
class FractionBar : public QWidget {
    Q_OBJECT
public:
    FractionBar(int height, QWidget* parent = nullptr);
    void setFill(double fraction, const QColor& color);
    double fraction() const { return fraction_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
    QColor color_;
};

// A legend of two dots with captions.
class ChartLegend : public QWidget {
    Q_OBJECT
public:
    ChartLegend(const QColor& first, const QColor& second, QWidget* parent = nullptr);
    void setLabels(const QString& first, const QString& second);

private:
    ToneLabel* first_ = nullptr;
    ToneLabel* second_ = nullptr;
};

// The header's block of two rate columns (label, value, detail) split by a divider, on tinted glass.
class RatePairBlock : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QString label;
        QString value;
        QString detail;
    };
    RatePairBlock(const QColor& firstColor, const QColor& secondColor, const QColor& tint, QWidget* parent = nullptr);
    void setColumns(const Column& first, const Column& second);
    Column first() const;
    Column second() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    ToneLabel* labels_[2] = {};
    ToneLabel* values_[2] = {};
    ToneLabel* details_[2] = {};
};

// The left column of a page header: the large title with badges after it, and a line under it.
class PageTitleBlock : public QWidget {
    Q_OBJECT
public:
    explicit PageTitleBlock(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setLine(const QString& line);
    QString title() const { return title_->text(); }
    QString line() const { return line_->text(); }
    // Badges are added by the owner, after the title.
    QHBoxLayout* titleRow() const { return titleRow_; }
    ToneLabel* lineLabel() const { return line_; }

private:
    ToneLabel* title_ = nullptr;
    ToneLabel* line_ = nullptr;
    QHBoxLayout* titleRow_ = nullptr;
};

// The prominent glass button: tinted fill, white symbol and text.
class ProminentGlassButton : public QAbstractButton {
    Q_OBJECT
public:
    ProminentGlassButton(QString systemImage, QFont font, QColor tint, QWidget* parent = nullptr);
    void setLabel(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString systemImage_;
    QFont font_;
    QColor tint_;
};

// The scrolling frame of a detail page: one column, 18 apart, 22 at the sides and top, 10 at the bottom.
struct DetailPageFrame {
    QScrollArea* scroll = nullptr;
    QWidget* column = nullptr;
    QVBoxLayout* stack = nullptr;
};
DetailPageFrame makeDetailPageFrame(QWidget* page);
// Puts the column into its scroll area. QScrollArea::setWidget turns the column's background fill on,
// which makes a translucent column count as opaque: what lay under it (the previous page, an earlier
// scroll position) would then never be repainted. The fill goes off again here.
void setScrolledColumn(QScrollArea* scroll, QWidget* column);

// True while the widget is visible and its window not minimised.
bool isOnScreen(const QWidget* widget);

}
