#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/SystemProfile.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace orvantis::probe
{

// The detected records and formatter samples as one JSON object keyed by the records' field names.
nlohmann::json reportJson(const HardwareInfo& hardware, const SystemProfile& profile, Instant now);
// The same as readable lines in one language.
std::string reportText(
    const HardwareInfo& hardware, const SystemProfile& profile, Instant now, ResolvedLanguage language);

}
