/*
 * Builds process action errors through their factory functions and compares the texts they
 * produce, in English and Polish, with complete expected sentences. A second test checks which
 * differences make two errors unequal. The sentences are spelled out in full, so a change of
 * wording in the messages has to be repeated here.
 */
#include "core/Models/ProcessActionError.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

TEST(ProcessActionError, MessagesInBothLanguages)
{
    // One error with the exact text expected in either language.
    struct Case {
        ProcessActionError error;
        std::string english;
        std::string polish;
    };
    // Arguments must reach the text unaltered. The name "  Finder.exe " keeps its own blanks, so
    // with the sentence's separating space there are three before it and two after it. The system
    // error shows its code -1 and its detail text the same way in both languages, and the high
    // priority tier appears with the number -5.
    const Case cases[] = {
        { ProcessActionError::permissionDenied(42),
            "Permission denied for process action (PID 42). It belongs to the system or another user.",
            "Brak uprawnień do wykonania akcji na procesie (PID 42). Ten proces należy do systemu lub innego "
            "użytkownika." },
        { ProcessActionError::requiresAdminForPriority(7, ProcessPriorityTier::high),
            "Raising process priority (PID 7) to High (-5) requires administrator privileges (macOS/POSIX "
            "restriction).",
            "Podniesienie priorytetu procesu (PID 7) do poziomu Wysoki (-5) wymaga uprawnień administratora "
            "(ograniczenie macOS/POSIX)." },
        { ProcessActionError::processNotFound(99999), "Process (PID 99999) no longer exists.",
            "Proces (PID 99999) już nie istnieje." },
        { ProcessActionError::sipProtected(3),
            "Process (PID 3) is protected by macOS System Integrity Protection (SIP) and cannot be modified "
            "even "
            "as an administrator.",
            "Proces (PID 3) jest chroniony przez macOS System Integrity Protection (SIP) i nie może zostać "
            "zmodyfikowany nawet przez administratora." },
        { ProcessActionError::protectedProcess(812, "  Finder.exe "),
            "Process   Finder.exe  (PID 812) is protected from freezing to prevent system instability.",
            "Proces   Finder.exe  (PID 812) jest chroniony przed zamrożeniem, aby zapobiec zawieszeniu "
            "systemu." },
        { ProcessActionError::systemError(-1, "cannot start /usr/bin/pkexec: No such file or directory"),
            "Failed to execute process action (error -1: cannot start /usr/bin/pkexec: No such file or "
            "directory).",
            "Nie udało się wykonać akcji na procesie (błąd -1: cannot start /usr/bin/pkexec: No such file or "
            "directory)." },
        { ProcessActionError::cannotTerminateSelf(),
            "Cannot terminate Orvantis itself or a kernel process (PID ≤ 1).",
            "Nie można zakończyć własnego procesu Orvantis ani procesu jądra (PID ≤ 1)." },
        { ProcessActionError::userCanceled(), "Operation canceled by user.",
            "Operacja anulowana przez użytkownika." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.localizedMessage(ResolvedLanguage::en), c.english);
        EXPECT_EQ(c.error.localizedMessage(ResolvedLanguage::pl), c.polish);
        // errorDescription takes no language and must give the Polish sentence.
        EXPECT_EQ(c.error.errorDescription(), c.polish);
    }
}

TEST(ProcessActionError, EqualityComparesCaseAndPayload)
{
    // The pairs differ in one respect at a time. The same PID under another kind of error is
    // unequal, and so is the same kind with another tier or another detail text, so equality can't
    // rest on the PID or the error code alone.
    EXPECT_EQ(ProcessActionError::permissionDenied(5), ProcessActionError::permissionDenied(5));
    EXPECT_NE(ProcessActionError::permissionDenied(5), ProcessActionError::processNotFound(5));
    EXPECT_NE(ProcessActionError::requiresAdminForPriority(5, ProcessPriorityTier::high),
        ProcessActionError::requiresAdminForPriority(5, ProcessPriorityTier::low));
    EXPECT_NE(ProcessActionError::systemError(1, "a"), ProcessActionError::systemError(1, "b"));
}
