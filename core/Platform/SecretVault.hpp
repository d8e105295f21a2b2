#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvantis
{

// Generic password items named by a service and an account, as the desktop's secret store keeps them.
class SecretVault
{
public:
    enum class Status {
        success,
        itemNotFound,
        failure,
    };

    virtual ~SecretVault() = default;
    // Replaces the secret of an existing item; itemNotFound when there is none.
    virtual Status update(std::string_view service, std::string_view account, std::string_view secret) = 0;
    virtual Status add(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // The stored bytes, as stored.
    virtual std::expected<std::string, Status> copy(std::string_view service, std::string_view account) = 0;
    virtual Status remove(std::string_view service, std::string_view account) = 0;
};

}
