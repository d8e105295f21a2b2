/*
 * Drives the real host sheet through its fields and buttons against a local SSH server and
 * keyring, and checks what reaches the store, the keyring and the status line. The fixture points
 * HOME at a temporary folder before a store is made, so the SSH config read is the one written
 * there. A test usually builds a store around a chosen ssh command, opens a sheet on it, enters a
 * host, and then clicks Test, Save or Connect. Results arrive through the event loop, so the tests
 * poll for them or process events before looking.
 */
#include "StoreSSHSupport.hpp"

#include "app/Views/Remote/HostSwitcherSheet.hpp"
#include "app/Views/Remote/HostSheetParts.hpp"
#include "app/Views/SidebarNodeSelector.hpp"
#include "core/Platform/linux/LibsecretVault.hpp"
#include "core/Remote/SSHKeychainStore.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <thread>

// The host sheet over the sshd and keyring peers, with a temporary HOME holding a real ~/.ssh/config.
namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::waitUntil;

std::string hostName()
{
    // The buffer starts zeroed and the call is told it is one byte shorter, so the text stays
    // terminated even when a long name is cut.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

std::string onlineProcessors()
{
    // getconf ends its output with a newline: "8\n" becomes "8", which the key login case then
    // expects as "8C" at the end of the message.
    std::string out = test::runProgram({ "getconf", "_NPROCESSORS_ONLN" }).output;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

class HostSheetOnPeers : public test::SSHPeerTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the config written below needs the peer's port and user.
        test::SSHPeerTest::SetUp();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/orvantis-sheet-home-XXXXXX";
        home = ::mkdtemp(pattern);
        std::filesystem::create_directories(home / ".ssh");
        // Only the second block names a destination; the first holds an option for all hosts. The
        // key path starts with ~ so that the import test can check its expansion against this
        // HOME. The temporary stream closes at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(home / ".ssh" / "config") << fmt::format(
            "Host *\n    ServerAliveInterval 30\n\nHost peer-box\n    HostName 127.0.0.1\n    Port {}\n"
            "    User {}\n    IdentityFile ~/.ssh/id_peer\n",
            peer.port, peer.user());
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        // With an error code, remove_all does not throw on a file it can't delete, so the base's
        // TearDown still runs.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        test::SSHPeerTest::TearDown();
    }

    // Each call replaces the fixture, so stores are made one at a time; the loop over the Test
    // button's cases keeps its store local to one pass for this.
    std::unique_ptr<TelemetryStore> makeStore(const std::string& wrapper = "ssh")
    {
        fixture = std::make_unique<test::SSHStoreFixture>(peer, wrapper);
        auto environment = fixture->environment();
        environment.loadSSHConfigHosts = [] { return SSHConfigParser::loadDefault(); };
        return fixture->makeStore(std::move(environment));
    }

    // The sheet deletes itself after closing, which the save-and-connect test waits for, so the
    // returned pointer must not be used once the sheet has closed and events have run. The flag
    // set here is the one that closing has to clear.
    HostSwitcherSheet* present(TelemetryStore& store)
    {
        store.setIsHostSheetPresented(true);
        auto* sheet = new HostSwitcherSheet(store, passwords);
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // The rows made at presentation are shown by the next turn of the event loop.
        QCoreApplication::processEvents();
        return sheet;
    }

    // An empty password clears its field. The display name is left as it is, and a test that needs
    // one sets it itself.
    void fill(HostSwitcherSheet& sheet, const RemoteHostConfig& host, const std::string& password = {})
    {
        sheet.hostField()->setText(QString::fromStdString(host.host));
        sheet.userField()->setText(QString::fromStdString(host.user));
        sheet.portField()->setText(QString::number(host.port));
        sheet.identityField()->setText(QString::fromStdString(host.identityFilePath));
        sheet.passwordField()->setText(QString::fromStdString(password));
    }

    // Runs the Test button and waits for its result.
    QString testResult(HostSwitcherSheet& sheet, std::chrono::milliseconds deadline = 20s)
    {
        QTest::mouseClick(sheet.testButton(), Qt::LeftButton);
        // The click is handled before mouseClick returns, so the test must already be marked as
        // running. Otherwise the wait below could end at once, before there is a result.
        EXPECT_TRUE(sheet.isTesting());
        EXPECT_TRUE(waitUntil([&] { return !sheet.isTesting(); }, deadline));
        return sheet.statusMessage().value_or(QString());
    }

    std::filesystem::path home;
    std::unique_ptr<test::SSHStoreFixture> fixture;
    SSHKeychainStore passwords { std::make_unique<LibsecretVault>() };
};

// A separate program reads the keyring, so the check does not depend on the application's own
// reading code. The secret is found by the service name and the host's id; a missing one gives a
// non-zero exit code and no output.
test::ProgramResult lookup(const UUID& id)
{
    return test::runProgram({ "secret-tool", "lookup", "service", "vexmoor.Orvantis.ssh", "account", id.text() });
}

TEST_F(HostSheetOnPeers, ImportsFromSSHConfigAndKeepsPasswordsInTheKeyring)
{
    auto store = makeStore();
    HostSwitcherSheet* sheet = present(*store);
    ASSERT_EQ(sheet->sshConfigEntries().size(), 1U) << "the wildcard block is left out";
    auto imports = sheet->hostList()->findChildren<QPushButton*>("importHost");
    ASSERT_EQ(imports.size(), 1);
    QTest::mouseClick(imports[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(store->savedRemoteHosts().size(), 1U);
    const RemoteHostConfig imported = store->savedRemoteHosts()[0];
    EXPECT_EQ(imported.displayName, "peer-box");
    EXPECT_EQ(imported.identityFilePath, (home / ".ssh" / "id_peer").string());
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        // Both visibility and text are checked, so a mark that exists but is hidden does not
        // count.
        for (QLabel* label : sheet->hostList()->findChildren<QLabel*>("importedMark")) {
            if (label->isVisibleTo(sheet) && label->text() == "Added") {
                return true;
            }
        }
        return false;
    }));

    sheet->loadIntoForm(imported);
    sheet->passwordField()->setText(QString::fromStdString(peer.password()));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(store->savedRemoteHosts()[0].hasStoredPassword);
    EXPECT_EQ(lookup(imported.id).output, peer.password());

    // The host is taken from the store again because the copy in "imported" dates from before the
    // password was saved and lacks its flag.
    sheet->loadIntoForm(store->savedRemoteHosts()[0]);
    EXPECT_EQ(sheet->passwordField()->text().toStdString(), peer.password());
    // Saving with an empty field must remove the secret: the flag goes back to false and the
    // lookup finds nothing.
    sheet->passwordField()->clear();
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(store->savedRemoteHosts()[0].hasStoredPassword);
    EXPECT_NE(lookup(imported.id).exitCode, 0);
    EXPECT_EQ(lookup(imported.id).output, "");
    sheet->reject();
}

// The bus address names a socket that does not exist, so the keyring can't be reached. The
// password is not empty, so saving needs the keyring. Its failure must leave nothing half done:
// the sheet stays open, nothing connects, and neither the list in memory nor the settings gain a
// host.
TEST_F(HostSheetOnPeers, WithoutSecretServiceTheHostIsNotSaved)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
    auto store = makeStore();
    HostSwitcherSheet* sheet = present(*store);
    fill(*sheet, peer.passwordHost(), "secret");
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(store->savedRemoteHosts().empty());
    EXPECT_FALSE(store->connectionState().isRemote());
    EXPECT_TRUE(store->settings().value("Orvantis.remoteHosts").isNull());
    EXPECT_EQ(sheet->statusMessage(),
        "The password could not be saved to the keyring (Secret Service); the host was not saved.");
    sheet->reject();
}

TEST_F(HostSheetOnPeers, SaveAndConnectShowsTheHostConnected)
{
    auto store = makeStore();
    HostSwitcherSheet* sheet = present(*store);
    // Becomes null when the sheet is deleted, which a raw pointer could not show.
    QPointer<HostSwitcherSheet> watched(sheet);
    SidebarNodeSelector selector(*store);
    selector.show();
    fill(*sheet, peer.keyHost());
    sheet->displayNameField()->setText("peer");
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }));
    EXPECT_FALSE(store->isHostSheetPresented());
    EXPECT_TRUE(waitUntil([&] { return test::isConnected(*store); }, 20s));
    // The selector names the host and the latency of its last sample.
    const QRegularExpression connected(QString::fromUtf8("^peer, SSH · [1-9][0-9]* ms$"));
    // Each poll renders the selector before reading its description. The pattern wants a latency
    // without a leading zero: "peer, SSH · 12 ms" matches, "peer, SSH · 0 ms" does not.
    EXPECT_TRUE(waitUntil([&] {
        selector.grab();
        return connected.match(selector.accessibleDescription()).hasMatch();
    }, 20s)) << selector.accessibleDescription().toStdString();
    store->switchToLocal();
}

TEST_F(HostSheetOnPeers, TheTestButtonReportsWhatTheConnectionFound)
{
    // The latency differs from run to run, so the message is matched in pieces around it. On a
    // host called box, "Connected (12 ms): box · " fits both the prefix and this part.
    const std::string summary = " ms): " + hostName() + " · ";
    // One row of the table: "change" edits a copy of the peer's key host, or is empty to use it as
    // it stands, and "expected" judges the English message.
    struct Case {
        const char* what;
        std::string wrapper;
        std::function<void(RemoteHostConfig&)> change;
        std::string password;
        std::function<bool(const QString&)> expected;
    };
    // Declared before the table because a case captures it by reference, and it has to keep
    // listening while that case runs.
    test::FakeServer silent(std::nullopt);
    // The password cases clear the key path, since a key that logs in would hide whether the
    // password was used at all.
    const std::vector<Case> cases {
        { "key login", "ssh", nullptr, "",
            [&](const QString& m) {
                return m.startsWith("Connected (") && m.contains(QString::fromStdString(summary))
                    && m.endsWith(QString::fromStdString(" · " + onlineProcessors() + "C"));
            } },
        { "password login", "ssh", [](RemoteHostConfig& h) { h.identityFilePath.clear(); }, peer.password(),
            [&](const QString& m) { return m.startsWith("Connected (") && m.contains(QString::fromStdString(summary)); } },
        { "wrong password", "ssh", [](RemoteHostConfig& h) { h.identityFilePath.clear(); }, "not-the-password",
            [](const QString& m) { return m.startsWith("SSH authentication failed.") && m.contains("Permission denied"); } },
        { "refused port", "ssh", [](RemoteHostConfig& h) { h.port = test::closedPort(); }, "",
            [](const QString& m) { return m.contains("Connection refused"); } },
        { "changed host key", "ssh-changed-key", nullptr, "",
            [](const QString& m) { return m.startsWith("SSH host key mismatch/verification failed."); } },
        { "silent listener", "ssh", [&](RemoteHostConfig& h) { h.port = silent.port(); }, "",
            [](const QString& m) { return m.contains("timed out"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = makeStore(c.wrapper);
        HostSwitcherSheet* sheet = present(*store);
        RemoteHostConfig host = peer.keyHost();
        // Calling an empty std::function throws, and some cases have nothing to change.
        if (c.change) {
            c.change(host);
        }
        fill(*sheet, host, c.password);
        const QString english = testResult(*sheet);
        EXPECT_TRUE(c.expected(english)) << english.toStdString();
        EXPECT_EQ(sheet->statusSuccess(), english.startsWith("Connected ("));
        if (!sheet->statusSuccess()) {
            // This repeats the whole connection attempt, so a failing case takes twice its time,
            // time-outs included.
            store->setLanguageSetting(AppLanguage::polish);
            EXPECT_EQ(testResult(*sheet), english) << "the backend's English text in both languages";
        }
        // Testing a host must neither save it nor connect to it, whatever the result.
        EXPECT_TRUE(store->savedRemoteHosts().empty());
        EXPECT_FALSE(store->connectionState().isRemote());
        sheet->reject();
        // Events queued by closing the sheet are handled while this pass's store is still alive.
        QCoreApplication::processEvents();
    }
}

// ssh would read a destination with a leading dash as an option, and ProxyCommand makes it run a
// command. The host must be refused before any process starts, which the missing "spawned" file
// confirms.
TEST_F(HostSheetOnPeers, ADestinationThatIsAnOptionStartsNothing)
{
    auto store = makeStore("ssh-must-not-run");
    HostSwitcherSheet* sheet = present(*store);
    RemoteHostConfig host = peer.keyHost();
    host.host = "-oProxyCommand=x";
    fill(*sheet, host);
    EXPECT_EQ(testResult(*sheet), "Invalid SSH host configuration.");
    EXPECT_FALSE(std::filesystem::exists(peer.dir / "spawned"));
    sheet->reject();
}

TEST_F(HostSheetOnPeers, SlowSilentAgentTimesOutAndClosingMidTestLeavesNoChild)
{
    auto store = makeStore("ssh-silent-init");
    HostSwitcherSheet* sheet = present(*store);
    fill(*sheet, peer.keyHost());
    QTest::mouseClick(sheet->testButton(), Qt::LeftButton);
    // The child may show up under the wrapper's name or as ssh, so either one proves that the test
    // is under way before the sheet closes.
    ASSERT_TRUE(waitUntil([] { return !test::childrenNamed("ssh-silent-init").empty() || !test::childrenNamed("ssh").empty(); }, 5s));
    // Closing lets the test run on to its end; its result reaches no sheet.
    sheet->reject();
    EXPECT_TRUE(waitUntil([] { return test::childrenNamed("ssh").empty() && test::childrenNamed("ssh-silent-init").empty(); }, 20s));

    // The same store serves a second sheet, so the abandoned test must not keep a new one from
    // running to its own time-out.
    sheet = present(*store);
    fill(*sheet, peer.keyHost());
    EXPECT_EQ(testResult(*sheet, 20s), "SSH connection timed out.");
    sheet->reject();
}

TEST_F(HostSheetOnPeers, QuittingMidTestStopsItWithinASecond)
{
    auto store = makeStore("ssh-silent-init");
    QPointer<HostSwitcherSheet> sheet = present(*store);
    fill(*sheet, peer.keyHost());
    // The click is queued so that it happens inside exec(), as it would in the running program.
    QTimer::singleShot(0, [&] { QTest::mouseClick(sheet->testButton(), Qt::LeftButton); });
    bool sshRanAtQuit = false;
    QTimer::singleShot(2000, qApp, [&] {
        // Looked up just before quitting: with no ssh running, the time measured below would prove
        // nothing.
        sshRanAtQuit = !test::childrenNamed("ssh").empty();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(sshRanAtQuit) << "the test was still connecting when the program quit";
    const auto quitAt = std::chrono::steady_clock::now();
    // The wait allows 5 s although the limit is 1 s, so a slow stop fails with its measured time
    // instead of just timing out.
    ASSERT_TRUE(waitUntil([] { return test::childrenNamed("ssh").empty() && test::childrenNamed("ssh-silent-init").empty(); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - quitAt, 1s);
    QCoreApplication::processEvents();
    // Either the sheet is gone or it still counts as testing; a finished test here would mean that
    // a late result had reached it.
    EXPECT_TRUE(sheet.isNull() || sheet->isTesting()) << "no result is delivered after quitting";
}

}
}
