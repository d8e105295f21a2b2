/*
 * Checks the command parser in two ways. Tables of typed text and expected intent fix the exact
 * reading of English and Polish commands, and a seeded generator feeds parse random word pieces
 * and raw bytes, for which only general rules are checked. Those rules compare the intent with a
 * repaired, trimmed and lower-cased copy of the input, to trace it back to what was typed.
 */
#include "core/Services/QuickZelkonCommandParser.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace orvantis;
using namespace orvantis::QuickZelkonIntents;
using QuickZelkonCommandParser::parse;

namespace {

// Renders an intent for failure messages. The visitor has an overload for each alternative and no
// catch-all, so a new kind of intent fails to compile until it is added here. Brackets make an
// empty query and outer spaces visible.
std::string describe(const QuickZelkonIntent& intent)
{
    struct Visitor {
        std::string operator()(const Port& v) const { return "port " + std::to_string(v.number); }
        std::string operator()(const Ssh& v) const { return "ssh [" + v.query + "]"; }
        std::string operator()(const Freeze& v) const { return "freeze [" + v.query + "]"; }
        std::string operator()(const Resume& v) const { return "resume [" + v.query + "]"; }
        std::string operator()(const Kill& v) const
        {
            return std::string(v.force ? "kill! [" : "kill [") + v.query + "]";
        }
        std::string operator()(const Hud& v) const
        {
            return "hud " + (v.layout ? std::string(rawValue(*v.layout)) : std::string("none"));
        }
        std::string operator()(const Section& v) const { return "section " + v.key; }
        std::string operator()(const Search& v) const { return "search [" + v.query + "]"; }
        std::string operator()(const Empty&) const { return "empty"; }
    };
    return std::visit(Visitor {}, intent);
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps bytes from 0x80 up positive; a negative char would give a negative index
    // after the shift.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

struct Case {
    std::string typed;
    QuickZelkonIntent expected;
};

// Checks with EXPECT, so one wrong row does not hide the rest. The bytes are printed next to the
// text because some rows hold characters that look alike or are invisible, such as a no-break
// space.
void expectAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const QuickZelkonIntent got = parse(c.typed);
        EXPECT_EQ(got, c.expected) << "typed [" << c.typed << "] (" << hex(c.typed) << ") gave " << describe(got)
                                   << ", expected " << describe(c.expected);
    }
}

const std::string nbsp = "\u00A0";
const std::string ideographicSpace = "\u3000";

}

TEST(QuickZelkonCommandParser, CommandLanguageInBothLanguages)
{
    // Text that fits no command comes back whole as Search: ":65535" is a port, but ":0" and
    // ":65536" are out of range and keep their colon. A verb works with or without ">", while a
    // section needs it, so "> cpu" opens one and "cpu" is searched for. A keyword must end at a
    // space or the end of the text, hence "killall" and "kill!123" are searches. "hud compact ai"
    // names two layouts and the compact one wins.
    expectAll({
        { "", Empty {} },
        { "   ", Empty {} },
        { ":8080", Port { 8080 } },
        { ": 8080", Port { 8080 } },
        { "PORT 443", Port { 443 } },
        { "port  22", Port { 22 } },
        { ":+80", Port { 80 } },
        { ":1", Port { 1 } },
        { ":65535", Port { 65535 } },
        { ":0", Search { ":0" } },
        { ":65536", Search { ":65536" } },
        { ":abc", Search { ":abc" } },
        { "port80", Search { "port80" } },
        { ">:80", Search { ">:80" } },
        { "ssh", Ssh { "" } },
        { "SSH Prod-DB", Ssh { "Prod-DB" } },
        { "> ssh  Prod-DB", Ssh { "Prod-DB" } },
        { "sshx", Search { "sshx" } },
        { "freeze", Freeze { "" } },
        { "> freeze Chrome", Freeze { "Chrome" } },
        { "freeze Chrome", Freeze { "Chrome" } },
        { "ZAMROŹ node", Freeze { "node" } },
        { "zamroz node", Freeze { "node" } },
        { "resume Safari", Resume { "Safari" } },
        { "wznów 4711", Resume { "4711" } },
        { "wznow 4711", Resume { "4711" } },
        { "kill! 4711", Kill { "4711", true } },
        { "forcekill ruby", Kill { "ruby", true } },
        { "sigkill ruby", Kill { "ruby", true } },
        { "kill 4711", Kill { "4711", false } },
        { "zabij node", Kill { "node", false } },
        { "zakoncz safari", Kill { "safari", false } },
        { "zakończ safari", Kill { "safari", false } },
        { "kill", Kill { "", false } },
        { "killall", Search { "killall" } },
        { "kill!123", Search { "kill!123" } },
        { "hud", Hud { std::nullopt } },
        { "pip", Hud { std::nullopt } },
        { "hudx", Search { "hudx" } },
        { "hud pill", Hud { HudLayoutMode::microPill } },
        { "hud mikro", Hud { HudLayoutMode::microPill } },
        { "> hud słupki", Hud { HudLayoutMode::compactBars } },
        { "hud slupki", Hud { HudLayoutMode::compactBars } },
        { "HUD Bar", Hud { HudLayoutMode::compactBars } },
        { "pip dev", Hud { HudLayoutMode::aiDev } },
        { "hud main", Hud { HudLayoutMode::aiDev } },
        { "hud compact ai", Hud { HudLayoutMode::compactBars } },
        { "> cpu", Section { "cpu" } },
        { ">PAMIĘĆ", Section { "memory" } },
        { "> sieć", Section { "network" } },
        { "> hw", Section { "systemInfo" } },
        { ">grafika", Section { "gpu" } },
        { ">smart", Section { "disk" } },
        { ">procesy", Section { "processes" } },
        { ">przegląd", Section { "overview" } },
        { ">home", Section { "overview" } },
        { ">procesor", Section { "cpu" } },
        { "cpu", Search { "cpu" } },
        { ">cpux", Search { ">cpux" } },
        { "> cpu usage", Search { "> cpu usage" } },
        { ">", Search { ">" } },
        { ">>kill 5", Search { ">>kill 5" } },
        { "  Chrome Helper \n", Search { "Chrome Helper" } },
    });
}

TEST(QuickZelkonCommandParser, UnicodeSpacesSignsAndCaseMappingsThatChangeLengths)
{
    // U+212A takes three bytes and its lower case one, so "kill " is 5 bytes when lowered but 7 as
    // typed; cutting the typed text at 5 would leave "L 42" as the query. Full-width digits and a
    // second sign do not make a number, so those rows stay searches. The last row passes a length
    // of 7 because a plain literal would end at the NUL.
    expectAll({
        // Keywords typed with combining accents are the same words.
        { "ZAMRO" "Z\u0301 node", Freeze { "node" } },
        { "wzno\u0301w x", Resume { "x" } },
        { "> pamie\u0328c\u0301", Section { "memory" } },
        // KELVIN SIGN lower-cases to a one-byte "k": the query is still cut after the word.
        { "\u212AILL 42", Kill { "42", false } },
        { "\u212AILL! Émile", Kill { "Émile", true } },
        { nbsp + ideographicSpace + ":8080" + ideographicSpace + nbsp, Port { 8080 } },
        { ":" + nbsp + "8080", Port { 8080 } },
        { ":99999999999999999999", Search { ":99999999999999999999" } },
        { ":9223372036854775807", Search { ":9223372036854775807" } },
        { ":-80", Search { ":-80" } },
        { ":+-80", Search { ":+-80" } },
        { ":++80", Search { ":++80" } },
        { ":８０", Search { ":８０" } },
        { ":80 ", Port { 80 } },
        { ":8 0", Search { ":8 0" } },
        // Only a plain space joins a word to its argument.
        { "port" + nbsp + "80", Search { "port" + nbsp + "80" } },
        { "kill\tx", Search { "kill\tx" } },
        { "kill " + nbsp + "x" + nbsp, Kill { "x", false } },
        { "freeze\nnode", Search { "freeze\nnode" } },
        { ">\ncpu", Search { ">\ncpu" } },
        // Invalid bytes are replaced, never dropped or passed on.
        { "kill \xff\xfe", Kill { "\uFFFD\uFFFD", false } },
        { "ssh h\xc3", Ssh { "h\uFFFD" } },
        { std::string("kill \0x", 7), Kill { std::string("\0x", 2), false } },
    });
}

namespace {

std::string composedLower(std::string_view text)
{
    return localized_text::lowerCased(text);
}

// An empty tail passes, which a command without an argument needs. The size test comes first so
// that the subtraction cannot wrap around.
bool isTailOf(std::string_view tail, std::string_view text)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A keyword with nothing but an optional ">" and spaces before it.
bool namedAtStart(std::string_view lowered, std::initializer_list<std::string_view> words)
{
    // Each word is looked up at its first occurrence, and the text before it must hold no ASCII
    // digit, lower-case letter or colon: "> kill 5" passes with "> " before the word, "skill"
    // fails on the "s". Capitals need no test because the text is already lower-cased.
    for (std::string_view word : words) {
        const std::size_t at = lowered.find(word);
        if (at == std::string_view::npos) {
            continue;
        }
        const std::string_view before = lowered.substr(0, at);
        if (std::ranges::none_of(before, [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == ':';
            })) {
            return true;
        }
    }
    return false;
}

// Checks what must hold for whatever was typed: parse does not throw, and the intent is backed by
// the text. A failed ASSERT leaves only this function, not the test, so the caller has to look at
// HasFailure.
void checkInvariants(const std::string& typed)
{
    QuickZelkonIntent intent;
    ASSERT_NO_THROW(intent = parse(typed));
    // Queries come back with invalid bytes replaced, so the comparison text is repaired too; in
    // the raw input a query holding U+FFFD could not be found.
    const std::string repaired = plain_text::repairedUTF8(typed);
    const std::string trimmed(plain_text::trimmed(repaired));
    // NFD and NFC forms of the keywords both count; decomposed accents are stripped for the check.
    std::string lowered = composedLower(trimmed);
    for (std::string_view accent : { "\u0301", "\u0328", "\u0307" }) {
        // The search restarts after each removal until no such mark is left, turning "zamroz" with
        // a combining U+0301 into plain "zamroz". This does not touch a precomposed "ź", so the
        // word lists below hold both spellings.
        for (std::size_t at = lowered.find(accent); at != std::string::npos; at = lowered.find(accent)) {
            lowered.erase(at, accent.size());
        }
    }

    auto checkQuery = [&](const std::string& query) {
        EXPECT_EQ(plain_text::repairedUTF8(query), query) << "query is not valid UTF-8";
        EXPECT_TRUE(isTailOf(query, trimmed)) << "query [" << query << "] is not a tail of the typed text";
    };
    struct Visitor {
        const std::string& lowered;
        const std::string& trimmed;
        decltype(checkQuery)& query;
        void operator()(const Port& v) const
        {
            EXPECT_TRUE(lowered.starts_with(":") || lowered.starts_with("port ")) << "port not asked for";
            EXPECT_TRUE(v.number >= 1 && v.number <= 65535);
        }
        void operator()(const Ssh& v) const
        {
            EXPECT_TRUE(namedAtStart(lowered, { "ssh" }));
            query(v.query);
        }
        void operator()(const Freeze& v) const
        {
            EXPECT_TRUE(namedAtStart(lowered, { "freeze", "zamroz", "zamroź" }));
            query(v.query);
        }
        void operator()(const Resume& v) const
        {
            EXPECT_TRUE(namedAtStart(lowered, { "resume", "wznow", "wznów" }));
            query(v.query);
        }
        void operator()(const Kill& v) const
        {
            // Force may come only from its own three words: text that opens with plain "kill"
            // fails here if it is marked as forced.
            if (v.force) {
                EXPECT_TRUE(namedAtStart(lowered, { "kill!", "forcekill", "sigkill" }));
            } else {
                EXPECT_TRUE(namedAtStart(lowered, { "kill", "zabij", "zakoncz", "zakończ" }));
            }
            query(v.query);
        }
        void operator()(const Hud&) const { EXPECT_TRUE(namedAtStart(lowered, { "hud", "pip" })); }
        void operator()(const Section&) const { EXPECT_TRUE(lowered.starts_with(">")); }
        void operator()(const Search& v) const
        {
            // Search keeps the trimmed text with its case and accents; white space alone must
            // become Empty instead.
            EXPECT_EQ(v.query, trimmed);
            EXPECT_FALSE(v.query.empty());
        }
        void operator()(const Empty&) const { EXPECT_TRUE(trimmed.empty()); }
    };
    std::visit(Visitor { lowered, trimmed, checkQuery }, intent);
}

}

TEST(QuickZelkonCommandParser, AnyTextGivesOnlyWhatItNamed)
{
    // Keywords in both accent forms, separators, numbers past the port limit and cut-off UTF-8
    // sequences, to be joined at random. The NUL is built with a count because a literal holding
    // just a NUL would convert to an empty string.
    const std::array<std::string, 52> pieces {
        "freeze", "ZAMROŹ", "zamroz", "ZAMROZ\u0301", "resume", "wznów", "wzno\u0301w", "kill", "KILL!", "kill!",
        "forcekill", "sigkill", "zabij", "zakończ", "hud", "pip", "pill", "słup", "compact", "ai", "ssh", "port",
        "cpu", "pamięć", "sieć", "hw", ":", ">", "+", "-", "0", "8080", "65536", "99999999999999999999", " ",
        "\t", "\u00A0", "\u3000", "\n", "\u212A", "ą", "z\u0301", "\u0301", "\u200F", "\u202E", std::string(1, '\0'),
        "\xff", "\xc3", "\xe2\x82", "Ł", "ñ", "x"
    };
    // A fixed seed repeats the same inputs on each run while the standard library stays the same:
    // mt19937 is fully specified, the distribution's algorithm is not.
    const std::uint32_t seed = 20261217;
    std::mt19937 random(seed);
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 6000; ++round) {
        std::string typed;
        // Every fourth round, 1500 of the 6000, is 0 to 23 random bytes; the others join 1 to 6
        // pieces.
        if (round % 4 == 3) {
            const std::size_t length = below(24);
            for (std::size_t i = 0; i < length; ++i) {
                typed += static_cast<char>(below(256));
            }
        } else {
            const std::size_t count = 1 + below(6);
            for (std::size_t i = 0; i < count; ++i) {
                typed += pieces[below(pieces.size())];
            }
            // 500 is a multiple of 4, so these rounds do reach this branch: 12 of them, from 0 to
            // 5500, append 10000 pieces or 10000 letters to try long input.
            if (round % 500 == 0) {
                std::string run;
                for (int i = 0; i < 10000; ++i) {
                    run += pieces[below(pieces.size())];
                }
                typed += below(2) == 0 ? run : std::string(10000, 'a');
            }
        }
        // Hex, because the input may not be printable, and cut at 200 bytes so that the long
        // rounds do not flood the output.
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " input "
            + hex(typed.substr(0, 200)));
        checkInvariants(typed);
        if (HasFailure()) {
            return;
        }
    }
}
