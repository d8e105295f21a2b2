/*
 * Checks that the symbol names used in the program's sources have icons, that the icons can be
 * told apart and that they stand out from the window colour. The names are collected by scanning
 * the source tree at run time, so a new literal is covered without touching this test. Each name
 * is painted into a small image by render(), and difference() compares two such images by
 * coverage. The contrast test works on colours instead and uses luminance().
 */
#include "app/Design/Symbols.hpp"

#include "app/Design/SymbolShapes.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/NavSection.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// Image side and symbol size in one; difference() relies on all images having it.
constexpr int edge = 32;

// Every symbol name the program's sources use: the dotted names in string literals (file names and
// versions aside), the pages' icons and the single-word names the table knows, wherever they appear.
QStringList symbolNamesUsedUnderApp()
{
    // A set, since the same name may turn up in several files.
    QSet<QString> names;
    const QStringList known = Symbols::knownNames();
    // Matches a whole literal of lowercase letters, digits and dots that starts with a letter:
    // "moon.stars.fill" is taken, while a capital, space or underscore rules a literal out.
    static const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)*)\""));
    static const QStringList fileSuffixes{QStringLiteral("lock"), QStringLiteral("socket"), QStringLiteral("json"),
        QStringLiteral("conf"), QStringLiteral("png"), QStringLiteral("desktop"), QStringLiteral("theme"),
        QStringLiteral("sh"), QStringLiteral("db"), QStringLiteral("ini"), QStringLiteral("app")};
    QDirIterator files(QStringLiteral(ORVANTIS_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.hpp")},
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The tables themselves list every mapped name, used or not.
        if (path.endsWith(QStringLiteral("Design/Symbols.cpp")) || path.endsWith(QStringLiteral("Design/SymbolShapes.cpp")))
            continue;
        // Menu items are named by dotted object names ("view.cpu"), which are no symbols.
        if (path.contains(QStringLiteral("App/MenuCommands.")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            const bool dotted = name.contains(QLatin1Char('.'));
            // Looks at the last part only: "instance.lock" is skipped as a file name. A single
            // word has no suffix and goes on to the next check.
            if (dotted && fileSuffixes.contains(name.section(QLatin1Char('.'), -1)))
                continue;
            // A dotted name is kept even when the table lacks it, which is how a missing icon
            // comes to light in the test. A single word could be any text, so it counts only when
            // the table knows it.
            if (dotted || known.contains(name))
                names.insert(name);
        }
    }
    // These names come from a function, so they are added whether or not the scan met them.
    for (const NavSection section : allNavSections)
        names.insert(QString::fromUtf8(systemImage(section).data()));
    // The order of a QSet is not fixed; sorting keeps failure output the same from run to run.
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

QImage render(const QString& name, const QColor& color, const QColor& background = Qt::transparent)
{
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    Symbols::paint(painter, QRectF(0, 0, edge, edge), name, color, edge);
    // Painting has to be finished before the image is converted.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The share of pixels whose coverage differs clearly between two renderings.
double difference(const QImage& a, const QImage& b)
{
    // Only alpha is compared, so both images need a transparent background; over an opaque one the
    // result would be 0. The margin of 96 out of 255 ignores small antialiasing differences. Of
    // 1024 pixels, a share above 0.04 means at least 41.
    int differing = 0;
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96)
                ++differing;
    return double(differing) / (edge * edge);
}

double luminance(const QColor& color)
{
    // The sRGB curve is linear near black and a power above that. Black gives 0 and white 1; alpha
    // plays no part.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

TEST(SymbolsTest, EveryNameUsedUnderAppIsMappedAndNoTwoLookAlike)
{
    test::widgetApp();
    const QStringList names = symbolNamesUsedUnderApp();
    // Guards against a scan that finds next to nothing, which would let the loops below pass
    // without checking anything.
    ASSERT_GT(names.size(), 12);
    // The reference for the fallback, painted at the same size and in the same colour as the
    // symbols, so only the shape can differ.
    const QImage ring = [] {
        QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SymbolShapes::paintRing(painter, QRectF(0, 0, edge, edge), Qt::black);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }();
    std::vector<QImage> images;
    for (const QString& name : names) {
        EXPECT_TRUE(Symbols::isKnown(name)) << name.toStdString() << " has no icon";
        images.push_back(render(name, Qt::black));
        EXPECT_GT(difference(images.back(), ring), 0.05) << name.toStdString() << " draws the fallback ring";
        EXPECT_TRUE(test::anyPaintedPixel(images.back(), images.back().rect())) << name.toStdString();
    }
    // Starting at i + 1 compares each pair once and no image with itself.
    for (std::size_t i = 0; i < images.size(); ++i)
        for (std::size_t j = i + 1; j < images.size(); ++j)
            EXPECT_GT(difference(images[i], images[j]), 0.04)
                << names[int(i)].toStdString() << " and " << names[int(j)].toStdString() << " look alike";
}

TEST(SymbolsTest, EveryMappedSymbolIsDistinctAndTheStatePairsDiffer)
{
    test::widgetApp();
    // The whole table this time, including names that the source scan does not find.
    const QStringList names = Symbols::knownNames();
    std::vector<QImage> images;
    for (const QString& name : names) {
        EXPECT_TRUE(Symbols::isKnown(name)) << name.toStdString() << " is not installed";
        images.push_back(render(name, Qt::black));
    }
    for (std::size_t i = 0; i < images.size(); ++i)
        for (std::size_t j = i + 1; j < images.size(); ++j)
            EXPECT_GT(difference(images[i], images[j]), 0.04)
                << names[int(i)].toStdString() << " and " << names[int(j)].toStdString() << " look alike";
    // These pairs must differ by more than 0.1, at least 103 pixels, where 0.04 is enough for the
    // rest.
    const std::pair<const char*, const char*> pairs[] = {{"checkmark", "laptopcomputer"},
        {"exclamationmark.triangle.fill", "checkmark.circle.fill"}, {"pip.enter", "pip.exit"},
        {"pause.fill", "play.fill"}, {"moon.stars.fill", "sun.max.fill"}, {"checkmark", "server.rack"}};
    for (const auto& [a, b] : pairs)
        EXPECT_GT(difference(render(QString::fromLatin1(a), Qt::black), render(QString::fromLatin1(b), Qt::black)), 0.1)
            << a << " / " << b;
}

TEST(SymbolsTest, SymbolsInTheLabelColourStandOutFromTheBackdropInBothAppearances)
{
    test::widgetApp();
    for (const bool dark : {false, true}) {
        // The palette and the label colour depend on the scheme, so it is switched before either
        // is read.
        test::setDarkScheme(dark);
        const QColor background = QApplication::palette().color(QPalette::Window);
        const QColor label = Theme::primaryLabel();
        for (const QString& name : symbolNamesUsedUnderApp()) {
            const QImage image = render(name, label, background);
            // The most covered pixel carries the symbol's colour over the background.
            QColor darkest = background;
            // Starts at the background itself, so a symbol that paints nothing ends with a
            // contrast of 1 and fails.
            double strongest = 0;
            for (int y = 0; y < edge; ++y)
                for (int x = 0; x < edge; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // The absolute distance serves both schemes: in the dark one the pixel kept is
                    // the lightest, despite the variable's name.
                    const double distance = std::abs(luminance(pixel) - luminance(background));
                    if (distance > strongest) {
                        strongest = distance;
                        darkest = pixel;
                    }
                }
            // The contrast ratio adds 0.05 to both luminances, so black on white gives 1.05 / 0.05
            // = 21 and a black background does not divide by zero.
            const double a = luminance(darkest) + 0.05;
            const double b = luminance(background) + 0.05;
            EXPECT_GE(std::max(a, b) / std::min(a, b), 4.5)
                << name.toStdString() << (dark ? " dark" : " light");
        }
    }
    // The scheme outlives this test, and there is no fixture here to reset it.
    test::setDarkScheme(false);
}

}
}
