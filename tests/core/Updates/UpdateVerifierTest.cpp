/*
 * Checks the update verifier: which URLs may be downloaded, whether a file has the expected
 * SHA-256 digest, and whether an Ed25519 signature over it holds. Test files go to a temporary
 * folder, and the expected digests and signatures are fixed values or come from openssl. The tests
 * draw one line: malformed or non-matching text gives false, while an unreadable file or a key of
 * the wrong length throws.
 */
#include "core/Updates/UpdateVerifier.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace orvantis;
using namespace orvantis::test;

TEST(UpdateVerifier, AllowsHttpsAnywhereAndHttpOnlyToThisMachineWhenAllowed)
{
    struct Case {
        const char* url;
        bool withLocalhostHTTP;
        bool withoutLocalhostHTTP;
    };
    const Case cases[] = {
        { "https://updates.example/m.json", true, true },
        { "HTTPS://updates.example/m.json", true, true },
        { "https://127.0.0.1:38201/m.json", true, true },
        { "http://127.0.0.1:38201/m.json", true, false },
        { "http://LocalHost/m.json", true, false },
        { "http://127.0.0.2/m.json", false, false },
        { "http://localhost.example/m.json", false, false },
        { "http://updates.example/m.json", false, false },
        { "ftp://localhost/m.json", false, false },
        { "file:///etc/passwd", false, false },
    };
    for (const auto& c : cases) {
        const auto url = UpdateURL::parse(c.url);
        // Parsing accepts the ftp and file rows as well, so their refusal comes from
        // isAllowedDownloadURL.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(UpdateVerifier::isAllowedDownloadURL(*url, true), c.withLocalhostHTTP) << c.url;
        EXPECT_EQ(UpdateVerifier::isAllowedDownloadURL(*url, false), c.withoutLocalhostHTTP) << c.url;
    }
}

TEST(UpdateVerifier, Sha256OfFilesAgreesWithOpenssl)
{
    TemporaryFolder folder;
    EXPECT_EQ(UpdateVerifier::sha256Hex(folder.write("abc", "abc")),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(UpdateVerifier::sha256Hex(folder.write("empty", "")),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Longer than one 256 KiB read, not a multiple of it.
    std::string large(700001, '\0');
    // 700001 bytes are two reads of 262144 and a rest of 175713. The pattern repeats after 251
    // bytes, which does not divide the read size, so a block skipped or hashed twice changes the
    // digest.
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 131 % 251);
    }
    const auto file = folder.write("large", large);
    EXPECT_EQ(UpdateVerifier::sha256Hex(file), opensslSha256(file));
    EXPECT_THROW(UpdateVerifier::sha256Hex(folder.path() / "missing"), std::system_error);
}

TEST(UpdateVerifier, DigestComparisonTrimsAndIgnoresCaseButNeedsAllDigits)
{
    TemporaryFolder folder;
    const auto file = folder.write("abc", "abc");
    const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = digest;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(UpdateVerifier::verifySHA256(file, digest));
    EXPECT_TRUE(UpdateVerifier::verifySHA256(file, " \n" + upper + "\t\n"));
    // A matching prefix or a matching digest with a tail is not enough. The 64 zeros are well
    // formed and fail on the comparison itself.
    EXPECT_FALSE(UpdateVerifier::verifySHA256(file, digest.substr(0, 63)));
    EXPECT_FALSE(UpdateVerifier::verifySHA256(file, digest + "0"));
    EXPECT_FALSE(UpdateVerifier::verifySHA256(file, std::string(64, '0')));
    // A malformed digest is refused before the file is read.
    EXPECT_FALSE(UpdateVerifier::verifySHA256(folder.path() / "missing", "abc"));
    EXPECT_THROW(UpdateVerifier::verifySHA256(folder.path() / "missing", digest), std::system_error);
}

TEST(UpdateVerifier, Ed25519SignaturesFromOpenssl)
{
    TemporaryFolder folder;
    const Ed25519TestKey key(folder.path());
    const Ed25519TestKey otherKey(folder.path() / "other");
    // 300003 bytes; the tampered copy below differs in the last one, so a check that stopped after
    // 256 KiB would accept it.
    const auto archive = folder.write("archive.zip", std::string(300000, 'z') + "end");
    const auto signature = key.signBase64(archive);

    EXPECT_TRUE(UpdateVerifier::verifyEd25519(archive, signature, key.publicKeyBase64()));
    EXPECT_TRUE(
        UpdateVerifier::verifyEd25519(archive, "\n " + signature + " \n", " " + key.publicKeyBase64()));
    EXPECT_FALSE(UpdateVerifier::verifyEd25519(archive, signature, otherKey.publicKeyBase64()));
    const auto tampered = folder.write("tampered.zip", std::string(300000, 'z') + "enD");
    EXPECT_FALSE(UpdateVerifier::verifyEd25519(tampered, signature, key.publicKeyBase64()));

    EXPECT_FALSE(
        UpdateVerifier::verifyEd25519(folder.write("empty.zip", ""), signature, key.publicKeyBase64()));

    // Undecodable Base64 is a plain "no".
    const std::string broken[] = { signature.substr(0, 40) + "\n" + signature.substr(40), signature.substr(1),
        "*" + signature.substr(1), signature.substr(0, signature.size() - 2) + "A=" + "=" };
    // A 64-byte signature takes 88 Base64 characters ending in two equals signs. The texts break
    // that with a line feed inside, a missing first digit, a character outside the alphabet, and
    // an extra digit before the padding.
    for (const auto& text : broken) {
        EXPECT_FALSE(UpdateVerifier::verifyEd25519(archive, text, key.publicKeyBase64())) << text;
        EXPECT_FALSE(UpdateVerifier::verifyEd25519(archive, signature, text)) << text;
    }
    // A key of the wrong length and an unreadable file are failures, not answers.
    EXPECT_THROW(UpdateVerifier::verifyEd25519(archive, signature, "AAAA"), std::invalid_argument);
    EXPECT_THROW(UpdateVerifier::verifyEd25519(folder.path() / "missing", signature, key.publicKeyBase64()),
        std::system_error);
}

TEST(UpdateVerifier, Base64DecodingIsStrict)
{
    // T, W, F and u stand for 19, 22, 5 and 46; their 24 bits regroup into the bytes 77, 97 and
    // 110.
    EXPECT_EQ(UpdateVerifier::decodeBase64Strict("TWFu"), (std::vector<std::uint8_t> { 'M', 'a', 'n' }));
    EXPECT_EQ(UpdateVerifier::decodeBase64Strict("TWE="), (std::vector<std::uint8_t> { 'M', 'a' }));
    EXPECT_EQ(UpdateVerifier::decodeBase64Strict("TQ=="), (std::vector<std::uint8_t> { 'M' }));
    // Surrounding whitespace passes in verifyEd25519 but not here, so trimming has to come before
    // decoding.
    for (const char* bad : { "TWE", "TQ=", "T===", "TW=u", "TW\nFu", "TWFu ", "TW-_" }) {
        EXPECT_FALSE(UpdateVerifier::decodeBase64Strict(bad)) << bad;
    }
}
