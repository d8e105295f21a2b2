#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/RawValue.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace orvantis
{

// Layout of the floating HUD; the stored word is also the identifier and the persisted form.
enum class HudLayoutMode { microPill, compactBars, aiDev };

inline constexpr std::array<HudLayoutMode, 3> allHudLayoutModes { HudLayoutMode::microPill,
    HudLayoutMode::compactBars, HudLayoutMode::aiDev };

std::string_view rawValue(HudLayoutMode mode);
inline std::string_view id(HudLayoutMode mode)
{
    return rawValue(mode);
}
template <> std::optional<HudLayoutMode> fromRawValue<HudLayoutMode>(std::string_view word);
std::string_view localizedTitle(HudLayoutMode mode, ResolvedLanguage language);
std::string_view systemImage(HudLayoutMode mode);

// In a JSON document the mode is its stored word; any other value fails to decode.
void to_json(nlohmann::json& json, HudLayoutMode mode);
void from_json(const nlohmann::json& json, HudLayoutMode& mode);

}
