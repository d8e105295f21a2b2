#pragma once

#include "core/Localization/AppLanguage.hpp"

#include <stdexcept>
#include <string>

namespace orvantis
{

// The updater's typed error. Each message is the fixed text followed directly by the payload.
struct UpdateError {
    enum class Kind {
        insecureURL,
        invalidManifest,
        networkError,
        serverError,
        extractionFailed,
        codeSignatureInvalid,
        checksumMismatch,
        signatureMismatch,
    };

    static UpdateError insecureURL(std::string address)
    {
        return { Kind::insecureURL, std::move(address), 0 };
    }
    static UpdateError invalidManifest(std::string reason)
    {
        return { Kind::invalidManifest, std::move(reason), 0 };
    }
    static UpdateError networkError(std::string reason)
    {
        return { Kind::networkError, std::move(reason), 0 };
    }
    static UpdateError serverError(int status) { return { Kind::serverError, {}, status }; }
    static UpdateError extractionFailed(std::string reason)
    {
        return { Kind::extractionFailed, std::move(reason), 0 };
    }
    static UpdateError codeSignatureInvalid(std::string reason)
    {
        return { Kind::codeSignatureInvalid, std::move(reason), 0 };
    }
    static UpdateError checksumMismatch() { return { Kind::checksumMismatch, {}, 0 }; }
    static UpdateError signatureMismatch() { return { Kind::signatureMismatch, {}, 0 }; }

    std::string localizedMessage(ResolvedLanguage language) const;
    // The English message.
    std::string errorDescription() const { return localizedMessage(ResolvedLanguage::en); }

    Kind kind = Kind::networkError;
    // The text payload: address or reason; empty for the cases without one.
    std::string text;
    // The HTTP status of serverError.
    int status = 0;

    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

// Thrown by the operations that fail by design (download, staging) and by the transport.
class UpdateException : public std::runtime_error
{
public:
    explicit UpdateException(UpdateError error);
    const UpdateError& error() const { return error_; }

private:
    UpdateError error_;
};

}
