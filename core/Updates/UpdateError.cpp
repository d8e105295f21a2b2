/*
 * Turns a typed update error into a Polish or English sentence, and wraps it in an exception whose
 * what() is the English one. The kind selects the wording and also which payload is used: text,
 * status or neither.
 */
#include "core/Updates/UpdateError.hpp"

#include <fmt/format.h>

namespace orvantis
{

std::string UpdateError::localizedMessage(ResolvedLanguage language) const
{
    // The payload follows the prefix directly, so each prefix has to end with its own space.
    const auto with = [&](std::string_view pl, std::string_view en) {
        return std::string(localized(language, pl, en)) + text;
    };
    switch (kind) {
    case Kind::insecureURL:
        return with("Odrzucono niezabezpieczony adres aktualizacji: ", "Rejected insecure update URL: ");
    case Kind::invalidManifest:
        return with("Nieprawidłowy manifest aktualizacji: ", "Invalid update manifest: ");
    case Kind::networkError:
        return with(
            "Błąd sieci podczas sprawdzania aktualizacji: ", "Network error while checking updates: ");
    case Kind::serverError:
        // The one kind that reports status instead of text: 404 gives "Update server returned HTTP
        // 404."
        return fmt::format("{}{}.",
            localized(language, "Serwer aktualizacji zwrócił kod HTTP ", "Update server returned HTTP "),
            status);
    case Kind::extractionFailed:
        return with("Nie udało się rozpakować aktualizacji: ", "Failed to extract update archive: ");
    case Kind::codeSignatureInvalid:
        return with("Weryfikacja podpisu aplikacji nie powiodła się: ",
            "Application code signature verification failed: ");
    case Kind::checksumMismatch:
        return std::string(
            localized(language, "Suma kontrolna SHA-256 pobranego pliku nie zgadza się z manifestem.",
                "Downloaded archive SHA-256 checksum does not match manifest."));
    case Kind::signatureMismatch:
        return std::string(
            localized(language, "Podpis kryptograficzny Ed25519 aktualizacji jest nieprawidłowy.",
                "Update cryptographic Ed25519 signature is invalid."));
    }
    // Reached only if kind holds a value outside the enumeration. With no default label, compilers
    // can warn when a new kind lacks a case.
    return text;
}

// The base class is initialised before the member, so the description is read while error is still
// intact and only then is it moved.
UpdateException::UpdateException(UpdateError error)
    : std::runtime_error(error.errorDescription())
    , error_(std::move(error))
{
}

}
