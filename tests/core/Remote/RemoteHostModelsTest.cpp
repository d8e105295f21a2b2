/*
 * Covers the saved form of remote hosts and the small value types around them. Hosts go from JSON
 * to RemoteHostConfig and back, with defaults for optional keys and refusal of wrong types. One
 * list reader fails as a whole on a bad host, while the other keeps the readable ones and counts
 * the rest. Further tests check the ssh destination text, equality, connection states and the
 * difference between absent and empty telemetry.
 */
#include "core/Remote/RemoteHostModels.hpp"
#include "core/Remote/TelemetryTickBundle.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvantis;

namespace {
// Upper case is the form that text() writes, so output can be compared with it directly.
constexpr const char* uuidText = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";
}

TEST(RemoteHostModels, UUIDTextRoundTripsInEitherCase)
{
    const auto id = UUID::parse("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->text(), uuidText);
    EXPECT_EQ(UUID::parse(uuidText), id);
    // In turn: empty, without dashes, a last digit that is not hex, an underscore in place of a
    // dash, and one digit too many.
    for (const char* bad : { "", "1B4E28BA2FA111D2883F0016D3CCA427", "1B4E28BA-2FA1-11D2-883F-0016D3CCA42G",
             "1B4E28BA-2FA1-11D2-883F_0016D3CCA427", "1B4E28BA-2FA1-11D2-883F-0016D3CCA4270" }) {
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    }
    const auto fresh = UUID::random();
    EXPECT_EQ(UUID::parse(fresh.text()), fresh);
    EXPECT_NE(UUID::random(), fresh);
}

TEST(RemoteHostModels, MinimalObjectGetsDefaultsAndWritesEveryKey)
{
    // Doubled braces are literal braces to fmt; the single pair takes the id. Only the three
    // required keys are given.
    const auto host
        = remoteHostFromJSON(fmt::format(R"({{"id":"{}","displayName":"Lab","host":"lab.local"}})", uuidText));
    ASSERT_TRUE(host) << host.error();
    EXPECT_EQ(host->port, 22);
    EXPECT_EQ(host->user, "");
    EXPECT_EQ(host->identityFilePath, "");
    EXPECT_EQ(host->colorTag, "blue");
    EXPECT_FALSE(host->hasStoredPassword);
    const auto written = nlohmann::json::parse(remoteHostToJSON(*host));
    // All eight keys are written, including those that hold defaults, and reading them again gives
    // an equal host.
    EXPECT_EQ(written.size(), 8u);
    EXPECT_EQ(written["id"], uuidText);
    EXPECT_EQ(remoteHostFromJSON(written.dump()), host);
}

TEST(RemoteHostModels, ReadingFailsOnMissingOrMistypedKeys)
{
    const std::string id = fmt::format(R"("id":"{}")", uuidText);
    // Null counts as a missing key, so port and user fall back to defaults. A port as text or with
    // a fraction is refused, not converted. An empty host and an unknown key are both accepted.
    const std::vector<std::pair<std::string, bool>> cases {
        { fmt::format(R"({{{},"displayName":"A","host":"h","port":null,"user":null}})", id), true },
        { fmt::format(R"({{{},"displayName":"A","host":"h","port":"22"}})", id), false },
        { fmt::format(R"({{{},"displayName":"A","host":"h","port":22.5}})", id), false },
        { fmt::format(R"({{{},"host":"h"}})", id), false },
        { R"({"id":"nope","displayName":"A","host":"h"})", false },
        { fmt::format(R"({{{},"displayName":"A","host":"h","hasStoredPassword":"yes"}})", id), false },
        { fmt::format(R"({{{},"displayName":"A","host":"","extra":[1]}})", id), true },
        { "{not json", false },
    };
    for (const auto& [json, readable] : cases) {
        EXPECT_EQ(remoteHostFromJSON(json).has_value(), readable) << json;
    }
    // The second host lacks its host key, which is enough for the strict reader to refuse the
    // whole list.
    const auto list = fmt::format(R"([{{{},"displayName":"A","host":"h"}},{{{},"displayName":"B"}}])", id, id);
    EXPECT_FALSE(remoteHostsFromJSON(list));
    EXPECT_FALSE(remoteHostsFromJSON("{}"));
    // Host by host, the readable one stays.
    const auto saved = savedRemoteHostsFromJSON(list);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->hosts.size(), 1u);
    EXPECT_EQ(saved->hosts[0].displayName, "A");
    EXPECT_EQ(saved->unreadableHosts, 1u);
    EXPECT_FALSE(savedRemoteHostsFromJSON("{}"));
    // Sixty-five nested arrays are refused as a whole, not counted as one unreadable host.
    EXPECT_FALSE(savedRemoteHostsFromJSON(std::string(65, '[') + std::string(65, ']')));
}

TEST(RemoteHostModels, DestinationTrimsUserAndHost)
{
    RemoteHostConfig host;
    struct Case {
        const char* user;
        const char* host;
        const char* destination;
    };
    // Blanks are trimmed before the leading dash is looked for, so " -lab" is refused like "-x"
    // and gives an empty text. ssh would read such a word as an option. A dash further in, as in
    // "b-ob", is harmless. A user without a host still gives "bob@".
    for (const auto& c : { Case { " bob \n", "\tlab.local\r\n", "bob@lab.local" }, Case { "   ", "lab", "lab" },
             Case { "", "  ", "" }, Case { "bob", " ", "bob@" }, Case { "bob", "-x", "" },
             Case { " -oProxyCommand=x", "lab", "" }, Case { "", " -lab", "" }, Case { "b-ob", "la-b", "b-ob@la-b" } }) {
        host.user = c.user;
        host.host = c.host;
        EXPECT_EQ(host.sshDestination(), c.destination);
    }
}

TEST(RemoteHostModels, EqualityCoversEveryFieldButIdentityIsTheId)
{
    RemoteHostConfig a { *UUID::parse(uuidText), "Lab", "lab", 22, "", "", "blue", false };
    RemoteHostConfig b = a;
    b.colorTag = "green";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id, b.id);
    // The two differ only in colorTag, so the hash has to take in more than the id.
    EXPECT_NE(std::hash<RemoteHostConfig> {}(a), std::hash<RemoteHostConfig> {}(b));
    // Both hosts share an id, yet both come back in order: reading a list does not remove
    // duplicates.
    const auto list = remoteHostsFromJSON(remoteHostsToJSON({ a, b }));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector { a, b }));
}

TEST(RemoteHostModels, ConnectionStates)
{
    using namespace connection_state;
    const RemoteConnectionState local;
    EXPECT_FALSE(local.isRemote());
    EXPECT_FALSE(local.hostLabel());
    const RemoteConnectionState five { Connected { "Lab", 5 } };
    const RemoteConnectionState six { Connected { "Lab", 6 } };
    // The number takes part in equality, so the same host with another value counts as a changed
    // state.
    EXPECT_NE(five, six);
    EXPECT_TRUE(five.isRemote());
    const RemoteConnectionState failed { Failed { "Lab", "boom" } };
    EXPECT_EQ(failed.hostLabel(), "Lab");
    const RemoteConnectionState again { Reconnecting { "Lab", 2 } };
    EXPECT_EQ(again, (RemoteConnectionState { Reconnecting { "Lab", 2 } }));
}

TEST(TelemetryTickBundle, AbsentAndEmptyPartsDiffer)
{
    TelemetryTickBundle absent;
    TelemetryTickBundle empty;
    // Empty means that ports were looked up and none found; absent means that there is no result.
    // Comparison must keep the two apart.
    empty.ports = std::vector<ListeningPortEntry> {};
    EXPECT_NE(absent, empty);
    EXPECT_FALSE(absent.volumes);
    EXPECT_TRUE(empty.ports->empty());
}
