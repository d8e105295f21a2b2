/*
 * Keeps one password for each host id in a SecretVault, with a map in memory in front. Reads try
 * the map first and fill it from the vault; writes go to the vault first and reach the map only on
 * success. The mutex guards the map alone and is not held during vault calls, so a slow vault does
 * not block a cached read.
 */
#include "core/Remote/SSHKeychainStore.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/LibsecretVault.hpp"
#include "core/Remote/SSHText.hpp"

namespace orvantis
{

SSHKeychainStore& SSHKeychainStore::shared()
{
    static SSHKeychainStore instance(std::make_unique<LibsecretVault>());
    return instance;
}

SSHKeychainStore::SSHKeychainStore(std::unique_ptr<SecretVault> vault)
    : vault_(std::move(vault))
{
}

bool SSHKeychainStore::setPassword(const std::optional<std::string>& password, const UUID& id)
{
    if (!password || password->empty()) {
        deletePassword(id);
        return true;
    }
    const std::string account = id.text();
    auto status = vault_->update(serviceName, account, *password);
    // Adding only when there was nothing to update means an existing item is replaced, not joined
    // by a second one.
    if (status == SecretVault::Status::itemNotFound) {
        status = vault_->add(serviceName, account, *password);
    }
    // A refused write keeps the cache as it was, so this run goes on using what the store really holds.
    if (status != SecretVault::Status::success) {
        return false;
    }
    std::lock_guard guard(lock_);
    memoryCache_[id] = *password;
    return true;
}

std::optional<std::string> SSHKeychainStore::password(const UUID& id)
{
    {
        std::lock_guard guard(lock_);
        if (const auto cached = memoryCache_.find(id); cached != memoryCache_.end()) {
            return cached->second;
        }
    }
    const auto stored = vault_->copy(serviceName, id.text());
    // A miss is not cached, so the next call asks the vault again.
    if (!stored || stored->empty() || !plain_text::isValidUTF8(*stored)) {
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    memoryCache_[id] = *stored;
    return *stored;
}

void SSHKeychainStore::deletePassword(const UUID& id)
{
    {
        std::lock_guard guard(lock_);
        memoryCache_.erase(id);
    }
    vault_->remove(serviceName, id.text());
}

}
