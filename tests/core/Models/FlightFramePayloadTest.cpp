/*
 * Checks the JSON form of a FlightFrame in both directions: encodeFlightFramePayload must write
 * compact, locale-independent text with a fixed set of keys, and decodeFlightFramePayload must
 * give back an equal frame or an error. Both return an expected-style result, so refusals are
 * tested as missing values, not as exceptions. Malformed input is made by encoding a valid sample,
 * changing the parsed object through withChange and dumping it again. A few payloads that a JSON
 * object cannot express are written as raw text.
 */
#include "core/Models/FlightFramePayload.hpp"

#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace orvantis;
using nlohmann::json;

namespace {

// The function returns a value, so it can't use ASSERT; when encoding fails it records the failure
// and parses "{}", which gives an empty object instead of a parse exception.
json encodedObject(const FlightFrame& frame)
{
    auto payload = encodeFlightFramePayload(frame);
    EXPECT_TRUE(payload.has_value());
    return json::parse(payload.value_or("{}"));
}

// Starts from a payload that decodes, so a later refusal can be put down to the one change the
// caller made.
std::string withChange(const std::function<void(json&)>& change)
{
    json object = encodedObject(test::sampleFlightFrame(1'700'000'000'123));
    change(object);
    return object.dump();
}

}

TEST(FlightFramePayload, RoundTripKeepsEveryFieldExactly)
{
    // The values sit at the edges of their types: the largest and the smallest subnormal float,
    // negative zero, the lowest integers, an empty list, and 0.1f, which has no exact binary form.
    // Lost digits or a narrowed type would show up in the comparison.
    auto frame = test::sampleFlightFrame(1'700'000'000'123, "6F0E3C1A-7B8D-4E2F-9A10-2B3C4D5E6F70", 37.2f);
    frame.cpuEff = 0.1f;
    frame.memUsedMB = std::numeric_limits<float>::max();
    frame.swapUsedMB = std::numeric_limits<float>::denorm_min();
    frame.netTxMBps = -0.0f;
    frame.topDisk.clear();
    frame.topCPU.front().pid = std::numeric_limits<std::int32_t>::min();
    frame.topCPU.front().value = 1e-300;
    frame.timestampMs = std::numeric_limits<std::int64_t>::min();

    const auto payload = encodeFlightFramePayload(frame);
    ASSERT_TRUE(payload.has_value()) << payload.error();
    // json keeps object keys sorted and dump() adds no spaces, so equality also pins the payload
    // to sorted key order.
    EXPECT_EQ(*payload, json::parse(*payload).dump()) << "compact, no added whitespace";
    const auto decoded = decodeFlightFramePayload(*payload);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, frame);
    // -0.0f compares equal to 0.0f, so the frame comparison above can't notice a lost sign.
    EXPECT_TRUE(std::signbit(decoded->netTxMBps));
}

TEST(FlightFramePayload, KeysAreExactlyTheFieldNames)
{
    const json object = encodedObject(test::sampleFlightFrame(5));
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    const std::vector<std::string> expected { "cpuEff", "cpuPerf", "cpuSuper", "cpuTotal", "diskReadMBps",
        "diskWriteMBps", "gpuUtilPct", "hostId", "maxTempC", "memPressurePct", "memUsedMB", "netRxMBps", "netTxMBps",
        "packageWatts", "swapUsedMB", "timestampMs", "topCPU", "topDisk", "topMemory" };
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(object["timestampMs"].is_number_integer());
    EXPECT_TRUE(object["hostId"].is_string());
    ASSERT_EQ(object["topCPU"].size(), 5u);
    const json& first = object["topCPU"][0];
    // Three members, with the three named ones checked below, leave no room for an extra key in a
    // sample.
    EXPECT_EQ(first.size(), 3u);
    EXPECT_TRUE(first["pid"].is_number_integer());
    EXPECT_TRUE(first["name"].is_string());
    EXPECT_TRUE(first["value"].is_number());
}

TEST(FlightFramePayload, NonFiniteFiguresCannotBeEncoded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Four float fields times three bad values make twelve attempts. Each starts from a fresh
    // frame, so only the field under test can cause the refusal.
    for (float FlightFrame::*member : { &FlightFrame::cpuTotal, &FlightFrame::memPressurePct, &FlightFrame::netTxMBps,
             &FlightFrame::packageWatts }) {
        for (float bad : { nan, inf, -inf }) {
            auto frame = test::sampleFlightFrame(1);
            frame.*member = bad;
            EXPECT_FALSE(encodeFlightFramePayload(frame).has_value());
        }
    }
    auto frame = test::sampleFlightFrame(1);
    // Process values are doubles inside a list, a separate path from the float fields above, and
    // one bad entry refuses the whole frame.
    frame.topMemory.back().value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeFlightFramePayload(frame).has_value());
}

TEST(FlightFramePayload, InvalidUTF8InANameIsReplacedNotFatal)
{
    auto frame = test::sampleFlightFrame(1);
    frame.topCPU.front().name = "bad\xFF";
    const auto payload = encodeFlightFramePayload(frame);
    ASSERT_TRUE(payload.has_value());
    const auto decoded = decodeFlightFramePayload(*payload);
    ASSERT_TRUE(decoded.has_value());
    // The byte FF never occurs in valid UTF-8. It comes back as EF BF BD, the encoding of U+FFFD,
    // so the rest of the name and the frame survive.
    EXPECT_EQ(decoded->topCPU.front().name, "bad\xEF\xBF\xBD");
}

TEST(FlightFramePayload, UnreadablePayloads)
{
    // The numeric cases lie just outside their type: 2147483648 is one more than a 32-bit pid can
    // hold, 18446744073709551615 is the unsigned 64-bit maximum, and 1e39 is a valid double but
    // exceeds the float limit of about 3.4e38. 1e400 overflows even a double, so it can only be
    // given as text. The truncated case keeps 80 characters and so loses the closing brace.
    const std::pair<const char*, std::string> cases[] = {
        { "missing packageWatts", withChange([](json& o) { o.erase("packageWatts"); }) },
        { "null hostId", withChange([](json& o) { o["hostId"] = nullptr; }) },
        { "text for a number", withChange([](json& o) { o["cpuTotal"] = "12"; }) },
        { "fraction for the time", withChange([](json& o) { o["timestampMs"] = 1.5; }) },
        { "time beyond 64 bits", withChange([](json& o) { o["timestampMs"] = 18446744073709551615ull; }) },
        { "fraction for a pid", withChange([](json& o) { o["topCPU"][0]["pid"] = 12.25; }) },
        { "pid beyond 32 bits", withChange([](json& o) { o["topCPU"][0]["pid"] = 2147483648LL; }) },
        { "sample without a name", withChange([](json& o) { o["topDisk"][1].erase("name"); }) },
        { "sample that is not an object", withChange([](json& o) { o["topDisk"][1] = 3; }) },
        { "list that is not an array", withChange([](json& o) { o["topMemory"] = json::object(); }) },
        { "number too large for 32 bits", withChange([](json& o) { o["maxTempC"] = 1e39; }) },
        { "number beyond a double", R"({"timestampMs":1,"cpuTotal":1e400})" },
        { "array", "[]" },
        { "truncated", withChange([](json&) {}).substr(0, 80) },
        { "empty", "" },
    };
    for (const auto& [what, payload] : cases) {
        EXPECT_FALSE(decodeFlightFramePayload(payload).has_value()) << what;
    }
}

TEST(FlightFramePayload, ReadableVariants)
{
    // An unknown key is ignored, a list is taken whole even beyond five entries, and an integral
    // number written with a fraction part still reads as an integer.
    const auto payload = withChange([](json& o) {
        o["extra"] = "ignored";
        o["timestampMs"] = 1700000000000.0;
        // A whole number is dumped as 12 without a fraction and must still be accepted for a float
        // field.
        o["cpuTotal"] = 12;
        json six = json::array();
        for (int i = 0; i < 6; ++i) {
            six.push_back({ { "pid", i }, { "name", std::string(40, 'x') }, { "value", i } });
        }
        o["topCPU"] = six;
    });
    const auto decoded = decodeFlightFramePayload(payload);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->timestampMs, 1'700'000'000'000);
    EXPECT_EQ(decoded->cpuTotal, 12.0f);
    ASSERT_EQ(decoded->topCPU.size(), 6u);
    // All 40 bytes remain: decoding does not shorten names as the FlightProcessSample constructor
    // does.
    EXPECT_EQ(decoded->topCPU[5].name.size(), 40u);
}

TEST(FlightFramePayload, NumbersIgnoreThePolishLocale)
{
    ASSERT_TRUE(test::switchToPolishLocale());
    auto frame = test::sampleFlightFrame(42, "local", 12.5f);
    const auto payload = encodeFlightFramePayload(frame);
    // An encoding failure is turned into an error here so that decoding never dereferences an
    // empty result; the assertions follow once the locale is back.
    const auto decoded = payload ? decodeFlightFramePayload(*payload) : std::unexpected(std::string("no payload"));
    // Must come before the next ASSERT, because a failing one leaves the test at once and later
    // tests would run in the Polish locale.
    test::restoreCLocale();
    ASSERT_TRUE(payload.has_value());
    // Polish writes a decimal comma, so locale-aware formatting would give 12,5 and break the
    // JSON.
    EXPECT_NE(payload->find("\"cpuTotal\":12.5"), std::string::npos) << *payload;
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, frame);
}
