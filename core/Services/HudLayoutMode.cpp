/*
 * Turns HUD layouts into the words stored in JSON and back, and gives each its title and icon
 * name. Writing goes through rawValue() and reading through fromRawValue(), so a word changed in
 * one place changes both ways, and settings saved with the old word no longer load.
 */
#include "core/Services/HudLayoutMode.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace orvantis
{

std::string_view rawValue(HudLayoutMode mode)
{
    switch (mode) {
    case HudLayoutMode::microPill:
        return "microPill";
    case HudLayoutMode::compactBars:
        return "compactBars";
    case HudLayoutMode::aiDev:
        return "aiDev";
    }
    // Reached only by a value outside the enumerators, such as one from a cast; to_json() then
    // still writes a word that can be read back.
    return "compactBars";
}

template <> std::optional<HudLayoutMode> fromRawValue<HudLayoutMode>(std::string_view word)
{
    return caseWithRawValue(allHudLayoutModes, word);
}

std::string_view localizedTitle(HudLayoutMode mode, ResolvedLanguage language)
{
    switch (mode) {
    case HudLayoutMode::microPill:
        return localized(language, "Mikro pigułka", "Micro Pill");
    case HudLayoutMode::compactBars:
        return localized(language, "Kompaktowe słupki", "Compact Bars");
    case HudLayoutMode::aiDev:
        return "AI / Dev HUD";
    }
    return "";
}

std::string_view systemImage(HudLayoutMode mode)
{
    switch (mode) {
    case HudLayoutMode::microPill:
        return "capsule.fill";
    case HudLayoutMode::compactBars:
        return "chart.bar.fill";
    case HudLayoutMode::aiDev:
        return "cpu.fill";
    }
    return "";
}

void to_json(nlohmann::json& json, HudLayoutMode mode)
{
    json = std::string(rawValue(mode));
}

void from_json(const nlohmann::json& json, HudLayoutMode& mode)
{
    if (!json.is_string()) {
        throw nlohmann::json::type_error::create(302, "HUD layout must be a string", &json);
    }
    const auto word = json.get<std::string>();
    const auto parsed = fromRawValue<HudLayoutMode>(word);
    if (!parsed) {
        // Unknown words throw instead of picking a default, and mode is assigned only after both
        // checks, so the caller's value survives a failure.
        throw nlohmann::json::other_error::create(501, "unknown HUD layout \"" + word + "\"", &json);
    }
    mode = *parsed;
}

}
