/*
 * Makes the vault beneath the password store refuse writes and checks that the cache holds just
 * what the vault has accepted.
 */
#include "core/Remote/SSHKeychainStore.hpp"

#include "tests/support/MemoryVault.hpp"

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

using test::MemoryVault;

TEST(SSHKeychainStoreFailureTest, RefusedWriteIsReportedAndNeverCached)
{
    // The store owns the vault; this plain pointer stays valid as long as the store lives.
    auto* vault = new MemoryVault;
    vault->refusing = true;
    SSHKeychainStore store { std::unique_ptr<SecretVault>(vault) };
    const auto id = UUID::random();
    EXPECT_FALSE(store.setPassword("secret", id));
    EXPECT_EQ(store.password(id), std::nullopt);
    EXPECT_EQ(vault->copies, 1);
    store.deletePassword(id);
    EXPECT_EQ(store.password(id), std::nullopt);
    // The count rises from 1 to 2, so the second lookup asked the vault again: a miss is not
    // remembered.
    EXPECT_EQ(vault->copies, 2);
}

TEST(SSHKeychainStoreFailureTest, RefusedChangeKeepsTheAcceptedPassword)
{
    auto* vault = new MemoryVault;
    vault->refusing = false;
    SSHKeychainStore store { std::unique_ptr<SecretVault>(vault) };
    const auto id = UUID::random();
    ASSERT_TRUE(store.setPassword("first", id));
    vault->refusing = true;
    EXPECT_FALSE(store.setPassword("second", id));
    EXPECT_EQ(store.password(id), "first");
    EXPECT_EQ(vault->copies, 0) << "the accepted password is still served from the cache";
}

}
}
