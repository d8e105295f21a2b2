#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/Instant.hpp"
#include "core/Updates/UpdateModels.hpp"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvantis::UpdateSheetTexts {

// The progress as a whole percentage, halves away from zero: 0.125 → "13%", 0.005 → "1%".
std::string percentText(double progress);
// A byte count in the system locale, SI units ("1.5 MB").
QString byteCount(std::int64_t bytes);
// "a / b", or the received amount alone when the total is unknown (below 1).
QString progressByteSummary(std::int64_t received, std::int64_t total);
// Names the built-in feed's host, whatever feed the environment sets.
std::string checkingText(ResolvedLanguage language);
// The check's date and time in the system locale (abbreviated month, short time), whatever the
// interface language.
QString checkedAtDate(Instant checkedAt);
// The update's short version after a "v" (as v1.2.3).
std::string versionText(const AvailableUpdate& update);
// "v<current> → v<offered>".
std::string versionBadge(std::string_view currentVersion, const AvailableUpdate& update);
// Outside text shown as it is: line breaks kept, other control characters and bidi overrides made
// harmless, so notes cannot reverse or hide the text around them.
QString multilinePlain(std::string_view utf8);

}
