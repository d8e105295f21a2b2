// The running applications read from a real X server with a window manager: probe applications with
// `.desktop` entries in a private XDG tree, desktop furniture that must stay out, and windows that come
// and go while the store runs.

#include "app/State/RunningApplications.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/integration/X11TestSupport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace orvantis
{

void PrintTo(const RunningAppMetadata& app, std::ostream* out)
{
    *out << "{pid " << app.pid << ", \"" << app.localizedName << "\", id "
         << app.bundleIdentifier.value_or("none") << ", path " << app.bundlePath.value_or("none")
         << (app.isRegularApp ? ", regular}" : "}");
}

namespace
{

using test::ChildProcess;
using test::startProbe;
using test::startProbeAs;
using test::waitUntil;

class RunningApplicationsOnX : public ::testing::Test
{
protected:
    test::TemporaryFolder folder;
    std::filesystem::path dataHome = folder.path() / "data-home";
    std::filesystem::path dataDir = folder.path() / "data-dir";
    std::unique_ptr<test::XClient> client;

    void SetUp() override
    {
        // Read once per process, at the first listing: the private tree must be in place before.
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("XDG_DATA_DIRS",
            (folder.path() / "empty").string().append(":").append(dataDir.string()).c_str(), 1);
        folder.write("data-home/applications/org.orvantis.ProbeEditor.desktop",
            "[Desktop Entry]\nType=Application\nName=Probe Editor\nName[pl]=Edytor sondy\n"
            "Exec=probe-editor %F\nStartupWMClass=OrvEditor\n\n"
            "[Desktop Action new-window]\nName=New Window\nExec=probe-editor --new\n");
        folder.write("data-dir/applications/vendor/viewer.desktop",
            "[Desktop Entry]\nType=Application\nName=Probe "
            "Viewer\nExec=probe-viewer\nStartupWMClass=orvviewer\n");
        // Matched by its program, the window class being unknown to every entry.
        folder.write("data-dir/applications/orv-notes.desktop",
            "[Desktop Entry]\nType=Application\nName=Orvantis Notes\nExec=\"/opt/orv/orv-notes\" "
            "--new-window %U\n");
        client = test::openFixtureDesktop();
        ASSERT_TRUE(client);
    }

    // The probe under another program name (the name of its executable is what /proc shows).
    std::string probeNamed(const std::string& name) const
    {
        const std::filesystem::path copy = folder.path() / "bin" / name;
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(
            test::probeProgram(), copy, std::filesystem::copy_options::overwrite_existing);
        return copy.string();
    }

    std::string entryPath(const std::string& relative) const { return (folder.path() / relative).string(); }

    static RunningAppMetadata app(pid_t pid, std::string name, std::optional<std::string> id = std::nullopt,
        std::optional<std::string> path = std::nullopt)
    {
        return RunningAppMetadata { pid, std::move(name), std::move(id), std::move(path), true };
    }
};

TEST_F(RunningApplicationsOnX, ListsExactlyTheRegularApplicationsWithTheirDesktopEntries)
{
    ChildProcess editor = startProbe({ "--class", "OrvEditor", "--windows", "2" });
    ChildProcess viewer = startProbe({ "--class", "OrvViewer" });
    ChildProcess notes = startProbeAs(probeNamed("orv-notes"), { "--class", "SomethingElse" });
    ChildProcess unlisted = startProbe({ "--class", "Unlisted" });
    ChildProcess dock = startProbe({ "--class", "OrvDock", "--type", "dock" });
    ChildProcess desktop = startProbe({ "--class", "OrvDesktop", "--type", "desktop" });
    // A dock program whose window claims to be an ordinary one.
    ChildProcess plank = startProbeAs(probeNamed("plank"), { "--class", "Plank" });
    // A sandboxed application writes the pid of its own pid namespace, here a process without windows.
    ChildProcess sleeper = ChildProcess::spawn({ "/bin/sleep", "30" });
    ChildProcess sandboxed
        = startProbe({ "--class", "Sandboxed", "--claim-pid", std::to_string(sleeper.pid()) });
    ASSERT_TRUE(client->waitForWindowCount(sleeper.pid(), 1));
    for (const auto& [child, windows] : { std::pair { &editor, 2u }, { &viewer, 1u }, { &notes, 1u },
             { &unlisted, 1u }, { &dock, 1u }, { &desktop, 1u }, { &plank, 1u } }) {
        ASSERT_TRUE(client->waitForWindowCount(child->pid(), windows))
            << "probe " << child->pid() << " is not managed";
    }

    const RunningAppsMap expected {
        { editor.pid(),
            app(editor.pid(), "Probe Editor", "org.orvantis.ProbeEditor",
                entryPath("data-home/applications/org.orvantis.ProbeEditor.desktop")) },
        { viewer.pid(),
            app(viewer.pid(), "Probe Viewer", "vendor-viewer",
                entryPath("data-dir/applications/vendor/viewer.desktop")) },
        { notes.pid(),
            app(notes.pid(), "Orvantis Notes", "orv-notes",
                entryPath("data-dir/applications/orv-notes.desktop")) },
        { unlisted.pid(), app(unlisted.pid(), "Unlisted") },
        { sandboxed.pid(), app(sandboxed.pid(), "Sandboxed") },
    };
    EXPECT_EQ(readRunningApplications(), expected)
        << "the dock, the desktop, the plank program and the fixture's tray host stay out";
}

TEST_F(RunningApplicationsOnX, TheStoreFollowsWindowsOpenedClosedAndWithdrawn)
{
    test::StoreFixture fixture;
    fixture.folder.write("settings.conf", "[General]\nOrvantis.autoCheckUpdates=false\n");
    ChildProcess editor = startProbe({ "--class", "OrvEditor" });
    ChildProcess tray = startProbe({ "--class", "Unlisted" });
    ASSERT_TRUE(client->waitForWindowCount(editor.pid(), 1));
    ASSERT_TRUE(client->waitForWindowCount(tray.pid(), 1));

    auto store = fixture.makeStore();
    store->start();
    ASSERT_EQ(fixture.factory->made.size(), 1u);
    EXPECT_EQ(store->cachedRunningApps().size(), 2u);
    EXPECT_TRUE(store->cachedRunningApps().contains(editor.pid()));
    EXPECT_EQ(fixture.factory->lastRunningApps, store->cachedRunningApps()) << "handed to the local backend";

    const auto listed = [&](pid_t pid) { return store->cachedRunningApps().contains(pid); };
    ChildProcess viewer = startProbe({ "--class", "OrvViewer" });
    ASSERT_TRUE(waitUntil([&] { return listed(viewer.pid()); }));
    EXPECT_EQ(store->cachedRunningApps().at(viewer.pid()).localizedName, "Probe Viewer");
    EXPECT_TRUE(fixture.factory->lastRunningApps.contains(viewer.pid()));

    // Closed the way a window manager closes it: the probe exits.
    const auto editorWindows = client->windowsOf(editor.pid());
    ASSERT_EQ(editorWindows.size(), 1u);
    ASSERT_EQ(
        test::runForOutput({ test::probeProgram(), "close", std::to_string(editorWindows.front()) }), "");
    EXPECT_EQ(editor.wait(), 0);
    ASSERT_TRUE(waitUntil([&] { return !listed(editor.pid()); }));

    // Still running without a window (as in a tray): no longer an application on screen.
    ASSERT_GT(tray.pid(), 1);
    ::kill(tray.pid(), SIGUSR1);
    ASSERT_TRUE(waitUntil([&] { return !listed(tray.pid()); }));
    EXPECT_PRED1(test::isAwake, test::processState(tray.pid()));
    EXPECT_TRUE(listed(viewer.pid()));
    EXPECT_EQ(fixture.factory->lastRunningApps, store->cachedRunningApps());
}

}
}
