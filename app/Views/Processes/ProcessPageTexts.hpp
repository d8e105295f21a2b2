#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/ProcessPriorityTier.hpp"

#include <QString>

#include <cstdint>
#include <string_view>

namespace orvantis::ProcessPageTexts {

// Outside text for an alert or the toast: control and bidi characters become U+FFFD, so a name can
// neither break the line nor reverse the text around it and move the PID.
QString visible(std::string_view utf8);
// For the clipboard: C0 and C1 controls become U+FFFD, so a pasted path cannot run a command.
QString pasteSafe(std::string_view utf8);

// The termination confirmation.
QString confirmationTitle(ResolvedLanguage lang, bool force, bool group);
QString confirmationMessage(ResolvedLanguage lang, const ProcessEntry& entry, bool force, bool group,
                            std::int64_t descendants);

// The two administrator prompts.
QString adminTitle(ResolvedLanguage lang);
QString adminTerminationMessage(ResolvedLanguage lang, const ProcessEntry& entry);
// `ownProcess`: this machine is shown and the entry runs as the application's user.
QString adminPriorityMessage(ResolvedLanguage lang, const ProcessEntry& entry, ProcessPriorityTier tier,
                             bool ownProcess);

}
