#pragma once

#include "app/Design/TextCache.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <functional>
#include <vector>

class QGridLayout;

namespace orvantis {

// A label/value tile: the title on one line above the value, which shrinks to 85 % of its size before
// it is elided. Both texts are drawn as plain text.
class SpecTile : public QWidget {
    Q_OBJECT
public:
    explicit SpecTile(QWidget* parent = nullptr);

    void setTile(const SystemInfoModel::Tile& tile);
    const QString& title() const { return tile_.title; }
    const QString& value() const { return tile_.value; }
    // The value's font at the current width and the text drawn with it.
    QFont shownValueFont() const;
    QString shownValue() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF titleRect() const;
    QRectF valueRect() const;

    SystemInfoModel::Tile tile_;
    TextCache titleText_{TextStyles::caption2(), 4};
    TextCache valueText_{TextStyles::subheadline(QFont::DemiBold), 256};
    // The value as last drawn: the text and width it was fitted for, its font and its layout.
    QString shownFor_;
    int shownAtWidth_ = -1;
    QFont shownValueFontUsed_;
    QStaticText shownValueText_;
};

// Tiles in rows of `columns` equal columns, 10 apart vertically; tiles are made or removed only when
// their number changes.
class SpecTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit SpecTileGrid(int columns, QWidget* parent = nullptr);

    void setTiles(const std::vector<SystemInfoModel::Tile>& tiles);
    const std::vector<SpecTile*>& tiles() const { return tiles_; }

private:
    int columns_;
    QGridLayout* grid_ = nullptr;
    std::vector<SpecTile*> tiles_;
};

// A capsule with one line of text in its own colours (chips and badges).
class CapsuleChip : public QWidget {
    Q_OBJECT
public:
    CapsuleChip(QFont font, double paddingX, double paddingY, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColours(const QColor& fill, const QColor& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    double paddingX_;
    double paddingY_;
    QString text_;
    QColor fill_;
    QColor textColour_;
};

// A capsule track with a gradient fill from its leading edge.
class CapsuleBar : public QWidget {
    Q_OBJECT
public:
    CapsuleBar(int height, QColor accent, QWidget* parent = nullptr);

    // The fill's width as a function of the track's width.
    void setFill(std::function<double(double)> widthFor);
    double fillWidth() const { return widthFor_ ? widthFor_(width()) : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    std::function<double(double)> widthFor_;
};

// A one-pixel line at opacity 0.25.
class PlainDivider : public QWidget {
    Q_OBJECT
public:
    explicit PlainDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain-text label in a text style and colour role that follows the scheme.
class StyledLabel : public QWidget {
    Q_OBJECT
public:
    enum class Role { primary, secondary, accent };
    StyledLabel(QFont font, Role role, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setAccent(const QColor& colour);
    void setAlignment(Qt::Alignment alignment);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    Role role_;
    QColor accent_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QString text_;
};

}
