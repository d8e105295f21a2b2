#pragma once

#include "core/Platform/SecretVault.hpp"
#include "core/Remote/RemoteHostModels.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvantis
{

// The SSH passwords of saved hosts: one secret-store item per host, service "vexmoor.Orvantis.ssh",
// account the host's UUID, with a memory cache in front.
class SSHKeychainStore
{
public:
    static constexpr const char* serviceName = "vexmoor.Orvantis.ssh";

    // The one instance of the program, over the Secret Service.
    static SSHKeychainStore& shared();

    explicit SSHKeychainStore(std::unique_ptr<SecretVault> vault);

    // An absent or empty password deletes the item. Returns whether the secret store accepted it; only an
    // accepted password enters the cache.
    bool setPassword(const std::optional<std::string>& password, const UUID& id);
    // Absent when there is no item, its data is empty or not UTF-8, or the store cannot be read.
    std::optional<std::string> password(const UUID& id);
    void deletePassword(const UUID& id);

private:
    std::unique_ptr<SecretVault> vault_;
    std::mutex lock_;
    std::unordered_map<UUID, std::string> memoryCache_;
};

}
