#pragma once

#include "app/Design/CachedSurface.hpp"

#include <QColor>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orvantis {

// The titled glass card every page section sits in: an optional icon tile, the title with an
// optional subtitle, a widget at the trailing end of the header, and the owner's content below.
class GlassSectionCard : public QWidget {
    Q_OBJECT
public:
    GlassSectionCard(const QString& title, const std::optional<QString>& subtitle,
                     const std::optional<QString>& systemImage, QColor accent, QWidget* parent = nullptr);

    // Texts that follow the language; a card built without a subtitle keeps none.
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setAccent(const QColor& accent);
    // Only for a card built with an icon tile.
    void setSystemImage(const QString& systemImage);
    const QString& systemImage() const { return systemImage_; }
    // A card with a wide header-trailing row lets a long title wrap instead of widening the page.
    void setTitleWraps(bool wraps);
    QString title() const;
    QString subtitle() const;
    // Replaces the header's trailing widget (the card takes ownership); nullptr leaves it empty.
    void setHeaderTrailing(QWidget* widget);
    // The body: add the content's widgets and layouts here.
    QVBoxLayout* contentLayout() const { return content_; }

    QRect iconTileGeometry() const;
    QRect titleGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QString systemImage_;
    QColor accent_;
    QWidget* iconTile_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QBoxLayout* trailingSlot_ = nullptr;
    QWidget* trailing_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    CachedSurface chrome_;
};

}
