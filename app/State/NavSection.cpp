/*
 * Answers each text lookup for a page from one constant table, indexed by the enum's value.
 */
#include "app/State/NavSection.hpp"

namespace orvantis {

namespace {

struct SectionTexts {
    std::string_view raw;
    std::string_view english;
    std::string_view image;
    std::string_view key;
};

// Rows must stand in the order of NavSection: cpu has the value 2 and so reads the third row. A
// page added or moved in the enum needs the same change here, and a swap of two rows would still
// compile.
constexpr std::array<SectionTexts, 8> texts { {
    { "Przegląd", "Overview", "square.grid.2x2", "overview" },
    { "Procesy", "Processes", "list.bullet.rectangle", "processes" },
    { "Procesor", "CPU", "cpu", "cpu" },
    { "Pamięć", "Memory", "memorychip", "memory" },
    { "GPU", "GPU", "square.3.layers.3d", "gpu" },
    { "Dysk", "Disk", "internaldrive", "disk" },
    { "Sieć", "Network", "network", "network" },
    { "Sprzęt", "Hardware", "desktopcomputer", "systemInfo" },
} };

// The index is not checked, so the section must be one of the enum's values.
const SectionTexts& textsOf(NavSection section) { return texts[static_cast<std::size_t>(section)]; }

}

std::string_view rawValue(NavSection section) { return textsOf(section).raw; }

std::string_view localizedTitle(NavSection section, ResolvedLanguage language)
{
    return localized(language, textsOf(section).raw, textsOf(section).english);
}

std::string_view systemImage(NavSection section) { return textsOf(section).image; }

std::string_view navigationKey(NavSection section) { return textsOf(section).key; }

template <>
std::optional<NavSection> fromRawValue<NavSection>(std::string_view word)
{
    return caseWithRawValue(allNavSections, word);
}

}
