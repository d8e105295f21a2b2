/*
 * Reduces a language setting to Polish or English. An explicit choice passes straight through
 * resolved(), while the system choice makes it read the process environment, turn that into a list
 * of at most one language and test the entry for a leading "pl". Nothing is cached, so a changed
 * variable shows at the next call. The remaining functions map the two enums to stored words,
 * short codes and display texts.
 */
#include "core/Localization/AppLanguage.hpp"

#include <cctype>
#include <cstdlib>

namespace orvantis {

namespace {

// An unset variable and one set to nothing both come back empty, which lets the caller fall
// through to the next variable.
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

bool isNeutralLocale(const std::string& value)
{
    return value.empty() || value == "C" || value == "POSIX" || value.starts_with("C.")
        || value.starts_with("POSIX.");
}

}

ResolvedLanguage resolvedLanguageFrom(const std::vector<std::string>& preferredLanguages)
{
    if (preferredLanguages.empty()) {
        return ResolvedLanguage::en;
    }
    std::string first = preferredLanguages.front();
    // tolower is undefined for negative values, so each char passes through unsigned char first.
    for (char& c : first) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return first.starts_with("pl") ? ResolvedLanguage::pl : ResolvedLanguage::en;
}

std::vector<std::string> preferredLanguagesFromEnvironment()
{
    // LC_ALL, LC_MESSAGES and LANG decide the message locale; LANGUAGE refines it unless that is C.
    std::string locale = environmentValue("LC_ALL");
    if (locale.empty()) {
        locale = environmentValue("LC_MESSAGES");
    }
    if (locale.empty()) {
        locale = environmentValue("LANG");
    }
    const std::string languageList = environmentValue("LANGUAGE");
    // With LC_ALL and LC_MESSAGES unset and LANG=C, a LANGUAGE of "pl" is ignored: the list stays
    // empty and the result is English.
    if (!languageList.empty() && !isNeutralLocale(locale)) {
        // "pl:en" yields "pl"; without a colon end is npos and substr keeps the whole text. ":en"
        // yields an empty first part, so the locale decides instead.
        const auto end = languageList.find(':');
        const std::string first = languageList.substr(0, end);
        if (!first.empty()) {
            return { first };
        }
    }
    if (isNeutralLocale(locale)) {
        return {};
    }
    return { locale };
}

ResolvedLanguage systemDefaultLanguage()
{
    return resolvedLanguageFrom(preferredLanguagesFromEnvironment());
}

std::string_view shortCode(ResolvedLanguage language)
{
    return language == ResolvedLanguage::pl ? "PL" : "EN";
}

std::string_view rawValue(ResolvedLanguage language)
{
    return language == ResolvedLanguage::pl ? "pl" : "en";
}

template <>
std::optional<ResolvedLanguage> fromRawValue<ResolvedLanguage>(std::string_view word)
{
    return caseWithRawValue(allResolvedLanguages, word);
}

std::string_view rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return "system";
    case AppLanguage::polish:
        return "pl";
    case AppLanguage::english:
        return "en";
    }
    return "system";
}

template <>
std::optional<AppLanguage> fromRawValue<AppLanguage>(std::string_view word)
{
    return caseWithRawValue(allAppLanguages, word);
}

ResolvedLanguage resolved(AppLanguage language)
{
    switch (language) {
    case AppLanguage::polish:
        return ResolvedLanguage::pl;
    case AppLanguage::english:
        return ResolvedLanguage::en;
    case AppLanguage::system:
        break;
    }
    return systemDefaultLanguage();
}

// The two languages carry their own names whatever in says. The system entry is worded in that
// language but shows the code of the current system language, as in "Systemowy (EN)".
std::string displayName(AppLanguage language, ResolvedLanguage in)
{
    switch (language) {
    case AppLanguage::polish:
        return "Polski";
    case AppLanguage::english:
        return "English";
    case AppLanguage::system:
        break;
    }
    std::string text = in == ResolvedLanguage::pl ? "Systemowy (" : "System (";
    text += shortCode(systemDefaultLanguage());
    text += ")";
    return text;
}

}
