/*
 * Checks how program icons are looked up, drawn and kept, by calling a cache built over a chosen
 * list of desktop-entry folders. An executable path is first reduced to a key, then resolved to a
 * themed icon or to the fallback gear, and the result is stored under that key. The pixel tests
 * compare whole images with ones rasterized directly from the theme. The eviction tests build the
 * cache with no folders, so the outcome depends only on the paths and their order.
 */
#include "app/Views/Components/AppIconCache.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// QPixmap needs a running GUI application, so each test asks for the shared one before it touches
// an icon.
class AppIconCacheTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
};

// True once one pixel is more than half opaque, so faint antialiasing alone does not count as a
// picture. A null pixmap has no rows to scan and gives false.
bool hasVisiblePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 128)
                return true;
    return false;
}

TEST_F(AppIconCacheTest, KeysUseTheOutermostApplicationBundle)
{
    struct Case {
        const char* path;
        const char* key;
    };
    // The cut falls at the first path component ending in .app, so a helper bundle nested inside
    // Foo.app shares Foo's key. Paths without such a component stay whole, and .application must
    // not match by its first letters.
    const Case cases[] = {
        {"/Applications/Foo.app/Contents/MacOS/Foo", "/Applications/Foo.app"},
        {"/Applications/Foo.app/Contents/Helpers/Bar.app/Contents/MacOS/Bar", "/Applications/Foo.app"},
        {"/usr/bin/python3", "/usr/bin/python3"},
        {"/opt/Foo.app", "/opt/Foo.app"},
        {"/opt/Foo.application/Contents/x", "/opt/Foo.application/Contents/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppIconCache::keyFor(QString::fromUtf8(c.path)), QString::fromUtf8(c.key)) << c.path;
}

TEST_F(AppIconCacheTest, AnInstalledProgramGetsItsDesktopEntrysThemeIcon)
{
    // imagemagick (a project package) installs display-im6.q16 with a .desktop entry and hicolor icons.
    AppIconCache cache({QStringLiteral("/usr/share/applications")});
    const QPixmap icon = cache.icon(QStringLiteral("/usr/bin/display-im6.q16"), true);
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_DOUBLE_EQ(icon.devicePixelRatio(), 2.0);
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(32, 32));
    EXPECT_TRUE(hasVisiblePixels(icon));
    // Without this check, a lookup that failed and returned the gear could still pass the
    // visibility test above.
    EXPECT_NE(icon.toImage(), cache.fallbackDaemonImage().toImage());
    // Drawn from the theme icon the entry names.
    const QPixmap themed = AppIconCache::rasterize(QIcon::fromTheme(QStringLiteral("display-im6.q16")), 64, 32);
    // Both images come from the same 64 px, 32 pt drawing, so exact equality is possible and shows
    // which icon was chosen.
    EXPECT_EQ(icon.toImage(), themed.toImage());

    // An existing program without an entry: the icon of its file type from the theme.
    const QPixmap plain = cache.icon(QStringLiteral("/usr/bin/env"), false);
    EXPECT_EQ(plain.size(), QSize(64, 64));
    EXPECT_TRUE(hasVisiblePixels(plain));
    EXPECT_NE(plain.toImage(), icon.toImage());

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    // Adding a label to the layout makes the row its parent, so the labels are destroyed with the
    // row at the end of the test.
    for (const QPixmap& pixmap : {icon, plain, cache.fallbackDaemonImage()}) {
        auto* label = new QLabel;
        label->setPixmap(pixmap);
        layout->addWidget(label);
    }
    row.adjustSize();
    test::saveImage(test::renderOnBackdrop(row, true), QStringLiteral("AppIconCache"));
}

TEST_F(AppIconCacheTest, OwnDesktopEntryWithAThemeIconAndAnAbsoluteIconPath)
{
    test::TemporaryFolder folder;
    // The Exec line carries a %U argument after the program, so the match has to work on the
    // program path alone.
    folder.write("applications/term.desktop", "[Desktop Entry]\nExec=/opt/term/bin/my-term %U\nIcon=utilities-terminal\n");
    AppIconCache cache({QString::fromStdString((folder.path() / "applications").string())});
    // A GUI process skips the existence test: the path need not exist here.
    const QPixmap icon = cache.icon(QStringLiteral("/opt/term/bin/my-term"), true);
    const QPixmap expected = AppIconCache::rasterize(QIcon::fromTheme(QStringLiteral("utilities-terminal")), 64, 32);
    // Stops here if the theme lacks the icon: rasterizing a null icon gives a null pixmap, and the
    // comparison below would then say nothing about the lookup.
    ASSERT_FALSE(expected.isNull()) << "adwaita-icon-theme is missing";
    EXPECT_EQ(icon.toImage(), expected.toImage());
}

TEST_F(AppIconCacheTest, ProcessesWithoutAnIconGetTheFallbackGear)
{
    AppIconCache cache({});
    const QPixmap& fallback = cache.fallbackDaemonImage();
    // 48 pixels shown at 24 points means a ratio of 2, the same density as the 64 px icons at 32
    // points.
    EXPECT_EQ(fallback.size(), QSize(48, 48));
    EXPECT_EQ(fallback.deviceIndependentSize(), QSizeF(24, 24));
    EXPECT_TRUE(hasVisiblePixels(fallback));

    // An empty path: the gear, nothing stored.
    EXPECT_EQ(cache.icon(QString(), false).toImage(), fallback.toImage());
    EXPECT_EQ(cache.size(), 0);
    // A daemon path that does not exist here (a remote host's process): the gear, cached under its path.
    EXPECT_EQ(cache.icon(QStringLiteral("/remote/only/daemon"), false).toImage(), fallback.toImage());
    EXPECT_TRUE(cache.contains(QStringLiteral("/remote/only/daemon")));
    // Both executables of one bundle share one entry.
    cache.icon(QStringLiteral("/nowhere/Foo.app/Contents/MacOS/Foo"), false);
    cache.icon(QStringLiteral("/nowhere/Foo.app/Contents/Helpers/helper"), false);
    // The exact list also proves that the empty path left no entry and that the second Foo.app
    // call added none.
    EXPECT_EQ(cache.insertionOrder(),
              (QStringList{QStringLiteral("/remote/only/daemon"), QStringLiteral("/nowhere/Foo.app")}));
}

TEST_F(AppIconCacheTest, TheEightyFirstKeyEvictsTheFirstEvenAfterAHit)
{
    AppIconCache cache({});
    const auto path = [](int i) { return QStringLiteral("/missing/daemon-%1").arg(i); };
    // Indices 0 to 79 fill the cache exactly to its limit without pushing anything out.
    for (int i = 0; i < 80; ++i)
        cache.icon(path(i), false);
    EXPECT_EQ(cache.size(), 80);
    EXPECT_TRUE(cache.contains(path(0)));
    cache.icon(path(0), false); // a hit changes nothing in the order
    EXPECT_EQ(cache.insertionOrder().front(), path(0));
    // The 81st key removes path 0 although it was just used. Eviction by last use would have
    // removed path 1 instead, so the checks on both paths tell the two policies apart.
    cache.icon(path(80), false);
    EXPECT_EQ(cache.size(), 80);
    EXPECT_FALSE(cache.contains(path(0)));
    EXPECT_TRUE(cache.contains(path(1)));
    EXPECT_EQ(cache.insertionOrder().front(), path(1));
    EXPECT_EQ(cache.insertionOrder().back(), path(80));
}

TEST_F(AppIconCacheTest, RasterisingANullIconGivesTheSourceBack)
{
    EXPECT_TRUE(AppIconCache::rasterize(QIcon(), 64, 32).isNull());
}

}
}
