#pragma once

// Shared by the widget tests: the application object, a fixed scheme, rendering and saved images.

#include "app/Design/AmbientBackdrop.hpp"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QRegion>
#include <QWidget>

#include <cmath>

// fontconfig keeps its configuration until exit; the sanitizer's leak check is told so here.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace orvantis::test {

inline void setDarkScheme(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 32, 40) : QColor(236, 238, 242));
    palette.setColor(QPalette::WindowText, dark ? QColor(240, 240, 240) : QColor(20, 20, 20));
    QApplication::setPalette(palette);
}

// One QApplication per test program, light scheme, DejaVu Sans.
inline QApplication& widgetApp()
{
    static int argc = 1;
    static char name[] = "orvantis-widget-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        setDarkScheme(false);
        return created;
    }();
    return *app;
}

// The widget alone on a transparent image, without any window background: pixels are exactly what
// the widget paints.
inline QImage renderAlone(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The widget over the window backdrop in the given scheme, as it looks in the application (for the
// saved images). The light scheme is put back afterwards.
inline QImage renderOnBackdrop(QWidget& widget, bool dark, int margin = 16)
{
    setDarkScheme(dark);
    QImage image(widget.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    AmbientBackdrop::paint(painter, QRectF(image.rect()), dark);
    painter.end();
    widget.render(&image, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    setDarkScheme(false);
    return image;
}

// Saves an image into <build>/component-images/ so a person can look at it.
inline void saveImage(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(ORVANTIS_BINARY_DIR "/component-images");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Rows of a column whose alpha is at least minAlpha, as their mean (NaN when none).
inline double meanOpaqueRow(const QImage& image, int x, int minAlpha, int fromY = 0, int toY = -1)
{
    if (toY < 0)
        toY = image.height() - 1;
    double sum = 0;
    int count = 0;
    for (int y = fromY; y <= toY; ++y)
        if (image.pixelColor(x, y).alpha() >= minAlpha) {
            sum += y;
            ++count;
        }
    return count == 0 ? std::nan("") : sum / count;
}

inline bool anyPaintedPixel(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

// Records where each widget under a root (the root too) is painted, in the root's coordinates, from
// the moment it is made.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& root)
        : root_(root)
    {
        root_.installEventFilter(this);
        for (QWidget* child : root_.findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    // Everything painted, in the root's coordinates.
    QRegion all() const { return all_; }
    // What one widget painted, in its own coordinates.
    QRegion of(const QWidget* widget) const { return byWidget_.value(widget); }
    void clear()
    {
        all_ = QRegion();
        byWidget_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            byWidget_[widget] += region;
            all_ += region.translated(widget == &root_ ? QPoint() : widget->mapTo(&root_, QPoint()));
        }
        return false;
    }

private:
    QWidget& root_;
    QRegion all_;
    QHash<const QWidget*, QRegion> byWidget_;
};

}
