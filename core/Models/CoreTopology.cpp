/*
 * Maps CPU core tiers to their stored words, badges, names, symbols and localized roles, and
 * derives a tier from the name of a performance level. The texts come back as views of string
 * literals, so callers may keep them without owning anything. Standard is the common fallback: a
 * level name that matches no keyword becomes that tier, and a value outside the enum reads like it
 * in the text functions.
 */
#include "core/Models/CoreTopology.hpp"

#include "core/Formatting/PlainText.hpp"

#include <algorithm>
#include <cctype>

namespace orvantis
{

std::string_view rawValue(CoreTier tier)
{
    switch (tier) {
    case CoreTier::superCore:
        return "superCore";
    case CoreTier::performance:
        return "performance";
    case CoreTier::efficiency:
        return "efficiency";
    case CoreTier::standard:
        return "standard";
    }
    return "standard";
}

template <> std::optional<CoreTier> fromRawValue<CoreTier>(std::string_view word)
{
    return caseWithRawValue(allCoreTiers, word);
}

int rank(CoreTier tier)
{
    // Follows the declaration order, from 0 for superCore to 3 for standard, so reordering the
    // enumerators changes every rank.
    return static_cast<int>(tier);
}

// The standard tier has no badge, so callers must expect an empty text.
std::string_view shortBadge(CoreTier tier)
{
    switch (tier) {
    case CoreTier::superCore:
        return "S";
    case CoreTier::performance:
        return "P";
    case CoreTier::efficiency:
        return "E";
    case CoreTier::standard:
        break;
    }
    return "";
}

std::string_view displayName(CoreTier tier)
{
    switch (tier) {
    case CoreTier::superCore:
        return "Super";
    case CoreTier::performance:
        return "Performance";
    case CoreTier::efficiency:
        return "Efficiency";
    case CoreTier::standard:
        break;
    }
    return "Standard";
}

std::string_view symbolName(CoreTier tier)
{
    switch (tier) {
    case CoreTier::superCore:
        return "bolt.fill";
    case CoreTier::performance:
        return "speedometer";
    case CoreTier::efficiency:
        return "leaf.fill";
    case CoreTier::standard:
        break;
    }
    return "cpu";
}

// hasSuperTier changes the performance text alone; the other tiers read the same either way.
std::string_view localizedRole(CoreTier tier, ResolvedLanguage in, bool hasSuperTier)
{
    switch (tier) {
    case CoreTier::superCore:
        return localized(in, "Najwyższa wydajność", "Peak performance");
    case CoreTier::performance:
        return hasSuperTier
            ? localized(in, "Wydajnościowe (niższe zużycie energii)", "Performance (lower power)")
            : localized(in, "Wydajnościowe", "Performance");
    case CoreTier::efficiency:
        return localized(in, "Energooszczędne", "Energy-saving");
    case CoreTier::standard:
        break;
    }
    return localized(in, "Standardowe", "Standard");
}

CoreTier coreTierFromPerfLevelName(std::string_view name)
{
    const std::string lower = plain_text::lowercasedAscii(name);
    // The order of the tests decides names with two keywords: "Super Efficiency" is superCore. The
    // stem "efficien" matches both "Efficiency" and "Efficient".
    if (lower.find("super") != std::string::npos) {
        return CoreTier::superCore;
    }
    if (lower.find("efficien") != std::string::npos) {
        return CoreTier::efficiency;
    }
    if (lower.find("perform") != std::string::npos) {
        return CoreTier::performance;
    }
    return CoreTier::standard;
}

}
