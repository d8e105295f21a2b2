/*
 * Runs the store's sampling session against scripted backends and a recording clock, then compares
 * the requests, waits and connection states with what is expected. The factory's next hook builds
 * the backend for a new session, so a test sets it before it starts or restarts one; made keeps
 * those backends in order. The session runs alongside the test, so a test waits for a number of
 * requests or a state before it checks the logs. State changes are collected in states through a
 * signal connection made in SetUp.
 */
#include "app/State/SamplingSession.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <QMenu>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

using test::SampleRequest;
using test::ScriptedBackend;
using test::StoreFixture;
using test::waitUntil;

// Draws one flag of the first requests as text: flags true, false, false, true give "x..x". With
// fewer requests than count the text is just shorter, so a comparison fails instead of reading
// past the end.
std::string pattern(const std::vector<SampleRequest>& requests, std::size_t count, bool SampleRequest::*part)
{
    std::string text;
    for (std::size_t i = 0; i < count && i < requests.size(); ++i) {
        text += requests[i].*part ? 'x' : '.';
    }
    return text;
}

// The display name and the host name differ on purpose of the checks: host("box") connects to
// "box.example", yet the states must report "box".
RemoteHostConfig host(const std::string& name)
{
    RemoteHostConfig config;
    config.id = UUID::random();
    config.displayName = name;
    config.host = name + ".example";
    return config;
}

class SamplingSession : public ::testing::Test {
protected:
    // Declared before the store, so it is built first and destroyed last; the store uses its
    // clock, factory and folder.
    StoreFixture fixture;
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();
    std::vector<RemoteConnectionState> states;

    void SetUp() override
    {
        // Connected after the store was made, so states holds only changes from here on, not the
        // initial state.
        QObject::connect(store.get(), &TelemetryStore::connectionStateChanged, store.get(),
            [this] { states.push_back(store->connectionState()); });
    }
    // at() throws on an index no session has reached yet, which fails the test cleanly.
    ScriptedBackend& backend(std::size_t index = 0) { return *fixture.factory->made.at(index); }
    bool samplesReach(std::size_t count, std::size_t index = 0)
    {
        // The size is checked first because the session may not have made its backend yet, and
        // backend(index) would throw.
        return waitUntil([&] { return fixture.factory->made.size() > index && backend(index).requests().size() >= count; });
    }
};

TEST_F(SamplingSession, ForegroundCadences)
{
    store->start();
    ASSERT_TRUE(samplesReach(32));
    const auto requests = backend().requests();
    // Counting samples from 0, processes are asked for at 0, 2, 4 and ports at 0, 3, 6. The slow
    // part comes at 0 and then at 30, which is why 32 samples are awaited.
    EXPECT_EQ(pattern(requests, 32, &SampleRequest::processes), "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.");
    EXPECT_EQ(pattern(requests, 32, &SampleRequest::ports), "x..x..x..x..x..x..x..x..x..x..x.");
    EXPECT_EQ(pattern(requests, 32, &SampleRequest::slow), "x.............................x.");
    ASSERT_TRUE(waitUntil([&] { return store->history().size() >= 30; }));
    EXPECT_EQ(store->processCount(), 2);
}

TEST_F(SamplingSession, BackgroundCadences)
{
    // Hidden before the start, so that even the first requests follow the background cadence.
    store->setIsMainWindowVisible(false);
    store->start();
    ASSERT_TRUE(samplesReach(62));
    const auto requests = backend().requests();
    // Every third sample asks for processes, against every second in the foreground; ports come at
    // 0, 15 and 30.
    EXPECT_EQ(pattern(requests, 10, &SampleRequest::processes), "x..x..x..x");
    EXPECT_EQ(pattern(requests, 31, &SampleRequest::ports), "x..............x..............x")
        << "the reset asks for ports even though 10 s is less than 15 s";
    // The search starts at 1 to skip the first sample, which asks for everything. The next slow
    // one is at 60, twice the foreground distance, so 62 samples are enough to see it.
    EXPECT_EQ(pattern(requests, 62, &SampleRequest::slow).find('x', 1), 60u);
}

TEST_F(SamplingSession, ShortIntervalsWaitAQuarterSecondAndPauseHoldsSampling)
{
    store->setSamplingInterval(0.1);
    store->start();
    ASSERT_TRUE(samplesReach(3));
    const auto waits = fixture.clock->waits();
    ASSERT_FALSE(waits.empty());
    // The interval asked for was 0.1 s; the wait shows the lower limit of a quarter second.
    EXPECT_EQ(waits.front(), 250ms);

    store->setIsPaused(true);
    const std::size_t before = backend().requests().size();
    // The session keeps waiting on the clock while paused, so 200 further waits prove that it went
    // round many times without sampling.
    ASSERT_TRUE(waitUntil([&] { return fixture.clock->waits().size() > waits.size() + 200; }));
    const std::size_t held = backend().requests().size();
    // One sample may have been under way when the pause was set, hence the allowance of one.
    EXPECT_LE(held, before + 1);
    store->setIsPaused(false);
    ASSERT_TRUE(samplesReach(held + 1));
    // Requests are counted from 0, so index held is the first one after the pause. The clock moved
    // on meanwhile, and all three parts are due at once.
    const auto after = backend().requests()[held];
    EXPECT_TRUE(after.processes && after.ports && after.slow) << "cadences that passed during the pause";
}

TEST_F(SamplingSession, AnOpenMenuHoldsBackSamplingAndKeepsRefreshRequests)
{
    store->start();
    ASSERT_TRUE(samplesReach(4));
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(5, 5));
    // The popup must really be open before the section changes, or the refresh could be served
    // straight away.
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // Choosing another page asks for a refresh, here one that includes ports.
    store->setSelectedSection(NavSection::network);
    const std::size_t waitsBefore = fixture.clock->waits().size();
    ASSERT_TRUE(waitUntil([&] { return fixture.clock->waits().size() > waitsBefore + 20; }));
    const std::size_t held = backend().requests().size();
    const auto waits = fixture.clock->waits();
    // While a menu is open the session looks again every 200 ms instead of waiting a whole
    // sampling interval.
    EXPECT_EQ(waits.back(), 200ms);
    ASSERT_TRUE(waitUntil([&] { return fixture.clock->waits().size() > waits.size() + 20; }));
    EXPECT_LE(backend().requests().size(), held + 1) << "no sample while the menu is open";

    menu.close();
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_TRUE(samplesReach(held + 2));
    const auto requests = backend().requests();
    bool portsAsked = false;
    // The request at index held may be one that was already under way when it was counted, so the
    // refresh may show up in either of the two.
    for (std::size_t i = held; i < held + 2; ++i) {
        portsAsked = portsAsked || requests[i].ports;
    }
    EXPECT_TRUE(portsAsked) << "the refresh requested while the menu was open is served after it closes";
}

TEST_F(SamplingSession, FirstConnectionRetriesThenFails)
{
    fixture.factory->next = [] {
        auto backend = std::make_shared<ScriptedBackend>();
        auto refuse = [] { throw std::runtime_error("ssh: connect to host box port 22: Connection refused"); };
        // Four refusals cover the first attempt and the three retries after it.
        backend->scriptConnect({ refuse, refuse, refuse, refuse });
        return backend;
    };
    store->restartSamplingSession(host("box"));
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && std::holds_alternative<connection_state::Failed>(states.back().value); }));
    const std::vector<RemoteConnectionState> expected {
        { connection_state::Reconnecting { "box", 1 } },
        { connection_state::Reconnecting { "box", 2 } },
        { connection_state::Reconnecting { "box", 3 } },
        { connection_state::Failed { "box", "ssh: connect to host box port 22: Connection refused" } },
    };
    EXPECT_EQ(states, expected);
    // One wait stands before each retry and none after the last failure, so four connection
    // attempts make three waits.
    EXPECT_EQ(fixture.clock->waits(), (std::vector<SessionClock::Duration> { 1s, 2s, 5s }));
    EXPECT_EQ(backend().connectCalls(), 4);
    EXPECT_TRUE(backend().requests().empty());
}

TEST_F(SamplingSession, APermanentErrorFailsAtOnce)
{
    fixture.factory->next = [] {
        auto backend = std::make_shared<ScriptedBackend>();
        backend->scriptConnect({ [] { throw test::PermanentTestError("Permission denied (publickey)."); } });
        return backend;
    };
    store->restartSamplingSession(host("box"));
    ASSERT_TRUE(waitUntil([&] { return !states.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return backend().connectCalls() == 1; }));
    EXPECT_EQ(states, (std::vector<RemoteConnectionState> { { connection_state::Failed { "box", "Permission denied (publickey)." } } }));
    // No wait means that no retry was planned; the state goes straight to Failed without a
    // Reconnecting in between.
    EXPECT_TRUE(fixture.clock->waits().empty());
}

TEST_F(SamplingSession, ALostConnectionReconnectsFiveTimesThenFails)
{
    fixture.factory->next = [] {
        auto backend = std::make_shared<ScriptedBackend>();
        auto refuse = [] { throw std::runtime_error("gone"); };
        // The empty step is a connection that succeeds; the five refusals after it use up the five
        // attempts to reconnect.
        backend->scriptConnect({ [] {}, refuse, refuse, refuse, refuse, refuse });
        backend->failSamplesFrom(2);
        return backend;
    };
    store->restartSamplingSession(host("box"));
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && std::holds_alternative<connection_state::Failed>(states.back().value); }));
    std::vector<RemoteConnectionState> expected { { connection_state::Connected { "box", 0 } } };
    for (int attempt = 1; attempt <= 5; ++attempt) {
        expected.push_back({ connection_state::Reconnecting { "box", attempt } });
    }
    expected.push_back({ connection_state::Failed { "box", "gone" } });
    EXPECT_EQ(states, expected);
    const auto waits = fixture.clock->waits();
    // The earlier waits are ordinary pauses between samples, so only the last five belong to the
    // reconnection. From the third attempt on the wait stays at 5 s.
    const std::vector<SessionClock::Duration> tail(waits.end() - 5, waits.end());
    EXPECT_EQ(tail, (std::vector<SessionClock::Duration> { 1s, 2s, 5s, 5s, 5s }));
    // One successful connection plus five refused ones.
    EXPECT_EQ(backend().connectCalls(), 6);
}

TEST_F(SamplingSession, AGoodSampleAfterAReconnectionResetsTheCount)
{
    fixture.factory->next = [] {
        auto backend = std::make_shared<ScriptedBackend>();
        backend->failSamplesFrom(1);
        return backend;
    };
    store->restartSamplingSession(host("box"));
    // Seven states are the first Connected and three pairs of Reconnecting and Connected, which
    // the loop reads at 1 and 2, 3 and 4, 5 and 6.
    ASSERT_TRUE(waitUntil([&] { return states.size() >= 7; }));
    // Every reconnection succeeds, so each failure is the first again.
    for (std::size_t i = 1; i < 6; i += 2) {
        EXPECT_EQ(states[i], (RemoteConnectionState { connection_state::Reconnecting { "box", 1 } }));
        EXPECT_EQ(states[i + 1], (RemoteConnectionState { connection_state::Connected { "box", 0 } }));
    }
}

TEST_F(SamplingSession, ARestartDuringABlockedSampleDropsItsResult)
{
    fixture.factory->next = [&] {
        auto backend = std::make_shared<ScriptedBackend>();
        // made is still empty while the first backend is being built, so only the first session
        // gets the held samples; the second gets a plain backend.
        if (fixture.factory->made.empty()) {
            backend->holdSamples(true);
            // With this set the held call does not end on a stop request, like a read that cannot
            // be interrupted.
            backend->ignoreStop = true;
            backend->sample = [](const SampleRequest&) {
                TelemetryTickBundle bundle;
                // 99 marks the old session: its backend alone produces this total.
                bundle.cpu = test::cpuSample(99);
                return bundle;
            };
        }
        return backend;
    };
    store->start();
    // The restart must come while the sample is held, or there would be no late result to drop.
    ASSERT_TRUE(waitUntil([&] { return backend(0).waitingInSample() == 1; }));

    const auto before = std::chrono::steady_clock::now();
    RemoteHostConfig other = host("other");
    store->setConnectionState({ connection_state::Connecting { "other" } });
    store->restartSamplingSession(other);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 200ms) << "a restart never waits for the old session";
    // The old backend is disconnected although its sample has not returned yet.
    ASSERT_TRUE(waitUntil([&] { return backend(0).disconnectCalls == 1; }));
    // Only now does the old sample come back with its 99, when the new session is already in
    // place.
    backend(0).holdSamples(false);
    ASSERT_TRUE(waitUntil([&] { return backend(0).waitingInSample() == 0; }));
    // Index 1 is the second session's backend; three requests give the late result time to do harm
    // if it could.
    ASSERT_TRUE(samplesReach(3, 1));
    ASSERT_TRUE(waitUntil([&] { return store->currentCPU().has_value(); }));
    EXPECT_EQ(store->currentCPU()->totalPercent, 10) << "the old session's sample is never shown";
    for (const auto& point : store->history()) {
        EXPECT_NE(point.cpuTotal, 99);
    }
}

TEST_F(SamplingSession, SwitchingBackToThisMachineRestoresItsDescription)
{
    fixture.factory->next = [] {
        auto backend = std::make_shared<ScriptedBackend>();
        backend->connectedCores = 2;
        // Its samples must agree, or a sample landing before the check resizes the series.
        backend->sample = [](const SampleRequest&) {
            TelemetryTickBundle bundle;
            bundle.cpu = test::cpuSample(10, 2);
            return bundle;
        };
        return backend;
    };
    store->restartSamplingSession(host("box"));
    // The core count comes from the remote backend's connect and replaces this machine's; the
    // per-core series follow it.
    ASSERT_TRUE(waitUntil([&] { return store->hardware().logicalCores == 2; }));
    EXPECT_EQ(store->perCoreHistory().size(), 2u);
    ASSERT_TRUE(samplesReach(2));

    store->restartSamplingSession(std::nullopt);
    // Nothing is waited for here, so the restart call itself must put the hardware back and clear
    // the history and the count.
    EXPECT_EQ(store->hardware(), test::testHardware());
    EXPECT_EQ(store->connectionState(), RemoteConnectionState {});
    EXPECT_TRUE(store->history().empty());
    EXPECT_EQ(store->processCount(), 0);
}

}
}
