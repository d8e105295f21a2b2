#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace orvantis {

// The capsule buttons of the filter bar and the action dock: an optional symbol, an optional bold
// leading glyph and a text, on regular glass, on glass tinted with a colour (prominent: white text),
// or on nothing. Its text is its accessible name.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { glass, tinted, prominent, plain };

    CapsuleButton(QFont font, double paddingX, double paddingY, QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& text);
    void setLeadingGlyph(const QString& glyph, const QFont& font);
    void setLook(Look look, const QColor& tint = {}, double tintOpacity = 0);
    // The colour of the symbol and text in the glass and plain looks; the primary label when unset.
    void setContentColor(const QColor& color);
    const QString& symbol() const { return symbol_; }
    Look look() const { return look_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont font_;
    QFont glyphFont_;
    double paddingX_;
    double paddingY_;
    QString symbol_;
    QString glyph_;
    Look look_ = Look::glass;
    QColor tint_;
    double tintOpacity_ = 0;
    QColor contentColor_;
    bool hovered_ = false;
};

}
