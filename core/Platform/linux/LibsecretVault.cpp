/*
 * Stores, reads and deletes secrets through libsecret, with the service and account names as the
 * attributes that identify an item. Each operation is a synchronous call that reports errors
 * through a GError, which is turned into a Status and then freed. Updating first looks the item up
 * and then stores over it.
 */
#include "core/Platform/linux/LibsecretVault.hpp"

#include <libsecret/secret.h>

namespace orvantis
{

namespace
{

const SecretSchema* genericSchema()
{
    // DONT_MATCH_NAME: items written by other clients under another schema name still match.
    static const SecretSchema schema = {
        "vexmoor.Orvantis.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Frees the GError on every return path. The pointer must start as null, as GLib expects of an
// error location.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error) {
            g_error_free(error);
        }
    }
};

SecretVault::Status store(std::string_view service, std::string_view account, std::string_view secret)
{
    // A string_view need not end in a null character, but the C calls below need one, hence the
    // copies.
    const std::string serviceText(service);
    const std::string accountText(account);
    // The length is passed explicitly, so a secret with null bytes inside is kept whole.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    ErrorHolder holder;
    const gboolean stored = secret_password_store_binary_sync(genericSchema(), SECRET_COLLECTION_DEFAULT,
        serviceText.c_str(), value, nullptr, &holder.error, "service", serviceText.c_str(), "account",
        accountText.c_str(), nullptr);
    // Drops this function's reference whether or not storing worked.
    secret_value_unref(value);
    return stored ? SecretVault::Status::success : SecretVault::Status::failure;
}

}

SecretVault::Status LibsecretVault::update(
    std::string_view service, std::string_view account, std::string_view secret)
{
    // Storing alone would create a missing item; the lookup makes update return itemNotFound
    // instead and passes on a failed lookup.
    const auto existing = copy(service, account);
    if (!existing) {
        return existing.error();
    }
    // Storing under the same attributes replaces the item's secret.
    return store(service, account, secret);
}

SecretVault::Status LibsecretVault::add(
    std::string_view service, std::string_view account, std::string_view secret)
{
    return store(service, account, secret);
}

std::expected<std::string, SecretVault::Status> LibsecretVault::copy(
    std::string_view service, std::string_view account)
{
    const std::string serviceText(service);
    const std::string accountText(account);
    ErrorHolder holder;
    SecretValue* value = secret_password_lookup_binary_sync(genericSchema(), nullptr, &holder.error,
        "service", serviceText.c_str(), "account", accountText.c_str(), nullptr);
    // Checked before the null test below, because a failed lookup gives null too and would
    // otherwise pass for a missing item.
    if (holder.error) {
        if (value) {
            secret_value_unref(value);
        }
        return std::unexpected(Status::failure);
    }
    if (!value) {
        return std::unexpected(Status::itemNotFound);
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to value, so they are copied before the reference is dropped.
    std::string secret(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return secret;
}

SecretVault::Status LibsecretVault::remove(std::string_view service, std::string_view account)
{
    const std::string serviceText(service);
    const std::string accountText(account);
    ErrorHolder holder;
    const gboolean removed = secret_password_clear_sync(genericSchema(), nullptr, &holder.error, "service",
        serviceText.c_str(), "account", accountText.c_str(), nullptr);
    // False has two meanings: with an error set the call failed, without one nothing matched.
    if (holder.error) {
        return Status::failure;
    }
    return removed ? Status::success : Status::itemNotFound;
}

}
