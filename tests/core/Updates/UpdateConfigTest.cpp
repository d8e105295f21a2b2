/*
 * Checks how the update settings are taken from a map of environment variables and how update URLs
 * are parsed. A blank or unparsable feed falls back to the built-in one, and plain http counts as
 * allowed only for local hosts.
 */
#include "core/Updates/UpdateConfig.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

TEST(UpdateConfig, DefaultsAreTheBuiltInFeedAndThisPlatform)
{
    const auto config = UpdateConfig::current({});
    EXPECT_EQ(config.feedURL, UpdateConfig::defaultFeedURL());
    EXPECT_EQ(config.feedURL.scheme(), "https");
    EXPECT_TRUE(config.feedURL.absoluteString().ends_with("/updates/manifest.json"));
    EXPECT_EQ(config.platformKey, "linux-x86_64");
    EXPECT_FALSE(config.ed25519PublicKeyBase64);
    EXPECT_EQ(config.autoCheckIntervalSeconds, 43200);
    EXPECT_FALSE(config.allowsInsecureLocalhost());
}

TEST(UpdateConfig, FeedFromTheEnvironment)
{
    struct Case {
        const char* value;
        const char* feed; // nullptr: the built-in feed
        bool insecureLocalhost;
    };
    const Case cases[] = {
        { "   \n\t", nullptr, false },
        { "not a url", nullptr, false },
        { "  http://localhost:38211/m.json \n", "http://localhost:38211/m.json", true },
        { "http://LOCALHOST:1/m.json", "http://LOCALHOST:1/m.json", true },
        { "HTTP://127.0.0.1/m.json", "HTTP://127.0.0.1/m.json", true },
        { "http://127.0.0.2/m.json", "http://127.0.0.2/m.json", false },
        { "http://example.com/m.json", "http://example.com/m.json", false },
        { "https://localhost/m.json", "https://localhost/m.json", false },
        { "ftp://localhost/m.json", "ftp://localhost/m.json", false },
    };
    for (const auto& c : cases) {
        const auto config = UpdateConfig::current({ { "ORVANTIS_UPDATE_FEED_URL", c.value } });
        const auto expected = c.feed == nullptr ? UpdateConfig::defaultFeedURL().absoluteString() : c.feed;
        EXPECT_EQ(config.feedURL.absoluteString(), expected) << '"' << c.value << '"';
        EXPECT_EQ(config.allowsInsecureLocalhost(), c.insecureLocalhost) << '"' << c.value << '"';
    }
}

TEST(UpdateConfig, PublicKeyIsTrimmedAndBlankMeansNone)
{
    // Blank text must give no key at all rather than an empty one, because a configured key makes
    // a signature compulsory for downloads.
    EXPECT_FALSE(
        UpdateConfig::current({ { "ORVANTIS_UPDATE_ED25519_PUBKEY", " \n " } }).ed25519PublicKeyBase64);
    EXPECT_EQ(
        UpdateConfig::current({ { "ORVANTIS_UPDATE_ED25519_PUBKEY", " abc= \n" } }).ed25519PublicKeyBase64,
        "abc=");
}

TEST(UpdateURL, LastPathComponent)
{
    struct Case {
        const char* url;
        const char* last;
    };
    // The path is split before it is decoded, so "x%2Fy.zip" is one component that decodes to
    // "x/y.zip". The result can therefore hold a slash or be "..", and a caller must check it
    // before using it as a file name. Query and fragment are not part of it.
    const Case cases[] = {
        { "https://h.example/a/Orvantis-1.3.0.zip", "Orvantis-1.3.0.zip" },
        { "https://h.example/a/b/", "b" },
        { "https://h.example", "/" },
        { "https://h.example/a/%2E%2E", ".." },
        { "https://h.example/a/x%2Fy.zip?q=1#f", "x/y.zip" },
        { "https://h.example/a/na%20me.zip", "na me.zip" },
    };
    for (const auto& c : cases) {
        const auto url = UpdateURL::parse(c.url);
        // Stops the test before an empty result is dereferenced.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.url;
    }
    EXPECT_FALSE(UpdateURL::parse("https://"));
    EXPECT_FALSE(UpdateURL::parse("no scheme/at/all"));
    // The text before the NUL has 18 characters, so the length 20 takes in the NUL and the x.
    // Without it the view would end at the NUL and hold an ordinary URL.
    EXPECT_FALSE(UpdateURL::parse(std::string_view("https://h.example/\0x", 20)));
}
