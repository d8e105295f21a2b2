#pragma once

#include "app/Views/Components/HoverButton.hpp"

#include <QColor>
#include <QFont>

namespace orvantis {

// The page's painted buttons: a symbol and an optional text. `glass` is the regular glass capsule,
// `prominent` a capsule filled with the tint, `plain` the bare symbol. With `stretch` the label is
// centred in whatever width the layout gives, so buttons sharing a row split it equally.
class ProcessPageButton : public HoverButton {
    Q_OBJECT
public:
    enum class Style { glass, prominent, plain };

    ProcessPageButton(Style style, QString systemImage, QFont font, QWidget* parent = nullptr);

    // The text is also the accessible name unless one is set apart.
    void setLabel(const QString& text);
    void setSymbol(const QString& systemImage);
    void setStyle(Style style, const QColor& tint = {});
    void setSymbolColor(const QColor& color);
    void setStretch(bool stretch);
    const QString& symbol() const { return systemImage_; }
    Style style() const { return style_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    QString systemImage_;
    QFont font_;
    QColor tint_;
    QColor symbolColor_;
    bool stretch_ = false;
};

}
