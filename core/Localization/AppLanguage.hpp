#pragma once

#include "core/Models/RawValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis {

// The language a text is actually shown in.
enum class ResolvedLanguage { pl, en };

inline constexpr std::array<ResolvedLanguage, 2> allResolvedLanguages { ResolvedLanguage::pl,
    ResolvedLanguage::en };

// Only the first preferred language counts: "pl…" (any case) gives pl, anything else en.
ResolvedLanguage resolvedLanguageFrom(const std::vector<std::string>& preferredLanguages);
// The system's language, read anew at every call from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
ResolvedLanguage systemDefaultLanguage();
// The preferred-language list the environment gives; empty for C/POSIX or nothing set.
std::vector<std::string> preferredLanguagesFromEnvironment();
std::string_view shortCode(ResolvedLanguage language);
std::string_view rawValue(ResolvedLanguage language);
template <>
std::optional<ResolvedLanguage> fromRawValue<ResolvedLanguage>(std::string_view word);

// Picks the Polish or the English literal.
inline std::string_view localized(ResolvedLanguage language, std::string_view pl, std::string_view en)
{
    return language == ResolvedLanguage::pl ? pl : en;
}

// The stored interface-language setting.
enum class AppLanguage { system, polish, english };

inline constexpr std::array<AppLanguage, 3> allAppLanguages { AppLanguage::system, AppLanguage::polish,
    AppLanguage::english };
std::string_view rawValue(AppLanguage language);
inline std::string_view id(AppLanguage language) { return rawValue(language); }
template <>
std::optional<AppLanguage> fromRawValue<AppLanguage>(std::string_view word);
ResolvedLanguage resolved(AppLanguage language);
std::string displayName(AppLanguage language, ResolvedLanguage in);

}
