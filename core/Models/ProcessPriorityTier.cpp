/*
 * Maps each priority tier to a stored word, a nice value and a title, and carries it through JSON
 * as that word. Writing uses rawValue() and reading searches the same words, so what is written
 * can be read back.
 */
#include "core/Models/ProcessPriorityTier.hpp"

#include <nlohmann/json.hpp>

namespace orvantis
{

std::string_view rawValue(ProcessPriorityTier tier)
{
    switch (tier) {
    case ProcessPriorityTier::high:
        return "high";
    case ProcessPriorityTier::normal:
        return "normal";
    case ProcessPriorityTier::low:
        return "low";
    case ProcessPriorityTier::eco:
        return "eco";
    }
    return "normal";
}

// On Linux a lower nice value means a larger share of the CPU, and 19 is the weakest. Going below
// 0 normally needs extra privileges, so high can be refused where the other tiers are not.
std::int32_t niceValue(ProcessPriorityTier tier)
{
    switch (tier) {
    case ProcessPriorityTier::high:
        return -5;
    case ProcessPriorityTier::normal:
        return 0;
    case ProcessPriorityTier::low:
        return 10;
    case ProcessPriorityTier::eco:
        return 19;
    }
    return 0;
}

std::string_view localizedTitle(ProcessPriorityTier tier, ResolvedLanguage language)
{
    // The numbers in these titles are plain text and must be changed together with niceValue().
    switch (tier) {
    case ProcessPriorityTier::high:
        return localized(language, "Wysoki (-5)", "High (-5)");
    case ProcessPriorityTier::normal:
        return localized(language, "Normalny (0)", "Normal (0)");
    case ProcessPriorityTier::low:
        return localized(language, "Niski (+10)", "Low (+10)");
    case ProcessPriorityTier::eco:
        return "Eco (+19)";
    }
    return "";
}

template <> std::optional<ProcessPriorityTier> fromRawValue<ProcessPriorityTier>(std::string_view word)
{
    return caseWithRawValue(allProcessPriorityTiers, word);
}

void to_json(nlohmann::json& json, ProcessPriorityTier tier)
{
    json = std::string(rawValue(tier));
}

void from_json(const nlohmann::json& json, ProcessPriorityTier& tier)
{
    // Throws nlohmann's own type error when the JSON value is not a string.
    const auto word = json.get<std::string>();
    const auto parsed = fromRawValue<ProcessPriorityTier>(word);
    if (!parsed) {
        // Uses the same exception type and id as a non-string value, so callers handle one kind of
        // failure. The target tier is left unchanged.
        throw nlohmann::json::type_error::create(302, "unknown priority tier \"" + word + "\"", &json);
    }
    tier = *parsed;
}

}
