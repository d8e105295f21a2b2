/*
 * Runs the password store against a live Secret Service and checks both the answers and how often
 * the service is asked. The store works through a vault that forwards to libsecret and counts
 * calls, which tells a cached read from a real one. `secret-tool` plays the other client, reaching
 * the same items by service and account. Each account is a random UUID, so cases do not meet each
 * other's items, and a session bus must be present.
 */
#include "core/Remote/SSHKeychainStore.hpp"
#include "core/Platform/linux/LibsecretVault.hpp"

#include "tests/support/ProgramOutput.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace orvantis
{
namespace
{

// The real Secret Service, counting how often the store reaches it.
class CountingVault final : public SecretVault
{
public:
    // Counted before forwarding, so an update that finds no item counts too.
    Status update(std::string_view s, std::string_view a, std::string_view v) override
    {
        ++updates;
        return real.update(s, a, v);
    }
    Status add(std::string_view s, std::string_view a, std::string_view v) override
    {
        ++adds;
        return real.add(s, a, v);
    }
    std::expected<std::string, Status> copy(std::string_view s, std::string_view a) override
    {
        ++copies;
        return real.copy(s, a);
    }
    Status remove(std::string_view s, std::string_view a) override { return real.remove(s, a); }

    LibsecretVault real;
    std::atomic<int> updates = 0;
    std::atomic<int> adds = 0;
    std::atomic<int> copies = 0;
};

// The raw pointer lets a test read the counters after the store has taken ownership. `vault` must
// stay declared before `store`, which is initialised from it, and must not be deleted here.
struct Store {
    CountingVault* vault = new CountingVault;
    SSHKeychainStore store { std::unique_ptr<SecretVault>(vault) };
};

// Goes round the store and its cache. Exit code 0 means the item exists, 1 that there is none.
test::ProgramResult lookup(const UUID& id)
{
    return test::runProgram(
        { "secret-tool", "lookup", "service", "vexmoor.Orvantis.ssh", "account", id.text() });
}

class SSHKeychainStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fails instead of skipping, so a run without the keyring cannot pass unnoticed.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_FAIL() << "run through ctest (fixture keyring)";
        }
    }
};

TEST_F(SSHKeychainStoreTest, StoredPasswordIsSeenByOtherClientsAndCached)
{
    Store s;
    const auto id = UUID::random();
    EXPECT_TRUE(s.store.setPassword("pa55 wörd", id));
    EXPECT_EQ(s.vault->adds, 1);
    EXPECT_EQ(lookup(id).output, "pa55 wörd");
    EXPECT_EQ(lookup(id).exitCode, 0);
    // Read back in the same run without asking the Secret Service.
    EXPECT_EQ(s.store.password(id), "pa55 wörd");
    EXPECT_EQ(s.vault->copies, 0);

    // A second password replaces the first through the update path: still one item.
    EXPECT_TRUE(s.store.setPassword("second", id));
    EXPECT_EQ(s.vault->adds, 1);
    // Each `setPassword` tries an update first. The first call found nothing and went on to add,
    // the second succeeded: two updates, one add.
    EXPECT_EQ(s.vault->updates, 2);
    EXPECT_EQ(lookup(id).output, "second");
    // A new store starts with an empty cache, so its first read asks the service and its second
    // does not.
    Store fresh;
    EXPECT_EQ(fresh.store.password(id), "second");
    EXPECT_EQ(fresh.store.password(id), "second");
    EXPECT_EQ(fresh.vault->copies, 1);
    const auto search = test::runProgram(
        { "secret-tool", "search", "--all", "service", "vexmoor.Orvantis.ssh", "account", id.text() });
    std::size_t items = 0;
    // `secret-tool` heads each item with its object path in square brackets, so counting `[/`
    // counts items.
    for (std::size_t at = search.output.find("[/"); at != std::string::npos;
         at = search.output.find("[/", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, 1u) << search.output;
    s.store.deletePassword(id);
}

TEST_F(SSHKeychainStoreTest, PasswordStoredByAnotherClientIsRead)
{
    const auto id = UUID::random();
    // `printf %s` adds no newline, which would otherwise become part of the password.
    const auto stored = test::runProgram({ "sh", "-c",
        "printf %s 'from-secret-tool' | secret-tool store --label=x service vexmoor.Orvantis.ssh account "
            + id.text() });
    ASSERT_EQ(stored.exitCode, 0);
    Store s;
    EXPECT_EQ(s.store.password(id), "from-secret-tool");
    s.store.deletePassword(id);
    EXPECT_EQ(lookup(id).exitCode, 1);
    EXPECT_EQ(s.store.password(id), std::nullopt);
}

TEST_F(SSHKeychainStoreTest, EmptyOrNoPasswordDeletesBothCopies)
{
    for (const auto& empty : { std::optional<std::string>(""), std::optional<std::string>() }) {
        Store s;
        const auto id = UUID::random();
        ASSERT_TRUE(s.store.setPassword("secret", id));
        EXPECT_TRUE(s.store.setPassword(empty, id));
        EXPECT_EQ(lookup(id).exitCode, 1);
        EXPECT_EQ(s.store.password(id), std::nullopt);
        // The one copy shows that the cached value is gone too; a leftover would have answered
        // without asking.
        EXPECT_EQ(s.vault->copies, 1);
    }
}

TEST_F(SSHKeychainStoreTest, MissingEmptyAndNonUTF8ItemsReadAsNoneAndAreNotCached)
{
    Store s;
    const auto missing = UUID::random();
    EXPECT_EQ(s.store.password(missing), std::nullopt);
    EXPECT_EQ(s.store.password(missing), std::nullopt);
    EXPECT_EQ(s.vault->copies, 2);
    s.store.deletePassword(missing);
    EXPECT_EQ(s.store.password(missing), std::nullopt);

    // These items are planted through a separate vault because the store treats an empty password
    // as a deletion. The byte 0xFF never occurs in UTF-8.
    for (const auto& data : { std::string(), std::string("\xff\xfe bad") }) {
        const auto id = UUID::random();
        LibsecretVault direct;
        ASSERT_EQ(direct.add(SSHKeychainStore::serviceName, id.text(), data), SecretVault::Status::success);
        // The store is shared by both rounds, so the count is taken relative to this point.
        const int before = s.vault->copies;
        EXPECT_EQ(s.store.password(id), std::nullopt);
        EXPECT_EQ(s.store.password(id), std::nullopt);
        EXPECT_EQ(s.vault->copies, before + 2);
        direct.remove(SSHKeychainStore::serviceName, id.text());
    }
}

}
}
