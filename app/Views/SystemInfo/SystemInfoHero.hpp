#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

namespace orvantis {

class TelemetryStore;
class GlassButton;
class CapsuleChip;
class StyledLabel;

// The filled capsule button of a primary action: a symbol and a text in white on its tint.
class HeroActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HeroActionButton(QWidget* parent = nullptr);

    void setContent(const QString& systemImage, const QString& text, const QColor& tint);
    const QString& systemImage() const { return systemImage_; }
    const QColor& tint() const { return tint_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString systemImage_;
    QColor tint_;
    bool hovered_ = false;
};

// The machine's tile: a gradient square with the laptop or desktop symbol.
class MachineIcon : public QWidget {
    Q_OBJECT
public:
    explicit MachineIcon(QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// The page's hero: the machine icon, its name with the model chip, the summary and system lines, and
// the Refresh and copy buttons.
class SystemInfoHero : public QWidget {
    Q_OBJECT
public:
    explicit SystemInfoHero(QWidget* parent = nullptr);

    void refresh(const TelemetryStore& store, bool copied);
    MachineIcon* icon() const { return icon_; }
    StyledLabel* nameLabel() const { return name_; }
    CapsuleChip* modelChip() const { return modelChip_; }
    StyledLabel* summaryLabel() const { return summary_; }
    StyledLabel* systemLabel() const { return system_; }
    GlassButton* refreshButton() const { return refresh_; }
    HeroActionButton* copyButton() const { return copy_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MachineIcon* icon_ = nullptr;
    StyledLabel* name_ = nullptr;
    CapsuleChip* modelChip_ = nullptr;
    StyledLabel* summary_ = nullptr;
    StyledLabel* system_ = nullptr;
    GlassButton* refresh_ = nullptr;
    HeroActionButton* copy_ = nullptr;
};

}
