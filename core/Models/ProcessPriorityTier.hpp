#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/RawValue.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvantis
{

// The scheduling priorities a user can give a process, highest first.
enum class ProcessPriorityTier { high, normal, low, eco };

inline constexpr std::array<ProcessPriorityTier, 4> allProcessPriorityTiers { ProcessPriorityTier::high,
    ProcessPriorityTier::normal, ProcessPriorityTier::low, ProcessPriorityTier::eco };

std::string_view rawValue(ProcessPriorityTier tier);
inline std::string_view id(ProcessPriorityTier tier)
{
    return rawValue(tier);
}
std::int32_t niceValue(ProcessPriorityTier tier);
std::string_view localizedTitle(ProcessPriorityTier tier, ResolvedLanguage language);
template <> std::optional<ProcessPriorityTier> fromRawValue<ProcessPriorityTier>(std::string_view word);

// Stored and exchanged as the raw value; any other JSON value is refused with nlohmann's type error.
void to_json(nlohmann::json& json, ProcessPriorityTier tier);
void from_json(const nlohmann::json& json, ProcessPriorityTier& tier);

}
