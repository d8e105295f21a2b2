// The system information page's display rows on an X server of the test's own with two screens, one of
// them high-density, under a scale factor of 2: names and pixel sizes agree with what xrandr reports.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/SystemInfo/SystemInfoHardwareCards.hpp"
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"
#include "app/Views/SystemInfo/SystemInfoView.hpp"
#include "tests/app/support/RecordedStore.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QGuiApplication>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace orvantis {
namespace {

// Xvfb on a free display, told apart by the number it writes once it takes clients.
struct TwoScreenServer {
    test::ChildProcess process;
    std::string display;

    TwoScreenServer()
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        process = test::ChildProcess::fork([&] {
            ::close(ends[0]);
            ::dup2(ends[1], 3);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "3024x1964x24", "-screen",
                     "1", "1920x1080x24", static_cast<char*>(nullptr));
            return 127;
        });
        ::close(ends[1]);
        // The number and its newline come in two writes; closing the pipe between them kills Xvfb.
        std::string number;
        char byte = 0;
        while (number.size() < 16 && ::read(ends[0], &byte, 1) == 1 && byte != '\n')
            number += byte;
        ::close(ends[0]);
        if (byte == '\n' && !number.empty())
            display = ":" + number;
    }
};

// "name|pixels" of each monitor of one X screen, by xrandr.
std::vector<std::string> monitors(const std::string& screen)
{
    const std::optional<std::string> output = test::programOutput({"xrandr", "-d", screen, "--listmonitors"});
    EXPECT_TRUE(output.has_value()) << screen;
    std::vector<std::string> found;
    // " 0: +*screen 3024/800x1964/500+0+0  screen"
    static const std::regex line(R"(^\s*\d+:\s+\S+\s+(\d+)/\d+x(\d+)/\d+\S*\s+(\S+)\s*$)");
    std::istringstream lines(output.value_or(""));
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_match(text, match, line))
            found.push_back(match[3].str() + "|" + match[1].str() + " × " + match[2].str() + " px");
    }
    return found;
}

TEST(SystemInfoDisplaysOnX, TwoScreensAtScaleTwoAsXrandrSeesThem)
{
    TwoScreenServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";

    // The page runs in a child with its own application on that display, so the server can be stopped
    // by pid afterwards without ending a connection this process still holds.
    const std::string shown = test::outputOfChild(
        [&] {
            ::setenv("DISPLAY", server.display.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("QT_SCALE_FACTOR", "2", 1);
            return true;
        },
        [] {
            auto recorded = test::makeRecordedStore();
            (*recorded)->setLanguageSetting(AppLanguage::english);
            SystemInfoView page(**recorded);
            page.resize(1000, 800);
            page.show();
            QTest::qWait(50);
            page.refreshNow();
            std::string text = page.graphicsCard()->displaysHeading()->text().toStdString() + "\n";
            for (const DisplayRowView* row : page.graphicsCard()->displayRows()) {
                const SystemInfoModel::DisplayRow& shownRow = row->row();
                text += (shownRow.name + "|" + shownRow.detail + "|" + shownRow.pixels + "|" + shownRow.points + "\n")
                            .toStdString();
            }
            return text;
        });
    std::vector<std::string> rows;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u) << shown;
    EXPECT_EQ(rows[0], "Connected Displays (2)");

    std::vector<std::string> expected;
    for (const std::string& screen : {server.display + ".0", server.display + ".1"})
        for (const std::string& monitor : monitors(screen))
            expected.push_back(monitor);
    ASSERT_EQ(expected.size(), 2u);
    const std::string points[] = {"1512 × 982 pt", "960 × 540 pt"};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string name = expected[i].substr(0, expected[i].find('|'));
        const std::string pixels = expected[i].substr(expected[i].find('|') + 1);
        // Xvfb reports 0 Hz; Qt takes 60 for such a mode.
        EXPECT_EQ(rows[i + 1], name + "|Scale 2x HiDPI · 60 Hz|" + pixels + "|" + points[i]);
    }
    EXPECT_EQ(expected[0].substr(expected[0].find('|') + 1), "3024 × 1964 px");
    EXPECT_EQ(expected[1].substr(expected[1].find('|') + 1), "1920 × 1080 px");
}

}
}
