/*
 * Builds the errors of process actions and words them for the user in Polish or English. Each
 * factory goes through make, which sets the kind on an otherwise default error, and then fills in
 * the fields its case carries. localizedMessage later switches on the kind and reads just those
 * fields, so a factory and its message branch have to agree on what is set.
 */
#include "core/Models/ProcessActionError.hpp"

#include <fmt/format.h>

namespace orvantis
{

namespace
{

// Starting from the defaults keeps unused fields identical between two errors of one kind. The
// defaulted equality compares them as well, so a factory that left something extra there would
// make like errors differ.
ProcessActionError make(ProcessActionError::Kind kind)
{
    ProcessActionError error;
    error.kind = kind;
    return error;
}

}

ProcessActionError ProcessActionError::permissionDenied(std::int32_t pid)
{
    // Kind has to be spelled out, because the plain name means the static factory inside this
    // class.
    auto error = make(Kind::permissionDenied);
    error.pid = pid;
    return error;
}

// The tier is the one asked for, not the current one; the message names it as the level to be
// reached.
ProcessActionError ProcessActionError::requiresAdminForPriority(std::int32_t pid, ProcessPriorityTier tier)
{
    auto error = make(Kind::requiresAdminForPriority);
    error.pid = pid;
    error.tier = tier;
    return error;
}

ProcessActionError ProcessActionError::processNotFound(std::int32_t pid)
{
    auto error = make(Kind::processNotFound);
    error.pid = pid;
    return error;
}

ProcessActionError ProcessActionError::sipProtected(std::int32_t pid)
{
    auto error = make(Kind::sipProtected);
    error.pid = pid;
    return error;
}

ProcessActionError ProcessActionError::protectedProcess(std::int32_t pid, std::string name)
{
    auto error = make(Kind::protectedProcess);
    error.pid = pid;
    error.name = std::move(name);
    return error;
}

// code and message go into the final text as given, so the message keeps its own language: code 5
// with "busy" ends in "(error 5: busy)" in English.
ProcessActionError ProcessActionError::systemError(std::int32_t code, std::string message)
{
    auto error = make(Kind::systemError);
    error.code = code;
    error.message = std::move(message);
    return error;
}

// Takes no pid, since its one text covers both the application itself and PIDs up to 1.
ProcessActionError ProcessActionError::cannotTerminateSelf()
{
    return make(Kind::cannotTerminateSelf);
}

ProcessActionError ProcessActionError::userCanceled()
{
    return make(Kind::userCanceled);
}

std::string ProcessActionError::localizedMessage(ResolvedLanguage language) const
{
    // Polish is the single special case; any other language value gets the English text.
    const bool pl = language == ResolvedLanguage::pl;
    switch (kind) {
    case Kind::permissionDenied:
        return pl
            ? fmt::format("Brak uprawnień do wykonania akcji na procesie (PID {}). Ten proces należy do "
                          "systemu lub innego użytkownika.",
                pid)
            : fmt::format(
                "Permission denied for process action (PID {}). It belongs to the system or another user.",
                pid);
    case Kind::requiresAdminForPriority:
        // The tier title is asked for in the same language as the sentence around it, so the two
        // do not mix.
        return pl ? fmt::format("Podniesienie priorytetu procesu (PID {}) do poziomu {} wymaga uprawnień "
                                "administratora (ograniczenie macOS/POSIX).",
                   pid, localizedTitle(tier, language))
                  : fmt::format("Raising process priority (PID {}) to {} requires administrator privileges "
                                "(macOS/POSIX restriction).",
                      pid, localizedTitle(tier, language));
    case Kind::processNotFound:
        return pl ? fmt::format("Proces (PID {}) już nie istnieje.", pid)
                  : fmt::format("Process (PID {}) no longer exists.", pid);
    case Kind::sipProtected:
        return pl ? fmt::format(
                   "Proces (PID {}) jest chroniony przez macOS System Integrity Protection (SIP) i nie "
                   "może zostać zmodyfikowany nawet przez administratora.",
                   pid)
                  : fmt::format(
                      "Process (PID {}) is protected by macOS System Integrity Protection (SIP) and cannot "
                      "be modified even as an administrator.",
                      pid);
    case Kind::protectedProcess:
        // Name and pid are both needed here, with the name first in either language.
        return pl
            ? fmt::format("Proces {} (PID {}) jest chroniony przed zamrożeniem, aby zapobiec zawieszeniu "
                          "systemu.",
                name, pid)
            : fmt::format(
                "Process {} (PID {}) is protected from freezing to prevent system instability.", name, pid);
    case Kind::systemError:
        return pl ? fmt::format("Nie udało się wykonać akcji na procesie (błąd {}: {}).", code, message)
                  : fmt::format("Failed to execute process action (error {}: {}).", code, message);
    case Kind::cannotTerminateSelf:
        return pl ? "Nie można zakończyć własnego procesu Orvantis ani procesu jądra (PID ≤ 1)."
                  : "Cannot terminate Orvantis itself or a kernel process (PID ≤ 1).";
    case Kind::userCanceled:
        return pl ? "Operacja anulowana przez użytkownika." : "Operation canceled by user.";
    }
    // Reached when kind holds none of the listed values; the caller then gets an empty string.
    // With no default branch in the switch, compilers that check enum switches can point out a
    // newly added kind that has no text.
    return {};
}

}
