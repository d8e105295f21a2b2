#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/RawValue.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace orvantis {

// The pages of the main window; the raw value and the identifier are the Polish title.
enum class NavSection { overview, processes, cpu, memory, gpu, disk, network, systemInfo };

inline constexpr std::array<NavSection, 8> allNavSections { NavSection::overview, NavSection::processes,
    NavSection::cpu, NavSection::memory, NavSection::gpu, NavSection::disk, NavSection::network,
    NavSection::systemInfo };
// The pages the sidebar lists (every page but the hardware page).
inline constexpr std::array<NavSection, 7> primarySections { NavSection::overview, NavSection::processes,
    NavSection::cpu, NavSection::memory, NavSection::gpu, NavSection::disk, NavSection::network };

std::string_view rawValue(NavSection section);
inline std::string_view id(NavSection section) { return rawValue(section); }
std::string_view localizedTitle(NavSection section, ResolvedLanguage language);
std::string_view systemImage(NavSection section);
// The English key the quick palette names a page by.
std::string_view navigationKey(NavSection section);
template <>
std::optional<NavSection> fromRawValue<NavSection>(std::string_view word);

}
