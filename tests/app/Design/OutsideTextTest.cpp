/*
 * Checks how text from outside is made fit for display: as plain text, as a title, as one line of
 * limited width and as a tooltip. The cleaning done by plain() is the base, and the tooltip test
 * uses its result as the expected text. Only the tests that measure fonts or lay out a document
 * call widgetApp() first.
 */
#include "app/Design/OutsideText.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <QFontMetricsF>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

TEST(OutsideTextTest, PlainDropsBidiOverridesAndTurnsControlsIntoSingleSpaces)
{
    // Direction marks vanish without a gap, while a run of control characters becomes one space:
    // "\r\n\t" gives a single one. Spaces at the end are kept, as the DEL in the bell row shows,
    // and markup passes through untouched.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {QStringLiteral("<b>x</b>"), QStringLiteral("<b>x</b>")},
        {QStringLiteral("two\nlines"), QStringLiteral("two lines")},
        {QStringLiteral("a\r\n\tb"), QStringLiteral("a b")},
        {QString::fromUtf8("\u202Eevil\u202C name \u2066iso\u2069"), QStringLiteral("evil name iso")},
        {QString::fromUtf8("x\u200Fy\u061Cz"), QStringLiteral("xyz")},
        {QString::fromUtf8("bell\x07!\x7F"), QStringLiteral("bell ! ")},
        {QString::fromUtf8("Zażółć 🚀 Ω"), QString::fromUtf8("Zażółć 🚀 Ω")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutsideText::plain(QStringView(c.input)), c.expected) << c.input.toStdString();
    EXPECT_EQ(OutsideText::plain(std::string_view("a\nb")), QStringLiteral("a b"));
}

TEST(OutsideTextTest, TitlesEscapeTheShortcutMarkerAndElideLongNames)
{
    // Qt reads a single & in a title as the shortcut marker and shows && as one, so each & is
    // doubled.
    EXPECT_EQ(OutsideText::title(std::string_view("Disk & SMART")), QStringLiteral("Disk && SMART"));
    EXPECT_EQ(OutsideText::title(std::string_view("&&")), QStringLiteral("&&&&"));
    const QString elided = OutsideText::title(QString(10000, QLatin1Char('W')), 60);
    // The limit includes the ellipsis: 59 letters and the mark make 60.
    EXPECT_EQ(elided.size(), 60);
    EXPECT_TRUE(elided.endsWith(QChar(0x2026)));
    // An emoji at the cut is dropped whole, not split into half a surrogate pair.
    const QString emoji = QString(58, QLatin1Char('a')) + QString::fromUtf8("🚀🚀🚀");
    // The letters fill units 0 to 57 and the first emoji units 58 and 59. Keeping 59 units before
    // the ellipsis would end on the emoji's first half, so that half must go as well.
    const QString cut = OutsideText::title(emoji, 60);
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

TEST(OutsideTextTest, OneLineFitsTheWidthWithoutBreaks)
{
    test::widgetApp();
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    // The line break sits near the front, so it survives the cut and shows whether it was turned
    // into a space.
    const std::string name = "first\nsecond " + std::string(10000, 'W');
    const QString line = OutsideText::oneLine(std::string_view(name), font, 200);
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.startsWith(QStringLiteral("first second")));
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), 200);
    EXPECT_EQ(OutsideText::oneLine(std::string_view("short"), font, 200), QStringLiteral("short"));
}

TEST(OutsideTextTest, ToolTipsShowMarkupLiterally)
{
    test::widgetApp();
    for (const char* name : {"<b>x</b>", "plain & simple", "a < b > c", "two\nlines"}) {
        const QString tip = OutsideText::toolTip(std::string_view(name));
        // Follows the choice Qt makes for a tooltip: text that looks like markup is laid out as
        // HTML, anything else as plain text. Either way the reader must see the cleaned name, so
        // "<b>x</b>" keeps its tags visible.
        QTextDocument document;
        if (Qt::mightBeRichText(tip))
            document.setHtml(tip);
        else
            document.setPlainText(tip);
        EXPECT_EQ(document.toPlainText(), OutsideText::plain(std::string_view(name))) << name;
    }
}

}
}
