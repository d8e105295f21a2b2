#include "core/Remote/SSHKeychainStore.hpp"

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

// A secret store that refuses every write and read, as a locked or absent keyring does.
class RefusingVault final : public SecretVault
{
public:
    Status update(std::string_view, std::string_view, std::string_view) override { return Status::failure; }
    Status add(std::string_view, std::string_view, std::string_view) override { return Status::failure; }
    std::expected<std::string, Status> copy(std::string_view, std::string_view) override
    {
        ++copies;
        return std::unexpected(Status::failure);
    }
    Status remove(std::string_view, std::string_view) override { return Status::failure; }
    int copies = 0;
};

TEST(SSHKeychainStoreFailureTest, RefusedWriteIsReportedButCachedForTheRun)
{
    auto* vault = new RefusingVault;
    SSHKeychainStore store { std::unique_ptr<SecretVault>(vault) };
    const auto id = UUID::random();
    EXPECT_FALSE(store.setPassword("secret", id));
    EXPECT_EQ(store.password(id), "secret");
    EXPECT_EQ(vault->copies, 0);
    store.deletePassword(id);
    EXPECT_EQ(store.password(id), std::nullopt);
    EXPECT_EQ(store.password(id), std::nullopt);
    EXPECT_EQ(vault->copies, 2);
}

}
}
