/*
 * Turns the text typed in the palette into one intent by trying rules in a fixed order: ports,
 * ssh, process commands, HUD commands, page names and finally a plain search. Keywords that take
 * an argument go through rest(), which compares normalised forms but cuts the argument out of the
 * typed text, so queries keep their case and accents. A rule that does not apply yields nothing
 * and the next one is tried, so malformed commands end as searches instead of errors. The keyword
 * tables are static locals, built at first use and only read afterwards.
 */
#include "core/Services/QuickZelkonCommandParser.hpp"

#include "core/Formatting/CharacterBreaks.hpp"
#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvantis::QuickZelkonCommandParser
{

namespace
{

using namespace QuickZelkonIntents;

// Lower case in composed form, so a keyword typed with combining accents still matches.
std::string comparable(std::string_view text)
{
    const std::string lower = localized_text::lowerCased(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without a normaliser the lower-cased text is still usable; only keywords typed with separate
    // combining accents stop matching.
    if (U_FAILURE(status) || nfc == nullptr) {
        return lower;
    }
    const icu::UnicodeString source
        = icu::UnicodeString::fromUTF8(icu::StringPiece(lower.data(), static_cast<int32_t>(lower.size())));
    const icu::UnicodeString composed = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        return lower;
    }
    std::string out;
    composed.toUTF8String(out);
    return out;
}

// Typed text with the byte offsets of its user-perceived characters; every cut is taken here,
// never in a lower-cased copy, whose lengths can differ ("K" KELVIN SIGN becomes "k").
struct Characters {
    std::string_view text;
    std::vector<std::size_t> bounds; // bounds[i] starts character i; the last entry is text.size()

    explicit Characters(std::string_view typed)
        : text(typed)
    {
        // The leading 0 keeps bounds non-empty, so empty text has a count() of 0 and the
        // subtraction there cannot wrap.
        bounds.push_back(0);
        icu::BreakIterator* iterator = characterBreakIterator();
        UErrorCode status = U_ZERO_ERROR;
        UText* utext = iterator == nullptr
            ? nullptr
            : utext_openUTF8(nullptr, typed.data(), static_cast<int64_t>(typed.size()), &status);
        if (utext != nullptr && U_SUCCESS(status)) {
            iterator->setText(utext, status);
            if (U_SUCCESS(status)) {
                // For UTF-8 opened this way ICU reports byte offsets, which is what bounds stores.
                for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next()) {
                    bounds.push_back(static_cast<std::size_t>(b));
                }
            }
            utext_close(utext);
        }
        // A complete pass ends at the text's size. Anything else means ICU was unavailable or
        // stopped early, and the partial bounds are thrown away.
        if (bounds.back() != typed.size()) {
            // Without ICU's rules every code point counts as one character.
            bounds.assign(1, 0);
            const auto length = static_cast<int32_t>(typed.size());
            for (int32_t i = 0; i < length;) {
                U8_FWD_1(typed.data(), i, length);
                bounds.push_back(static_cast<std::size_t>(i));
            }
        }
    }

    // first() and dropping() accept n up to count(), where bounds holds the end of the text;
    // character() needs i below count().
    std::size_t count() const { return bounds.size() - 1; }
    std::string_view first(std::size_t n) const { return text.substr(0, bounds[n]); }
    std::string_view character(std::size_t i) const { return text.substr(bounds[i], bounds[i + 1] - bounds[i]); }
    std::string_view dropping(std::size_t n) const { return text.substr(bounds[n]); }
};

// A command word with its length in characters, because its byte length can differ from what was
// typed: "zamroź" is 6 characters whether ź arrives as one code point or as z plus an accent. form
// must stay declared before length, which is computed from it.
struct Keyword {
    std::string form; // lower case, composed
    std::size_t length = 0; // in user-perceived characters

    explicit Keyword(std::string_view word)
        : form(comparable(word))
        , length(Characters(form).count())
    {
    }
};

// The keyword alone, or the keyword and one space; the typed rest after the keyword, trimmed.
std::optional<std::string_view> rest(const Characters& typed, const Keyword& keyword)
{
    // Testing the count first keeps first() within bounds. Only the prefix is normalised, so
    // "FREEZE Safari" matches "freeze" and leaves "Safari" as typed.
    if (typed.count() < keyword.length || comparable(typed.first(keyword.length)) != keyword.form) {
        return std::nullopt;
    }
    if (typed.count() == keyword.length) {
        return std::string_view {};
    }
    // A longer word is not the keyword: "freezer" continues with "r" and is refused, and "kill!"
    // is not taken for "kill" for the same reason.
    if (typed.character(keyword.length) != " ") {
        return std::nullopt;
    }
    return localized_text::trimmedHorizontalSpace(typed.dropping(keyword.length));
}

// Strict parse of the whole text: an optional sign, then ASCII digits and nothing else. "+8080"
// gives 8080, while "", "+", "+-5", "80a" and values beyond 64 bits give nullopt.
std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1); // from_chars accepts '-' but never '+'
    } else if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // digits is known to be non-empty here, so text.front() exists.
    const std::string_view signedDigits
        = text.front() == '-' ? text : digits; // keep '-' so the most negative value still reads
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc {} || end != signedDigits.data() + signedDigits.size()) {
        return std::nullopt;
    }
    return value;
}

// Spaces around the number are allowed, as in ": 443". The range is tested in 64 bits before
// narrowing, so 4294967376 is refused rather than wrapping to 80.
std::optional<int> portNumber(std::string_view text)
{
    const std::optional<std::int64_t> value = decimalInteger(localized_text::trimmedHorizontalSpace(text));
    if (!value || *value < 1 || *value > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

struct Command {
    std::vector<Keyword> keywords;
    enum class Kind { freeze, resume, forcedKill, kill } kind;
};

// The words are normalised once here, not at every keystroke. Since rest() demands a space or the
// end of the text after a keyword, no word can take another's input, and the order of the rows
// does not matter.
const std::vector<Command>& processCommands()
{
    static const std::vector<Command> commands = [] {
        auto words = [](std::initializer_list<std::string_view> list) {
            std::vector<Keyword> out;
            for (std::string_view word : list) {
                out.emplace_back(word);
            }
            return out;
        };
        return std::vector<Command> {
            { words({ "freeze", "zamroź", "zamroz" }), Command::Kind::freeze },
            { words({ "resume", "wznów", "wznow" }), Command::Kind::resume },
            { words({ "kill!", "forcekill", "sigkill" }), Command::Kind::forcedKill },
            { words({ "kill", "zabij", "zakoncz", "zakończ" }), Command::Kind::kill },
        };
    }();
    return commands;
}

struct LayoutWord {
    std::string form;
    HudLayoutMode layout;
};

// Here the order of the rows does matter: hudCommand() takes the first row whose word occurs
// anywhere in the text, so "hud bar pill" gives microPill. Matching inside words lets "słup" also
// cover "słupki".
const std::vector<LayoutWord>& layoutWords()
{
    static const std::vector<LayoutWord> words = [] {
        const std::pair<std::string_view, HudLayoutMode> table[] = {
            { "pill", HudLayoutMode::microPill },
            { "mikro", HudLayoutMode::microPill },
            { "bar", HudLayoutMode::compactBars },
            { "slup", HudLayoutMode::compactBars },
            { "słup", HudLayoutMode::compactBars },
            { "compact", HudLayoutMode::compactBars },
            { "ai", HudLayoutMode::aiDev },
            { "dev", HudLayoutMode::aiDev },
        };
        std::vector<LayoutWord> out;
        for (const auto& [word, layout] : table) {
            out.push_back({ comparable(word), layout });
        }
        return out;
    }();
    return words;
}

struct PageWords {
    std::string_view key;
    std::vector<std::string> forms;
};

// Page keys with the normalised words that open them. key can be a view because it points at
// string literals, which last for the whole run.
const std::vector<PageWords>& pageWords()
{
    static const std::vector<PageWords> pages = [] {
        const std::pair<std::string_view, std::vector<std::string_view>> table[] = {
            { "cpu", { "cpu", "procesor" } },
            { "memory", { "ram", "mem", "memory", "pamiec", "pamięć" } },
            { "gpu", { "gpu", "grafika" } },
            { "disk", { "disk", "dysk", "ssd", "smart" } },
            { "network", { "net", "network", "siec", "sieć", "porty", "ports" } },
            { "processes", { "proc", "procs", "processes", "procesy" } },
            { "overview", { "overview", "przeglad", "przegląd", "home" } },
            { "systemInfo", { "hw", "hardware", "sprzet", "sprzęt", "system" } },
        };
        std::vector<PageWords> out;
        for (const auto& [key, words] : table) {
            PageWords page { key, {} };
            for (std::string_view word : words) {
                page.forms.push_back(comparable(word));
            }
            out.push_back(std::move(page));
        }
        return out;
    }();
    return pages;
}

// The first keyword that fits decides the intent. A bare "kill" is accepted and gives a Kill with
// an empty query.
std::optional<QuickZelkonIntent> processCommand(const Characters& typed)
{
    for (const Command& command : processCommands()) {
        for (const Keyword& keyword : command.keywords) {
            const std::optional<std::string_view> query = rest(typed, keyword);
            if (!query) {
                continue;
            }
            // Copied because the view points into text that lives only as long as the call to
            // parse().
            std::string q(*query);
            switch (command.kind) {
            case Command::Kind::freeze:
                return Freeze { std::move(q) };
            case Command::Kind::resume:
                return Resume { std::move(q) };
            case Command::Kind::forcedKill:
                return Kill { std::move(q), true };
            case Command::Kind::kill:
                return Kill { std::move(q), false };
            }
        }
    }
    return std::nullopt;
}

// Whatever follows "hud" or "pip" is accepted; without a layout word in it, as in "hud xyz", the
// intent carries no layout.
std::optional<QuickZelkonIntent> hudCommand(const Characters& typed)
{
    static const std::array<Keyword, 2> keywords { Keyword("hud"), Keyword("pip") };
    for (const Keyword& keyword : keywords) {
        const std::optional<std::string_view> remainder = rest(typed, keyword);
        if (!remainder) {
            continue;
        }
        const std::string words = comparable(*remainder);
        for (const LayoutWord& word : layoutWords()) {
            if (words.find(word.form) != std::string::npos) {
                return Hud { word.layout };
            }
        }
        return Hud { std::nullopt };
    }
    return std::nullopt;
}

// The whole text has to equal a page word, so "cpu usage" opens no page.
std::optional<QuickZelkonIntent> pageCommand(std::string_view typed)
{
    const std::string word = comparable(typed);
    for (const PageWords& page : pageWords()) {
        if (std::ranges::find(page.forms, word) != page.forms.end()) {
            return Section { std::string(page.key) };
        }
    }
    return std::nullopt;
}

}

QuickZelkonIntent parse(std::string_view text)
{
    // The views below point into repaired, so it has to outlive them; the intents hold copies.
    const std::string repaired = plain_text::repairedUTF8(text);
    const std::string_view trimmed = plain_text::trimmed(repaired);
    if (trimmed.empty()) {
        return Empty {};
    }

    // Ports first, and only without a leading ">".
    if (trimmed.front() == ':') {
        // An invalid port is not an error: ":0" falls through and ends as a search for ":0", just
        // as "port 70000" does below.
        if (const std::optional<int> port = portNumber(trimmed.substr(1))) {
            return Port { *port };
        }
    }
    const Characters whole(trimmed);
    static const Keyword portWord("port");
    if (const std::optional<std::string_view> number = rest(whole, portWord)) {
        if (const std::optional<int> port = portNumber(*number)) {
            return Port { *port };
        }
    }

    // The ">" is required only for page words; ssh, process and HUD commands work with or without
    // it. "cpu" is a search, while "> cpu" opens the page.
    const bool commandMode = trimmed.front() == '>';
    const std::string_view command = commandMode ? localized_text::trimmedHorizontalSpace(trimmed.substr(1)) : trimmed;
    const Characters typed(command);

    static const Keyword sshWord("ssh");
    if (const std::optional<std::string_view> query = rest(typed, sshWord)) {
        return Ssh { std::string(*query) };
    }
    if (std::optional<QuickZelkonIntent> intent = processCommand(typed)) {
        return std::move(*intent);
    }
    if (std::optional<QuickZelkonIntent> intent = hudCommand(typed)) {
        return std::move(*intent);
    }
    if (commandMode) {
        if (std::optional<QuickZelkonIntent> intent = pageCommand(command)) {
            return std::move(*intent);
        }
    }
    // Uses trimmed, not command, so an unrecognised "> foo" is searched with its ">".
    return Search { std::string(trimmed) };
}

}
