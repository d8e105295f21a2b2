/*
 * Checks the port table against real sockets: children started by the tests listen on free ports,
 * the store samples this machine, and the page's rows are compared with what ss reports. A test
 * first gets its servers running, then starts the store and shows the page, then finds rows by
 * port, PID and protocol. Buttons act on the real children, so their endings are confirmed with
 * waitpid after release(), while URLs are only recorded. Waits for the page keep processing
 * events, since results arrive over time.
 */
#include "app/Views/Network/NetworkPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Network/ListeningPortRow.hpp"
#include "app/Views/Network/ListeningPortsCard.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QAbstractButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The port table over this machine's real listeners: the test's own servers are found, opened, copied,
// ended and force quit through the page; nobody else's listener is ever signalled.
namespace orvantis {
namespace {

namespace fs = std::filesystem;

// A free port on 127.0.0.1 below 49152 (higher ones are never likely HTTP), TCP and UDP alike.
std::uint16_t freePort(int type, int offset = 0)
{
    // The process ID spreads the starting point so that test runs side by side tend to try
    // different ports: PID 12345 starts at 20000 + 3345 = 23345, then tries 23352. The highest
    // start, with offset 10000, is 38999, which leaves room to search; 0 means that nothing was
    // free.
    for (auto port = static_cast<std::uint16_t>(20000 + offset + getpid() % 9000); port < 49000; port += 7) {
        const int fd = socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // bind() alone shows whether the port is taken. The socket is closed at once because the
        // child has to bind the same port itself.
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free)
            return port;
    }
    return 0;
}

// True once something accepts TCP connections on the loopback port, so it shows that a child has
// got as far as listen() and has not merely started.
bool accepts(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The way a released child ended: its signal, or -1 when it exited or is still running at the deadline.
int terminatingSignal(pid_t pid)
{
    int status = 0;
    // 200 tries of 25 ms give about five seconds. waitpid with WNOHANG returns 0 while the child
    // runs, and qWait keeps the page's events going in between.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        QTest::qWait(25);
    }
    return -1;
}

struct Socket {
    bool isTCP = true;
    std::uint16_t port = 0;
    std::set<std::int32_t> pids;
    // Compares protocol, port and owners together. A std::set can then hold these, and a socket
    // whose owners changed between two ss reads counts as a different one.
    auto operator<=>(const Socket&) const = default;
};

int numberAt(const std::string& text, std::size_t at)
{
    // Stays -1 when no digits follow, as for a "*" port; otherwise parsing stops at the first
    // other character, so "12,fd=3" gives 12.
    int value = -1;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

// `ss` lines: "tcp LISTEN 0 5 127.0.0.1:8000 0.0.0.0:* users:(("python3",pid=12,fd=3))"; with one protocol
// asked for, ss leaves out the first column. Sockets whose owner ss cannot name are skipped.
std::set<Socket> ssSockets(const std::vector<std::string>& arguments)
{
    std::set<Socket> sockets;
    std::istringstream lines(test::runForOutput(arguments));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string netid, state, recv, send, local;
        fields >> netid;
        // Without the protocol column the first word is already the state, such as LISTEN, so it
        // is moved there and TCP is assumed. Only a TCP-only call may therefore leave the column
        // out.
        if (netid != "tcp" && netid != "udp") {
            state = netid;
            netid = "tcp";
        } else {
            fields >> state;
        }
        fields >> recv >> send >> local;
        // The last colon, because an IPv6 address has its own: "[::1]:8000".
        const auto colon = local.rfind(':');
        if (colon == std::string::npos)
            continue;
        Socket socket;
        socket.isTCP = netid == "tcp";
        const int port = numberAt(local, colon + 1);
        if (port <= 0)
            continue;
        socket.port = static_cast<std::uint16_t>(port);
        // One socket can have several owners, for instance a server and its workers: "pid=10,fd=6"
        // and "pid=11,fd=6" on one line give {10, 11}. Adding 4 steps over "pid=".
        for (std::size_t at = line.find("pid="); at != std::string::npos; at = line.find("pid=", at + 4))
            socket.pids.insert(numberAt(line, at + 4));
        if (!socket.pids.empty())
            sockets.insert(socket);
    }
    return sockets;
}

class ListeningPortsLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store().setLanguageSetting(AppLanguage::english);
        store().openURL = [this](const QUrl& url) { opened.push_back(url); };
    }
    void TearDown() override
    {
        // The store is stopped before the page goes, and the page goes before the store it was
        // built on.
        store().stop();
        page.reset();
    }
    TelemetryStore& store() { return *views.store; }

    // Starts the store on this machine and shows the page once every given pid is a listed process.
    void showPageWith(const std::vector<pid_t>& pids)
    {
        store().start();
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            for (const pid_t pid : pids) {
                if (std::ranges::find(store().processes(), pid, &ProcessEntry::pid) == store().processes().end())
                    return false;
            }
            return true;
        }, std::chrono::seconds(20)));
        page = std::make_unique<NetworkPerformanceView>(store());
        page->resize(1280, 900);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    ListeningPortRow* waitForRow(std::uint16_t port, pid_t pid, bool isTCP = true)
    {
        ListeningPortRow* found = nullptr;
        test::waitUntil([&] {
            QCoreApplication::processEvents();
            for (ListeningPortRow* row : page->portsCard()->shownRows()) {
                // The port alone is not enough: TCP and UDP may use the same number, and several
                // processes may share one socket.
                if (row->entry().port == port && row->entry().pid == pid && row->entry().isTCP == isTCP)
                    found = row;
            }
            return found != nullptr;
        }, std::chrono::seconds(15));
        return found;
    }

    QMessageBox* confirmation()
    {
        test::waitUntil([&] {
            QCoreApplication::processEvents();
            return page->confirmation() != nullptr && page->confirmation()->isVisible();
        });
        return page->confirmation();
    }

    void press(QMessageBox* box, const char* name)
    {
        // Found by object name, so the lookup does not depend on the button's label or the
        // language.
        auto* button = box->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        QCoreApplication::processEvents();
    }

    test::ViewStore views;
    std::unique_ptr<NetworkPerformanceView> page;
    std::vector<QUrl> opened;
};

TEST_F(ListeningPortsLiveTest, RowsMatchSsAndTheTestServerIsOpenedCopiedAndEnded)
{
    const std::uint16_t port = freePort(SOCK_STREAM);
    ASSERT_NE(port, 0);
    test::ChildProcess server = test::ChildProcess::spawn(
        {"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", "/usr/share/doc"});
    ASSERT_TRUE(test::waitUntil([&] { return accepts(port); }));
    showPageWith({server.pid()});

    // ss is read on both sides of the page's refresh. Only sockets present in both reads are
    // required as rows, so one that opens or closes meanwhile is left out of the check.
    const auto before = ssSockets({"ss", "-Htulpn"});
    page->portsCard()->refreshButton()->click();
    ListeningPortRow* row = waitForRow(port, server.pid());
    ASSERT_NE(row, nullptr);
    const auto after = ssSockets({"ss", "-Htulpn"});
    const auto tcpOnly = ssSockets({"ss", "-Htlpn"});

    // Every socket both ss reads agree on, of a process the store lists, is a row with one of its pids.
    std::set<std::int32_t> listed;
    for (const ProcessEntry& process : store().processes())
        listed.insert(process.pid);
    const auto rows = page->portsCard()->shownRows();
    for (const Socket& socket : before) {
        if (!after.contains(socket) || std::ranges::none_of(socket.pids, [&](int pid) { return listed.contains(pid); }))
            continue;
        const bool shown = std::ranges::any_of(rows, [&](ListeningPortRow* candidate) {
            return candidate->entry().port == socket.port && candidate->entry().isTCP == socket.isTCP &&
                   socket.pids.contains(candidate->entry().pid);
        });
        EXPECT_TRUE(shown) << (socket.isTCP ? "tcp " : "udp ") << socket.port;
    }
    for (ListeningPortRow* candidate : rows) {
        if (!candidate->entry().isTCP)
            continue;
        const bool inSs = std::ranges::any_of(tcpOnly, [&](const Socket& socket) {
            return socket.port == candidate->entry().port && socket.pids.contains(candidate->entry().pid);
        });
        EXPECT_TRUE(inSs) << "tcp " << candidate->entry().port << " pid " << candidate->entry().pid;
    }

    // The exe link under /proc points at the file really running. /usr/bin/python3 is often a
    // symlink, so the expected name may be python3.11 and not python3.
    const std::string exeName = fs::read_symlink("/proc/" + std::to_string(server.pid()) + "/exe").filename().string();
    EXPECT_EQ(row->row().port, QStringLiteral(":%1").arg(port));
    EXPECT_EQ(row->row().processName.toStdString(), exeName);
    ASSERT_FALSE(row->browserButton()->isHidden());
    ASSERT_FALSE(row->curlButton()->isHidden());

    row->curlButton()->click();
    const QString command = QGuiApplication::clipboard()->text();
    EXPECT_EQ(command, QStringLiteral("curl -i http://localhost:%1").arg(port));
    ASSERT_TRUE(store().terminationBanner().has_value());
    EXPECT_EQ(store().terminationBanner()->message, "Copied command: " + command.toStdString());
    // The copied text is run as it stands; -i prints the status line, where " 200 " shows that the
    // server answered.
    const std::string response = test::runForOutput({"sh", "-c", command.toStdString()});
    EXPECT_NE(response.find(" 200 "), std::string::npos) << response;
    row->browserButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    // Cancel signals nothing.
    row->endButton()->click();
    QMessageBox* alert = confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Terminate process listening on port?");
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Process %1 (PID %2) is listening on TCP port :%3.")
                                            .arg(QString::fromStdString(exeName))
                                            .arg(server.pid())
                                            .arg(port));
    press(alert, "portKillCancel");
    EXPECT_FALSE(page->pendingPortKill());
    // Leaves time for a signal sent by mistake to take effect. Signal 0 below delivers nothing and
    // only asks whether the PID exists.
    QTest::qWait(200);
    EXPECT_EQ(kill(server.pid(), 0), 0);

    row->endButton()->click();
    press(confirmation(), "portKillConfirm");
    // release() comes before waiting because terminatingSignal() reaps the child itself; the PID
    // is kept for the banner text.
    const pid_t pid = server.release();
    EXPECT_EQ(terminatingSignal(pid), SIGTERM);
    const std::string banner = "Terminated " + exeName + " (PID " + std::to_string(pid) + ").";
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return store().terminationBanner() && store().terminationBanner()->message == banner;
    }));
}

TEST_F(ListeningPortsLiveTest, ForceQuitUdpRowsHostileNamesAndSearchAcrossSamples)
{
    const std::uint16_t stubborn = freePort(SOCK_STREAM);
    // This child ignores SIGTERM, so an ordinary terminate would leave it running and SIGKILL is
    // needed to end it.
    test::ChildProcess ignoring = test::ChildProcess::spawn({"/usr/bin/python3", "-c",
        "import signal,socket,time\n"
        "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
        "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
        "s.bind(('127.0.0.1'," + std::to_string(stubborn) + ")); s.listen(1)\n"
        "time.sleep(600)\n"});
    // Waiting here also matters for hostilePort below: that search starts at the same number and
    // finds it taken only once this child is bound. With 23345 in use it goes on to 23352.
    ASSERT_TRUE(test::waitUntil([&] { return accepts(stubborn); }));
    const std::uint16_t udpPort = freePort(SOCK_DGRAM, 10000);
    test::ChildProcess udp = test::ChildProcess::spawn({"/usr/bin/python3", "-c",
        "import socket,time\n"
        "s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1'," + std::to_string(udpPort) + "))\n"
        "time.sleep(600)\n"});
    test::TemporaryFolder folder;
    const fs::path hostile = folder.path() / "<img src=x>";
    // The file name becomes the process name, which puts markup characters into a row and a
    // prompt.
    fs::copy_file("/usr/bin/python3.11", hostile);
    const std::uint16_t hostilePort = freePort(SOCK_STREAM);
    test::ChildProcess named = test::ChildProcess::spawn(
        {hostile.string(), "-m", "http.server", std::to_string(hostilePort), "--bind", "127.0.0.1"});
    ASSERT_TRUE(test::waitUntil([&] { return accepts(hostilePort); }));
    showPageWith({ignoring.pid(), udp.pid(), named.pid()});
    page->portsCard()->refreshButton()->click();

    ListeningPortRow* udpRow = waitForRow(udpPort, udp.pid(), false);
    ASSERT_NE(udpRow, nullptr);
    EXPECT_TRUE(udpRow->browserButton()->isHidden());
    EXPECT_TRUE(udpRow->curlButton()->isHidden());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), udpRow->mapToGlobal(QPoint(5, 5)));
    // sendEvent() returns only when the handler has, so the menu has to open without blocking for
    // the next check to be reached.
    QCoreApplication::sendEvent(udpRow, &menuEvent);
    ASSERT_NE(page->portsCard()->openMenu(), nullptr);
    EXPECT_EQ(page->portsCard()->openMenu()->actions().front()->text(), "Open in Processes");
    page->portsCard()->openMenu()->close();

    ListeningPortRow* hostileRow = waitForRow(hostilePort, named.pid());
    ASSERT_NE(hostileRow, nullptr);
    EXPECT_EQ(hostileRow->row().processName, "<img src=x>");
    EXPECT_LE(page->portsCard()->width(), page->width());
    hostileRow->endButton()->click();
    QMessageBox* alert = confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("Process <img src=x> (PID %1)").arg(named.pid())));
    press(alert, "portKillCancel");

    // Typed search text and focus stay while samples come and go.
    page->activateWindow();
    QLineEdit* search = page->portsCard()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QString::number(stubborn));
    ASSERT_EQ(page->portsCard()->shownRows().size(), 1u);
    // Hands the store a fresh copy of its own list, a new sample with the same content; a real
    // reading is asked for next.
    store().setListeningPorts(std::vector<ListeningPortEntry>(store().listeningPorts()));
    store().refreshListeningPorts();
    QTest::qWait(1500);
    EXPECT_EQ(search->text(), QString::number(stubborn));
    EXPECT_TRUE(search->hasFocus());

    ListeningPortRow* stubbornRow = waitForRow(stubborn, ignoring.pid());
    ASSERT_NE(stubbornRow, nullptr);
    stubbornRow->forceButton()->click();
    alert = confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Force quit process holding port?");
    press(alert, "portKillConfirm");
    // SIGKILL shows that the force button took the other path: a SIGTERM would have been ignored
    // and this would give -1 after about five seconds.
    EXPECT_EQ(terminatingSignal(ignoring.release()), SIGKILL);
}

}
}
