#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ProcessPriorityTier.hpp"

#include <cstdint>
#include <string>

namespace orvantis
{

// The error of every process and container action. Only the payload fields of the case are
// meaningful; the others keep their defaults, so equality compares like with like.
struct ProcessActionError {
    enum class Kind {
        permissionDenied,
        requiresAdminForPriority,
        processNotFound,
        sipProtected,
        protectedProcess,
        systemError,
        cannotTerminateSelf,
        userCanceled,
    };

    Kind kind = Kind::systemError;
    std::int32_t pid = 0;
    ProcessPriorityTier tier = ProcessPriorityTier::normal;
    std::string name;
    std::int32_t code = 0;
    std::string message;

    static ProcessActionError permissionDenied(std::int32_t pid);
    static ProcessActionError requiresAdminForPriority(std::int32_t pid, ProcessPriorityTier tier);
    static ProcessActionError processNotFound(std::int32_t pid);
    static ProcessActionError sipProtected(std::int32_t pid);
    static ProcessActionError protectedProcess(std::int32_t pid, std::string name);
    static ProcessActionError systemError(std::int32_t code, std::string message);
    static ProcessActionError cannotTerminateSelf();
    static ProcessActionError userCanceled();

    std::string localizedMessage(ResolvedLanguage language) const;
    // The description the platform shows: the Polish message.
    std::string errorDescription() const { return localizedMessage(ResolvedLanguage::pl); }

    bool operator==(const ProcessActionError&) const = default;
};

}
