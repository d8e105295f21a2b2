#include "core/Remote/SSHKeychainStore.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orvantis
{
namespace
{

// A secret store that refuses every write and read while `refusing`, as a locked or absent keyring does,
// and keeps items in memory otherwise.
class RefusingVault final : public SecretVault
{
public:
    Status update(std::string_view, std::string_view a, std::string_view v) override
    {
        if (refusing) {
            return Status::failure;
        }
        if (!items.contains(std::string(a))) {
            return Status::itemNotFound;
        }
        items[std::string(a)] = v;
        return Status::success;
    }
    Status add(std::string_view, std::string_view a, std::string_view v) override
    {
        if (refusing) {
            return Status::failure;
        }
        items[std::string(a)] = v;
        return Status::success;
    }
    std::expected<std::string, Status> copy(std::string_view, std::string_view a) override
    {
        ++copies;
        if (refusing) {
            return std::unexpected(Status::failure);
        }
        const auto found = items.find(std::string(a));
        return found == items.end() ? std::expected<std::string, Status>(std::unexpected(Status::itemNotFound))
                                    : std::expected<std::string, Status>(found->second);
    }
    Status remove(std::string_view, std::string_view a) override
    {
        if (refusing) {
            return Status::failure;
        }
        items.erase(std::string(a));
        return Status::success;
    }
    bool refusing = true;
    int copies = 0;
    std::map<std::string, std::string> items;
};

TEST(SSHKeychainStoreFailureTest, RefusedWriteIsReportedAndNeverCached)
{
    auto* vault = new RefusingVault;
    SSHKeychainStore store { std::unique_ptr<SecretVault>(vault) };
    const auto id = UUID::random();
    EXPECT_FALSE(store.setPassword("secret", id));
    EXPECT_EQ(store.password(id), std::nullopt);
    EXPECT_EQ(vault->copies, 1);
    store.deletePassword(id);
    EXPECT_EQ(store.password(id), std::nullopt);
    EXPECT_EQ(vault->copies, 2);
}

TEST(SSHKeychainStoreFailureTest, RefusedChangeKeepsTheAcceptedPassword)
{
    auto* vault = new RefusingVault;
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
