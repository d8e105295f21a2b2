/*
 * Checks which rows the palette builds for a query, in what order, with what texts, and what their
 * actions do. ResultsFixture fills a store with a few processes, sockets and remote hosts whose
 * numbers and names overlap, so that filters and ties show in the row ids. Rows are built anew
 * from the store on each call to results(), so a test can change the store in between. The
 * callbacks write their names into a shared list, which shows both what ran and in which order.
 * The last test uses a widened recording instead, to reach the limits of the lists.
 */
#include "app/Views/QuickZelkon/QuickZelkonResults.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <gtest/gtest.h>

using namespace orvantis;
using namespace orvantis::test;

namespace {

// Row ids are compared as text after these have been parsed into a UUID and written out again, so
// the letters in buildID have to be upper case to match.
const std::string prodID = "11111111-2222-3333-4444-555555555555";
const std::string buildID = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// The memory of 1024 * 1024 bytes is what the expected texts show as 1.0 MB, and the user name
// ends the subtitle of a found process.
ProcessEntry entry(Pid pid, std::string name, double cpu, ProcessStatus status = ProcessStatus::running)
{
    ProcessEntry e = process(pid, std::move(name), cpu, 1024 * 1024);
    e.status = status;
    e.userName = "ola";
    return e;
}

// The id comes back inside the row ids, as in port-s80, and a socket with tcp false gets the badge
// UDP.
ListeningPortEntry socket(std::string id, Pid pid, std::uint16_t port, std::string name, bool tcp = true)
{
    ListeningPortEntry s;
    s.id = std::move(id);
    s.pid = pid;
    s.port = port;
    s.isTCP = tcp;
    s.processName = std::move(name);
    return s;
}

// The id must be a well-formed UUID, since the parsed value is dereferenced without a check.
RemoteHostConfig host(const std::string& id, std::string name, std::string address, std::string user, int port)
{
    RemoteHostConfig h;
    h.id = *UUID::parse(id);
    h.displayName = std::move(name);
    h.host = std::move(address);
    h.user = std::move(user);
    h.port = port;
    return h;
}

struct ResultsFixture : ::testing::Test {
    // Declared before the store so that it is destroyed after it: the store is built from this
    // fixture's environment.
    StoreFixture fixture;
    std::unique_ptr<TelemetryStore> store;
    // Names of the callbacks in the order they ran. Nothing empties it between actions, so a test
    // clears it before the next one.
    std::vector<std::string> calls;
    QuickZelkonCallbacks callbacks {
        [this] { calls.push_back("dismiss"); },
        [this] { calls.push_back("openMain"); },
        [this] { calls.push_back("toggleHUD"); },
    };

    void SetUp() override
    {
        widgetApp();
        TelemetryStoreEnvironment environment = fixture.environment();
        // Stands in for this session's X server.
        environment.findDesktopSessionProcesses = [] { return std::unordered_set<std::int32_t> { 300 }; };
        store = std::make_unique<TelemetryStore>(testHardware(), std::move(environment));
        // The backend's order; 101 and 47 tie on CPU.
        const std::vector<ProcessEntry> processes {
            entry(8080, "lodz", 1), entry(101, "node", 5, ProcessStatus::stopped), entry(2, "kthreadd", 20),
            entry(47, "python3", 5), entry(300, "Xorg", 30), entry(4711, "Chrome Helper", 40),
            entry(9000, "ruby", 90),
        };
        store->setProcesses(processes);
        // By CPU: 9000, 4711, 300, 2, 101, 47. The empty query shows five of these six, so 47 is
        // the one left out.
        store->setTopCPUProcesses({ processes[6], processes[5], processes[4], processes[2], processes[1],
            processes[3] });
        // 47 has the status running, so it can be offered for resuming only through this set; 101
        // gets there by its stopped status.
        store->setFrozenByOrvantisPIDs({ 47 });
        store->setListeningPorts({ socket("s80", 9000, 80, "ruby"), socket("s3000", 101, 3000, "node"),
            socket("s8080", 8080, 8080, "lodz"), socket("s180", 47, 180, "python3", false) });
        store->setSavedRemoteHosts({ host(prodID, "Prod DB", "prod.example", "ola", 22),
            host(buildID, "Build", "build.local", "", 2222) });
        store->setLanguageSetting(AppLanguage::english);
        // Keeps the percentages as given, so 90 reads 90.0%.
        store->setUseNormalizedCPUScale(false);
    }

    // The index is built from the store's current processes on each call, so it cannot lag behind
    // a change made by the test.
    std::vector<QuickZelkonResultItem> results(std::string_view query) const
    {
        return buildQuickZelkonResults(query, *store, QuickZelkonProcessIndex(store->processes()), callbacks);
    }

    std::vector<std::string> ids(std::string_view query) const
    {
        std::vector<std::string> out;
        for (const QuickZelkonResultItem& item : results(query)) {
            out.push_back(item.id);
        }
        return out;
    }

    // The reference points into the given vector. With a temporary from results() it lasts until
    // the end of the full expression, enough to run an action or read a field; to keep the item
    // longer, the vector needs a name.
    const QuickZelkonResultItem& only(const std::vector<QuickZelkonResultItem>& items, std::string_view id)
    {
        const auto found = std::ranges::find(items, id, &QuickZelkonResultItem::id);
        EXPECT_NE(found, items.end()) << id;
        return *found;
    }
};

}

// The process commands sort by CPU, highest first, and a tie keeps the store's order: 101 and 47
// both have 5, and 101 comes first because it is listed first. Freezing leaves out 2 and 300,
// while kill still lists them.
TEST_F(ResultsFixture, EachCommandListsItsRowsInOrder)
{
    const std::string prod = "ssh-" + prodID;
    const std::string build = "ssh-" + buildID;
    struct Row {
        const char* query;
        std::vector<std::string> expected;
    };
    // A port query matches anywhere in the number: 80 finds 80, 8080 and 180 but not 3000, in the
    // store's order. A plain search for 47 finds the pids 4711 and 47, yet not the socket on port
    // 180 owned by 47, so a socket is not found by its owner's pid, though PYTHON finds it by
    // name. The local row stays whatever follows ssh, and "ssh local" also finds the Build host
    // through its address build.local.
    const Row rows[] = {
        { "", { "def-open", "def-hud", "top-9000", "top-4711", "top-300", "top-2", "top-101" } },
        { "kill", { "kill-9000", "kill-4711", "kill-300", "kill-2", "kill-101", "kill-47", "kill-8080" } },
        { "kill! py", { "kill-47" } },
        // pid 2 by the policy, 300 as this desktop's X server.
        { "freeze", { "freeze-9000", "freeze-4711", "freeze-101", "freeze-47", "freeze-8080" } },
        { "resume", { "resume-101", "resume-47" } },
        { ":80", { "port-s80", "port-jump-s80", "port-s8080", "port-jump-s8080", "port-s180", "port-jump-s180" } },
        { ":3000", { "port-s3000", "port-jump-s3000" } },
        { "ssh", { "ssh-local", prod, build } },
        { "ssh PROD", { "ssh-local", prod } },
        { "ssh local", { "ssh-local", build } },
        { "ssh zz", { "ssh-local" } },
        { "hud", { "hud-toggle", "hud-mode-microPill", "hud-mode-compactBars", "hud-mode-aiDev" } },
        { "pip bar", { "hud-set-compactBars" } },
        { "> hw", { "sec-systemInfo" } },
        { "80", { "proc-8080", "psearch-s80", "psearch-s8080", "psearch-s180" } },
        { "47", { "proc-4711", "proc-47" } },
        { "PYTHON", { "proc-47", "psearch-s180" } },
        { "zzz", {} },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ids(row.query), row.expected) << "query [" << row.query << "]";
    }

    // Click-through adds an unlock row: second in the default list, first in a filtered HUD list,
    // where it stays although "ai" does not ask for it.
    store->setHudClickThrough(true);
    EXPECT_EQ(ids(""), (std::vector<std::string> { "def-open", "def-hud-unlock", "def-hud", "top-9000", "top-4711",
                           "top-300", "top-2", "top-101" }));
    EXPECT_EQ(ids("hud ai"), (std::vector<std::string> { "hud-unlock", "hud-set-aiDev" }));
    // The four rows from the table above plus the unlock row.
    EXPECT_EQ(ids("hud").size(), 5u);
}

TEST_F(ResultsFixture, RowTextsInBothLanguages)
{
    struct Row {
        const char* query;
        std::string id;
        AppLanguage language;
        const char* title;
        const char* subtitle;
        const char* badge;
    };
    // Command words work in either language whatever the setting: ">sprzęt" is looked up here in
    // English. The setting decides only the texts and the decimal sign, so 90.0% becomes 90,0% in
    // Polish. A host without a user keeps the @ in its subtitle.
    const Row rows[] = {
        { ":80", "port-s80", AppLanguage::english, ":80 · ruby", "Terminate listening process (PID 9000)", "Kill PID" },
        { ":80", "port-s80", AppLanguage::polish, ":80 · ruby", "Zabij proces nasłuchujący (PID 9000)", "Zabij PID" },
        { ":80", "port-jump-s80", AppLanguage::english, "Inspect :80 in Processes", "ruby · PID 9000", "Inspect" },
        { ":80", "port-jump-s80", AppLanguage::polish, "Pokaż :80 w tabeli procesów", "ruby · PID 9000", "Przejdź" },
        { "ssh", "ssh-local", AppLanguage::english, "This Computer (Local)", "Switch telemetry to local machine",
            "Local" },
        { "ssh", "ssh-local", AppLanguage::polish, "Ten komputer (Lokalnie)", "Przełącz telemetrię na ten komputer",
            "Local" },
        { "ssh build", "ssh-" + buildID, AppLanguage::english, "Build", "@build.local:2222", "SSH" },
        { "freeze ruby", "freeze-9000", AppLanguage::english, "Freeze: ruby", "PID 9000 · CPU 90.0%", "SIGSTOP" },
        { "zamroź ruby", "freeze-9000", AppLanguage::polish, "Zamroź: ruby", "PID 9000 · CPU 90,0%", "SIGSTOP" },
        { "resume node", "resume-101", AppLanguage::polish, "Wznów: node", "PID 101", "SIGCONT" },
        { "kill ruby", "kill-9000", AppLanguage::english, "Terminate: ruby", "PID 9000 · 1.0 MB", "SIGTERM" },
        { "kill! ruby", "kill-9000", AppLanguage::polish, "Wymuś zakończenie: ruby", "PID 9000 · 1,0 MB", "SIGKILL" },
        { "hud", "hud-toggle", AppLanguage::english, "Show Floating HUD PiP", "Always-on-top floating overlay",
            "HUD" },
        { "hud", "hud-mode-compactBars", AppLanguage::polish, "Kompaktowe słupki", "Ustaw układ HUD PiP", "HUD" },
        { "hud pill", "hud-set-microPill", AppLanguage::english, "Show HUD PiP: Micro Pill",
            "Switch floating resource monitor", "HUD" },
        { ">sprzęt", "sec-systemInfo", AppLanguage::english, "Open Tab: SYSTEMINFO", "Jump to view in main window",
            "Tab" },
        { ">cpu", "sec-cpu", AppLanguage::polish, "Otwórz zakładkę: CPU", "Przejdź do widoku w głównym oknie", "Tab" },
        { "ruby", "proc-9000", AppLanguage::english, "ruby", "PID 9000 · RAM 1.0 MB · ola", "90.0%" },
        { "python", "psearch-s180", AppLanguage::polish, ":180 · python3", "Port nasłuchujący (PID 47)", "UDP" },
        { "", "def-open", AppLanguage::english, "Open Main Orvantis Window", "Full telemetry & charts view", "App" },
        { "", "def-hud", AppLanguage::polish, "Włącz Pływający HUD PiP", "Pływający mini-monitor zawsze na wierzchu",
            "HUD" },
        { "", "top-4711", AppLanguage::english, "Chrome Helper", "PID 4711 · 1.0 MB", "40.0%" },
    };
    for (const Row& row : rows) {
        // Set before the rows are built, since their texts are made at that point.
        store->setLanguageSetting(row.language);
        const auto items = results(row.query);
        // Bound to the named vector above, which keeps the item alive for the three checks.
        const QuickZelkonResultItem& item = only(items, row.id);
        EXPECT_EQ(item.title, row.title) << row.query << " " << row.id;
        EXPECT_EQ(item.subtitle, row.subtitle) << row.query << " " << row.id;
        EXPECT_EQ(item.badge, row.badge) << row.query << " " << row.id;
    }
    store->setLanguageSetting(AppLanguage::english);
    store->setIsHudVisible(true);
    EXPECT_EQ(only(results("hud"), "hud-toggle").title, "Hide Floating HUD PiP");
    EXPECT_EQ(only(results(""), "def-hud").title, "Hide Floating HUD PiP");
    EXPECT_EQ(only(results("ruby"), "proc-9000").accent, Theme::heatColor(90));
    // The scale divides by the four processors of the test hardware: 90 / 4 = 22.5.
    store->setUseNormalizedCPUScale(true);
    EXPECT_EQ(only(results("ruby"), "proc-9000").badge, "22.5%");
}

// Every action here is expected to end with dismiss, after whatever else it calls. The HUD layout
// and unlock rows change the store directly, while the toggle row and the rows leading to the main
// window go through their callbacks.
TEST_F(ResultsFixture, ActionsCallTheStoreAndCloseLast)
{
    // The query is the Polish layout name without its diacritics, and it matches although the
    // language is English.
    only(results("hud slupki"), "hud-set-compactBars").action();
    EXPECT_EQ(store->hudLayout(), HudLayoutMode::compactBars);
    EXPECT_TRUE(store->isHudVisible());
    EXPECT_EQ(calls, (std::vector<std::string> { "dismiss" }));

    calls.clear();
    // The action before has shown the HUD, so it is hidden again; otherwise the check below would
    // pass without the unlock row showing it.
    store->setIsHudVisible(false);
    store->setHudClickThrough(true);
    only(results(""), "def-hud-unlock").action();
    EXPECT_FALSE(store->hudClickThrough());
    EXPECT_TRUE(store->isHudVisible());

    calls.clear();
    only(results("hud"), "hud-toggle").action();
    EXPECT_EQ(calls, (std::vector<std::string> { "toggleHUD", "dismiss" }));

    calls.clear();
    only(results("> ram"), "sec-memory").action();
    EXPECT_EQ(calls, (std::vector<std::string> { "openMain", "dismiss" }));

    calls.clear();
    only(results("ruby"), "proc-9000").action();
    EXPECT_EQ(calls, (std::vector<std::string> { "openMain", "dismiss" }));

    // The socket's owner has left the sample by the time the row runs: only the palette closes.
    calls.clear();
    // The rows are built while 8080 is still listed and kept past its removal. The action
    // therefore has to look the owner up when it runs and not rely on what was there when the row
    // was made.
    const auto items = results(":8080");
    std::vector<ProcessEntry> remaining = store->processes();
    std::erase_if(remaining, [](const ProcessEntry& e) { return e.pid == 8080; });
    store->setProcesses(remaining);
    only(items, "port-s8080").action();
    EXPECT_EQ(calls, (std::vector<std::string> { "dismiss" }));
}

TEST(QuickZelkonRecordedResultsTest, TwoThousandProcessesAndTwoHundredSocketsKeepEachListsLimitAndOrder)
{
    const Recording wide = withProcessCount(recordedTelemetry(), 2000);
    auto recorded = makeRecordedStore(wide);
    TelemetryStore& store = **recorded;
    store.setLanguageSetting(AppLanguage::english);
    // A copy of the list the index and the sockets are made from; value() throws if the first
    // sample has no processes.
    std::vector<ProcessEntry> processes = wide.samples.front().processes.value();
    ASSERT_EQ(processes.size(), 2000u);
    std::vector<ListeningPortEntry> sockets;
    for (std::size_t i = 0; i < 200; ++i) {
        // Every tenth process owns a socket, up to index 1990 of 2000, with the ports 8000 to
        // 8199.
        sockets.push_back(socket("s" + std::to_string(i), processes[i * 10].pid,
            static_cast<std::uint16_t>(8000 + i), processes[i * 10].name));
    }
    store.setProcesses(processes);
    store.setListeningPorts(sockets);
    const QuickZelkonProcessIndex index(processes);
    // Left empty because no row is run in this test.
    const QuickZelkonCallbacks none;

    const auto kill = buildQuickZelkonResults("kill", store, index, none);
    ASSERT_EQ(kill.size(), 8u);
    // Busiest first, as the raw CPU says.
    std::vector<double> cpu;
    for (const auto& item : kill) {
        // Skips the five characters of "kill-", so "kill-9000" gives 9000.
        const Pid pid = std::stoi(item.id.substr(5));
        cpu.push_back(std::ranges::find(processes, pid, &ProcessEntry::pid)->cpuPercentRaw);
    }
    EXPECT_TRUE(std::ranges::is_sorted(cpu, std::greater<> {}));

    // Eight sockets, each with its two rows; 8000…8007 come first in the store's order.
    const auto ports = buildQuickZelkonResults(":80", store, index, none);
    // Far more than eight ports contain 80, so the limit counts sockets and not rows: 8 * 2 = 16.
    ASSERT_EQ(ports.size(), 16u);
    EXPECT_EQ(ports.front().id, "port-s0");
    EXPECT_EQ(ports.back().id, "port-jump-s7");

    // A search lists at most six processes and three sockets.
    const auto search = buildQuickZelkonResults("8", store, index, none);
    const auto isProcess = [](const QuickZelkonResultItem& item) { return item.id.starts_with("proc-"); };
    EXPECT_EQ(std::ranges::count_if(search, isProcess), 6);
    // Every port starts with 8, so the socket part is sure to reach its limit: 6 + 3 = 9.
    EXPECT_EQ(search.size(), 9u);
    EXPECT_TRUE(buildQuickZelkonResults("no-such-process-here", store, index, none).empty());
}
