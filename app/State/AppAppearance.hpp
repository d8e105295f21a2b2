#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/RawValue.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace orvantis {

// The colour-scheme choice; the raw value is the stored text.
enum class AppAppearance { system, dark, light };

enum class ColorScheme { dark, light };

inline constexpr std::array<AppAppearance, 3> allAppAppearances { AppAppearance::system, AppAppearance::dark,
    AppAppearance::light };

std::string_view rawValue(AppAppearance appearance);
inline std::string_view id(AppAppearance appearance) { return rawValue(appearance); }
std::string_view localizedTitle(AppAppearance appearance, ResolvedLanguage language);
// None follows the system.
std::optional<ColorScheme> colorScheme(AppAppearance appearance);
template <>
std::optional<AppAppearance> fromRawValue<AppAppearance>(std::string_view word);

// Gives the application the scheme: Fusion with a dark or a light palette, or, for "Auto", the style and
// palette the platform gave before the first change. Repaints every window. Does nothing without a
// widget application.
void applyApplicationAppearance(AppAppearance appearance);

}
