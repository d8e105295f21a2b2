#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <optional>

namespace orvantis {

// The small glass capsule button of card headers and panels: an optional symbol and a text. Its text is
// also its accessible name.
class GlassButton : public QAbstractButton {
    Q_OBJECT
public:
    // `font` is the text style (a caption style for "mini", subheadline for "small").
    GlassButton(QString systemImage, QFont font, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    // The prominent look: the glass filled with `tint`, symbol and text in white.
    void setProminentTint(const QColor& tint);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString systemImage_;
    QFont font_;
    bool hovered_ = false;
    std::optional<QColor> prominentTint_;
};

}
