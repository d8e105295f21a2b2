/*
 * Checks the form's logic through static HostForm functions, without a window: port text becomes a
 * number, fields become a host to save, and a saved host becomes fields again. The remaining cases
 * cover matching import entries against saved hosts and wording the result of a connection test.
 * No state is shared between the tests.
 */
#include "app/Views/Remote/HostForm.hpp"

#include "core/Remote/SSHBackendError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvantis
{
namespace
{

// Blanks, tabs and line breaks around the number are ignored and a plus sign is accepted. Whatever
// is not a number from 1 to 65535 gives 22, including the twenty-digit text, which does not fit in
// 64 bits.
TEST(HostFormTest, PortTextBecomesThePortOr22)
{
    const struct {
        const char* text;
        std::int64_t port;
    } cases[] = {
        { " 2222 ", 2222 }, { "+80", 80 }, { "0", 22 }, { "-22", 22 }, { "65536", 22 }, { "65535", 65535 },
        { "1", 1 }, { "x", 22 }, { "", 22 }, { "22abc", 22 }, { "\t443\n", 443 }, { "99999999999999999999", 22 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostForm::port(QString::fromUtf8(c.text)), c.port) << '"' << c.text << '"';
    }
}

TEST(HostFormTest, AHostOfBlanksAndTabsLeavesTheButtonsOff)
{
    EXPECT_FALSE(HostForm::hasHost(""));
    EXPECT_FALSE(HostForm::hasHost(" \t "));
    // Only spaces and tabs count as empty here; saving trims line breaks too.
    EXPECT_TRUE(HostForm::hasHost("\n"));
    EXPECT_TRUE(HostForm::hasHost(" a "));
}

TEST(HostFormTest, TheFormBecomesAHost)
{
    HostForm::Fields fields;
    fields.displayName = "  ";
    fields.host = " box.example\n";
    fields.user = " ops ";
    fields.portText = " 2222 ";
    fields.identityFilePath = " ~/.ssh/id_ed25519 ";
    fields.password = "  ";
    // A display name of blanks falls back to the trimmed host. The other text fields are trimmed
    // as well, but the password is not, so two blanks still count as one.
    const RemoteHostConfig added = HostForm::buildConfig(fields, std::nullopt);
    EXPECT_EQ(added.displayName, "box.example");
    EXPECT_EQ(added.host, "box.example");
    EXPECT_EQ(added.user, "ops");
    EXPECT_EQ(added.port, 2222);
    EXPECT_EQ(added.identityFilePath, "~/.ssh/id_ed25519");
    EXPECT_EQ(added.colorTag, "blue");
    EXPECT_TRUE(added.hasStoredPassword) << "a password of blanks is a password";
    // Without an id to edit, each call makes a new one, so building twice from the same fields
    // gives two different hosts.
    EXPECT_NE(HostForm::buildConfig(fields, std::nullopt).id, added.id);

    const UUID edited = UUID::random();
    fields.displayName = " Prod ";
    fields.password.clear();
    // Passing an id keeps it, which is what makes the result an edit of an existing host.
    const RemoteHostConfig saved = HostForm::buildConfig(fields, edited);
    EXPECT_EQ(saved.id, edited);
    EXPECT_EQ(saved.displayName, "Prod");
    EXPECT_FALSE(saved.hasStoredPassword);
}

TEST(HostFormTest, ASavedHostFillsTheFormWithItsStoredPasswordOnlyWhenItHasOne)
{
    RemoteHostConfig host;
    host.id = UUID::random();
    host.displayName = "Prod";
    host.host = "10.0.0.5";
    host.user = "root";
    host.port = 2200;
    host.hasStoredPassword = true;
    EXPECT_EQ(HostForm::fieldsOf(host, std::string("s3cret")).password, "s3cret");
    EXPECT_EQ(HostForm::fieldsOf(host, std::nullopt).password, "");
    EXPECT_EQ(HostForm::fieldsOf(host, std::nullopt).portText, "2200");
    host.hasStoredPassword = false;
    // The flag on the host decides: a password handed in for a host without the flag is left out
    // of the form.
    EXPECT_EQ(HostForm::fieldsOf(host, std::string("stale")).password, "");
}

TEST(HostFormTest, AnImportEntryIsSavedByAliasOrHostNameInAnyCase)
{
    SSHConfigEntry entry { "Prod-Box", "10.0.0.5", "ops", 2222, "" };
    RemoteHostConfig other;
    other.host = "elsewhere";
    other.displayName = "Prod-Box";
    other.user = "ops";
    EXPECT_FALSE(HostForm::isAlreadySaved(entry, { other })) << "display name and user play no part";
    RemoteHostConfig byAlias = other;
    // The alias or the host name of the entry is compared with the saved host's address, ignoring
    // case, so "prod-box" matches the alias "Prod-Box".
    byAlias.host = "prod-box";
    EXPECT_TRUE(HostForm::isAlreadySaved(entry, { other, byAlias }));
    RemoteHostConfig byName = other;
    byName.host = "10.0.0.5";
    EXPECT_TRUE(HostForm::isAlreadySaved(entry, { byName }));
    EXPECT_EQ(HostForm::importDetail(entry), "ops@10.0.0.5:2222");
    // Without a user the "@" goes too.
    entry.user.clear();
    EXPECT_EQ(HostForm::importDetail(entry), "10.0.0.5:2222");
    byName.port = 22000;
    EXPECT_EQ(HostForm::savedHostDetail(byName), "ops@10.0.0.5:22000");
}

TEST(HostFormTest, TestResultTexts)
{
    const ConnectionTestResult success = ConnectionTestSummary { "box · Debian GNU/Linux 12 · 8C", 42 };
    EXPECT_EQ(HostForm::testResultMessage(success, ResolvedLanguage::en), "Connected (42 ms): box · Debian GNU/Linux 12 · 8C");
    EXPECT_EQ(HostForm::testResultMessage(success, ResolvedLanguage::pl), "Połączono (42 ms): box · Debian GNU/Linux 12 · 8C");
    // A failure carries an exception, and its text is shown unchanged in both languages; only the
    // success text is translated.
    const ConnectionTestResult failure
        = std::unexpected(std::make_exception_ptr(std::runtime_error("Permission denied (publickey,password).")));
    EXPECT_EQ(HostForm::testResultMessage(failure, ResolvedLanguage::pl), "Permission denied (publickey,password).");
    EXPECT_EQ(HostForm::testResultMessage(failure, ResolvedLanguage::en), "Permission denied (publickey,password).");
}

}
}
