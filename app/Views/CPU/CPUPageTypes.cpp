/*
 * Holds the Polish and English titles of the CPU page's layouts and core orders and picks one by
 * language. An enumerator's numeric value indexes its title table, while the way back from a word
 * goes through the list of all cases.
 */
#include "app/Views/CPU/CPUPageTypes.hpp"

namespace orvantis {

namespace {

struct Titles {
    // Doubles as the raw value and id, so rewording it also changes the word that stands for the
    // case.
    std::string_view polish;
    std::string_view english;
};

// Rows follow the enumerator order: CPUMode::overall has the value 2 and reads the third row, so
// reordering the enum means moving rows too.
constexpr std::array<Titles, 4> modeTitles { {
    { "Podzielony", "Split" },
    { "Wszystkie rdzenie", "All Cores" },
    { "Ogólny", "Overall" },
    { "Heatmap", "Heatmap" },
} };

constexpr std::array<Titles, 3> orderTitles { {
    { "Numer rdzenia", "Core Index" },
    { "Typ rdzenia", "Core Type" },
    { "Obciążenie", "Load" },
} };

}

std::string_view rawValue(CPUMode mode) { return modeTitles[static_cast<std::size_t>(mode)].polish; }

std::string_view localizedTitle(CPUMode mode, ResolvedLanguage language)
{
    const Titles& titles = modeTitles[static_cast<std::size_t>(mode)];
    return localized(language, titles.polish, titles.english);
}

template <>
std::optional<CPUMode> fromRawValue<CPUMode>(std::string_view word)
{
    return caseWithRawValue(allCPUModes, word);
}

std::string_view rawValue(CoreSortOrder order) { return orderTitles[static_cast<std::size_t>(order)].polish; }

std::string_view localizedTitle(CoreSortOrder order, ResolvedLanguage language)
{
    const Titles& titles = orderTitles[static_cast<std::size_t>(order)];
    return localized(language, titles.polish, titles.english);
}

template <>
std::optional<CoreSortOrder> fromRawValue<CoreSortOrder>(std::string_view word)
{
    return caseWithRawValue(allCoreSortOrders, word);
}

}
