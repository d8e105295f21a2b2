#pragma once

// A secret store in memory for the password tests: items by account, and a switch that makes it refuse
// every write and read, as a locked or absent keyring does.

#include "core/Platform/SecretVault.hpp"

#include <map>
#include <memory>
#include <string>

namespace orvantis::test
{

class MemoryVault final : public SecretVault
{
public:
    Status update(std::string_view, std::string_view account, std::string_view secret) override
    {
        if (refusing) {
            return Status::failure;
        }
        const auto found = items->find(std::string(account));
        if (found == items->end()) {
            return Status::itemNotFound;
        }
        found->second = secret;
        return Status::success;
    }
    Status add(std::string_view, std::string_view account, std::string_view secret) override
    {
        if (refusing) {
            return Status::failure;
        }
        (*items)[std::string(account)] = secret;
        return Status::success;
    }
    std::expected<std::string, Status> copy(std::string_view, std::string_view account) override
    {
        ++copies;
        if (refusing) {
            return std::unexpected(Status::failure);
        }
        const auto found = items->find(std::string(account));
        if (found == items->end()) {
            return std::unexpected(Status::itemNotFound);
        }
        return found->second;
    }
    Status remove(std::string_view, std::string_view account) override
    {
        if (refusing) {
            return Status::failure;
        }
        items->erase(std::string(account));
        return Status::success;
    }

    bool refusing = false;
    int copies = 0;
    // Shared, so a test can look into it after handing the vault to its store.
    std::shared_ptr<std::map<std::string, std::string>> items = std::make_shared<std::map<std::string, std::string>>();
};

}
