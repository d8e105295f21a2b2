#pragma once

// Shared by the store's X tests: the desktop of the xserver fixture, the probe applications and a plain
// xcb connection of the test's own that reads back what the X server holds, independent of Qt's.

#include "tests/app/support/WidgetTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"

#include <QProcess>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvantis::test
{

// Points this process at the fixture's display and session bus (ORVANTIS_X_STATE/env, written by
// peers/xserver-start.sh) and makes Qt use it. Call before the QApplication exists. Returns why it
// could not, or an empty text.
inline std::string useFixtureDisplay()
{
    const char* state = std::getenv("ORVANTIS_X_STATE");
    if (state == nullptr) {
        return "ORVANTIS_X_STATE is not set: run through ctest (fixture xserver)";
    }
    std::ifstream env(std::string(state) + "/env");
    if (!env) {
        return std::string("no ") + state + "/env: the xserver fixture did not start";
    }
    // Lines of the form: export NAME='value'
    bool hasDisplay = false;
    for (std::string line; std::getline(env, line);) {
        const std::string prefix = "export ";
        const auto equals = line.find('=');
        if (line.rfind(prefix, 0) != 0 || equals == std::string::npos || line.size() < equals + 3) {
            continue;
        }
        const std::string name = line.substr(prefix.size(), equals - prefix.size());
        const std::string value = line.substr(equals + 2, line.size() - equals - 3);
        ::setenv(name.c_str(), value.c_str(), 1);
        hasDisplay = hasDisplay || name == "DISPLAY";
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("XDG_RUNTIME_DIR", (std::string(state) + "/runtime").c_str(), 1);
    return hasDisplay ? std::string() : "the fixture's env names no DISPLAY";
}

// A window manager's view of the screen through a connection of the test's own.
class XClient
{
public:
    XClient()
        : connection_(xcb_connect(nullptr, nullptr))
    {
    }
    ~XClient() { xcb_disconnect(connection_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool isConnected() const { return xcb_connection_has_error(connection_) == 0; }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // The 32-bit values of a property of any type; empty when it is absent.
    std::vector<std::uint32_t> property(std::uint32_t window, const char* name)
    {
        std::vector<std::uint32_t> values;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_,
            xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    std::vector<std::uint32_t> clientList()
    {
        return property(xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root, "_NET_CLIENT_LIST");
    }

    // The managed windows whose _NET_WM_PID is the pid.
    std::vector<std::uint32_t> windowsOf(pid_t pid)
    {
        std::vector<std::uint32_t> windows;
        for (const std::uint32_t window : clientList()) {
            const auto owner = property(window, "_NET_WM_PID");
            if (!owner.empty() && owner.front() == static_cast<std::uint32_t>(pid)) {
                windows.push_back(window);
            }
        }
        return windows;
    }

    // Polls without running Qt's event loop, so the application under test sees nothing meanwhile.
    bool waitForWindowCount(
        pid_t pid, std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (windowsOf(pid).size() != count) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    xcb_connection_t* connection_;
};

// The test's Qt application on the fixture's desktop, and a connection of the test's own; none, with the
// failure recorded, when the desktop cannot be reached.
inline std::unique_ptr<XClient> openFixtureDesktop()
{
    if (const std::string problem = useFixtureDisplay(); !problem.empty()) {
        ADD_FAILURE() << problem;
        return nullptr;
    }
    widgetApp();
    auto client = std::make_unique<XClient>();
    if (!client->isConnected()) {
        ADD_FAILURE() << "cannot connect to the fixture's display";
        return nullptr;
    }
    return client;
}

// The probe application of peers/XProbe.c ("window" mode) under the given program path.
inline ChildProcess startProbeAs(const std::string& program, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments { program, "window" };
    arguments.insert(arguments.end(), options.begin(), options.end());
    return ChildProcess::spawn(arguments);
}

inline std::string probeProgram()
{
    return ORVANTIS_X_PROBE;
}

inline ChildProcess startProbe(const std::vector<std::string>& options)
{
    return startProbeAs(probeProgram(), options);
}

// Reads the clipboard through xclip while this process's event loop runs, so the page can answer the
// selection request.
inline QString pastedClipboard()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    for (int waited = 0; xclip.state() != QProcess::NotRunning && waited < 10000; waited += 20)
        QTest::qWait(20);
    EXPECT_EQ(xclip.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

}
