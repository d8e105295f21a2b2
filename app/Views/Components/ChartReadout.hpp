#pragma once

#include "app/Design/CachedSurface.hpp"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace orvantis {

// A chart card's header readout, painted: while a sample is hovered or a frame is active, the figure
// in a glass capsule; otherwise the legend (a dot and its caption), or nothing when there is none.
class ChartReadout : public QWidget {
    Q_OBJECT
public:
    explicit ChartReadout(QWidget* parent = nullptr);

    // The pill; an empty text shows the legend instead.
    void setPill(const QString& text, const QColor& color);
    // The legend shown without a pill; an empty text shows nothing.
    void setLegend(const QString& text, const QColor& dot);
    bool showsPill() const { return !pill_.isEmpty(); }
    QString pillText() const { return pill_; }
    QString legendText() const { return legend_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    QString pill_;
    QColor pillColor_;
    QString legend_;
    QColor dot_;
};

// A small tile of a title over a value, painted. Plain: the faint primary fill and a semibold value;
// accented: the accent's fill and outline and a bold value that shrinks to 0.85 before it is cut.
class StatTileView : public QWidget {
    Q_OBJECT
public:
    explicit StatTileView(std::optional<QColor> accent = std::nullopt, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& value);
    void setAccent(const QColor& accent);
    QString title() const { return title_; }
    QString value() const { return value_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> accent_;
    QString title_;
    QString value_;
    CachedSurface chrome_;
};

}
