/*
 * Checks that an index built from folders of desktop entries finds the icon for a program's path.
 * The main test writes small entries into two temporary folders, builds one index over both and
 * looks up a table of executables. An executable with no match, or whose entry has no icon, gives
 * an empty optional.
 */
#include "app/Views/Components/DesktopEntryIndex.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

TEST(DesktopEntryIndexTest, FindsIconsByExecTryExecAndWindowClass)
{
    test::TemporaryFolder first;
    test::TemporaryFolder second;
    first.write("applications/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\n"
                                               "Exec=\"/opt/My Editor/bin/editor\" --new-window %F\n"
                                               "Icon=accessories-text-editor\nStartupWMClass=EditorMain\n");
    // Lies in a subfolder, so it is found only if folders are searched in depth. The command to
    // match is tool-runner, behind env and two assignments, and TryExec names a second program for
    // the same entry.
    first.write("applications/sub/tool.desktop", "[Desktop Entry]\nExec=env LANG=C FOO=1 tool-runner %u\n"
                                                 "TryExec=/usr/libexec/tool-helper\nIcon=/usr/share/pixmaps/tool.png\n");
    first.write("applications/actions.desktop", "[Desktop Entry]\nExec=first\nIcon=first-icon\n"
                                                "[Desktop Action new]\nExec=second\nIcon=action-icon\n");
    first.write("applications/noicon.desktop", "[Desktop Entry]\nExec=bare\n");
    // Has the same relative name as the entry in the first folder, so it must not replace that
    // one.
    second.write("applications/editor.desktop", "[Desktop Entry]\nExec=editor\nIcon=shadowed-icon\n");
    second.write("applications/other.desktop", "[Desktop Entry]\nExec=other\nIcon=other-icon\n");

    // The order of the list is the order of precedence.
    const DesktopEntryIndex index({qpath(first.path() / "applications"), qpath(second.path() / "applications")});
    struct Case {
        const char* executable;
        std::optional<QString> icon;
    };
    // The paths looked up need not equal the Exec text: /bin/other matches a bare "other", so the
    // file name decides there.
    const Case cases[] = {
        {"/opt/My Editor/bin/editor", QStringLiteral("accessories-text-editor")}, // the first folder wins
        {"/usr/local/bin/editormain", QStringLiteral("accessories-text-editor")}, // window class, any case
        {"/usr/bin/tool-runner", QStringLiteral("/usr/share/pixmaps/tool.png")},  // past env and its variables
        {"/usr/libexec/tool-helper", QStringLiteral("/usr/share/pixmaps/tool.png")},
        {"/bin/first", QStringLiteral("first-icon")},
        {"/bin/second", std::nullopt}, // desktop actions are not applications
        {"/bin/bare", std::nullopt},
        {"/bin/other", QStringLiteral("other-icon")},
        {"", std::nullopt},
        {"/usr/bin/unknown", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.iconFor(QString::fromUtf8(c.executable)), c.icon) << c.executable;
}

TEST(DesktopEntryIndexTest, MissingFoldersGiveAnEmptyIndex)
{
    // A folder that does not exist counts as an empty one and is no error.
    const DesktopEntryIndex index({QStringLiteral("/nonexistent/applications")});
    EXPECT_EQ(index.size(), 0);
}

}
}
