#pragma once

#include "core/Platform/SecretVault.hpp"

namespace orvantis
{

// The Secret Service of the session bus through libsecret; items carry the attributes "service" and
// "account" so other Secret Service clients (secret-tool) find them by the same names.
class LibsecretVault final : public SecretVault
{
public:
    Status update(std::string_view service, std::string_view account, std::string_view secret) override;
    Status add(std::string_view service, std::string_view account, std::string_view secret) override;
    std::expected<std::string, Status> copy(std::string_view service, std::string_view account) override;
    Status remove(std::string_view service, std::string_view account) override;
};

}
