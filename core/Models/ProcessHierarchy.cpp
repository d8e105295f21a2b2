/*
 * Gives display modes and sort columns their raw words, their titles and, for modes, an icon name.
 * The raw words are Polish whatever the display language, and they also serve as ids and as the
 * input that fromRawValue turns back into a case. Rewording one therefore changes more than a
 * label. The switches have no default branch, so a compiler can warn about an unhandled
 * enumerator, and the return after each one covers values outside the enumeration.
 */
#include "core/Models/ProcessHierarchy.hpp"

namespace orvantis {

std::string_view rawValue(ProcessDisplayMode mode)
{
    switch (mode) {
    case ProcessDisplayMode::smartGroups:
        return "Grupy aplikacji";
    case ProcessDisplayMode::tree:
        return "Drzewo";
    case ProcessDisplayMode::flat:
        return "Lista";
    }
    return "Grupy aplikacji";
}

std::string_view localizedTitle(ProcessDisplayMode mode, ResolvedLanguage language)
{
    switch (mode) {
    case ProcessDisplayMode::smartGroups:
        // The Polish text comes first and the English second.
        return localized(language, "Grupy aplikacji", "App Groups");
    case ProcessDisplayMode::tree:
        return localized(language, "Drzewo", "Tree");
    case ProcessDisplayMode::flat:
        return localized(language, "Lista", "Flat");
    }
    return "";
}

// The names are SF Symbols identifiers, so they have to match that catalogue exactly and are not
// translated.
std::string_view systemImage(ProcessDisplayMode mode)
{
    switch (mode) {
    case ProcessDisplayMode::smartGroups:
        return "rectangle.3.group.fill";
    case ProcessDisplayMode::tree:
        return "list.bullet.indent";
    case ProcessDisplayMode::flat:
        return "list.bullet";
    }
    return "";
}

template <>
std::optional<ProcessDisplayMode> fromRawValue<ProcessDisplayMode>(std::string_view word)
{
    return caseWithRawValue(allProcessDisplayModes, word);
}

std::string_view rawValue(ProcessSortColumn column)
{
    switch (column) {
    case ProcessSortColumn::name:
        return "Nazwa";
    case ProcessSortColumn::pid:
        return "PID";
    case ProcessSortColumn::status:
        return "Status";
    case ProcessSortColumn::cpu:
        return "CPU";
    case ProcessSortColumn::memory:
        return "Pamięć";
    case ProcessSortColumn::diskIO:
        return "Dysk";
    case ProcessSortColumn::energy:
        return "Energia";
    case ProcessSortColumn::threads:
        return "Wątki";
    case ProcessSortColumn::user:
        return "Użytkownik";
    }
    return "CPU";
}

std::string_view localizedTitle(ProcessSortColumn column, ResolvedLanguage language)
{
    // Polish titles are the raw words themselves, so a change to rawValue also changes the Polish
    // column header. Other languages get the English titles below.
    if (language == ResolvedLanguage::pl) {
        return rawValue(column);
    }
    switch (column) {
    case ProcessSortColumn::name:
        return "Name";
    case ProcessSortColumn::pid:
        return "PID";
    case ProcessSortColumn::status:
        return "Status";
    case ProcessSortColumn::cpu:
        return "CPU";
    case ProcessSortColumn::memory:
        return "Memory";
    case ProcessSortColumn::diskIO:
        return "Disk";
    case ProcessSortColumn::energy:
        return "Energy";
    case ProcessSortColumn::threads:
        return "Threads";
    case ProcessSortColumn::user:
        return "User";
    }
    return "";
}

template <>
std::optional<ProcessSortColumn> fromRawValue<ProcessSortColumn>(std::string_view word)
{
    return caseWithRawValue(allProcessSortColumns, word);
}

}
