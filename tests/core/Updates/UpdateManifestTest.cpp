/*
 * Checks the update manifest decoder and the wording of update errors. One literal document is
 * decoded, compared field by field and sent through the encoder and back, while each document in a
 * table of broken ones has to yield an error text instead of a partly filled manifest. The
 * remaining tests cover the choice of release notes by language and the English and Polish
 * messages, which the exception type must carry in English.
 */
#include "core/Updates/UpdateManifest.hpp"
#include "core/Updates/UpdateError.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace
{

// The platform entries differ: the Linux one has fallback_url, ed25519_signature and
// min_os_version, the macOS one has none of them, so decoding meets both the present and the
// absent case. The unknown key holds a nested object, so skipping it means skipping a whole
// subtree.
constexpr const char* fullManifest = R"({
  "schema_version": 1, "latest_version": "1.3.0", "build_number": 7,
  "published_at": "2026-12-01T10:00:00Z", "release_notes_pl": "Poprawki", "release_notes_en": "Fixes",
  "future_key": {"anything": [1, 2]},
  "platforms": {
    "linux-x86_64": {"version": "1.3.0", "build_number": 7, "url": "https://h.example/O.zip",
      "fallback_url": "https://h.example/download", "sha256": "AB", "size_bytes": 123456,
      "ed25519_signature": "c2ln", "min_os_version": "12"},
    "macos-arm64": {"version": "", "build_number": 0, "url": "https://h.example/M.zip", "sha256": "cd",
      "size_bytes": 5}
  }
})";

}

TEST(UpdateManifest, DecodesEveryFieldAndIgnoresUnknownKeys)
{
    const auto manifest = decodeUpdateManifest(fullManifest);
    // ASSERT ends the test here on failure, because the lines below dereference the result.
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->schemaVersion, 1);
    EXPECT_EQ(manifest->latestVersion, "1.3.0");
    EXPECT_EQ(manifest->buildNumber, 7);
    EXPECT_EQ(manifest->publishedAt, "2026-12-01T10:00:00Z");
    ASSERT_EQ(manifest->platforms.size(), 2u);
    const auto& linux = manifest->platforms.at("linux-x86_64");
    EXPECT_EQ(linux.fallbackURL, "https://h.example/download");
    EXPECT_EQ(linux.sizeBytes, 123456);
    EXPECT_EQ(linux.ed25519Signature, "c2ln");
    EXPECT_EQ(linux.minOSVersion, "12");
    const auto& mac = manifest->platforms.at("macos-arm64");
    // A key missing from the document must give a value that tests false, which differs from a key
    // present with an empty string, as version is in this same entry.
    EXPECT_FALSE(mac.fallbackURL);
    EXPECT_FALSE(mac.ed25519Signature);
    EXPECT_FALSE(mac.minOSVersion);
    // Encoding gives the same layout back.
    EXPECT_EQ(decodeUpdateManifest(encodeUpdateManifest(*manifest)), manifest);
}

TEST(UpdateManifest, UnreadableDocumentsFailAsAWhole)
{
    // The faults in order: not JSON, an array as root, no platforms, a build number given as a
    // string, a fractional schema version, platforms as an array, a platform without size_bytes, a
    // size of 2^64 - 1, which is above the signed 64-bit maximum, and release notes given as a
    // number.
    const char* documents[] = {
        "not json",
        "[1, 2]",
        R"({"schema_version": 1, "latest_version": "1.0", "build_number": 1})",
        R"({"schema_version": 1, "latest_version": "1.0", "build_number": "1", "platforms": {}})",
        R"({"schema_version": 1.5, "latest_version": "1.0", "build_number": 1, "platforms": {}})",
        R"({"schema_version": 1, "latest_version": "1.0", "build_number": 1, "platforms": []})",
        R"({"schema_version": 1, "latest_version": "1.0", "build_number": 1, "platforms": {"k": {"version": "1",
            "build_number": 1, "url": "u", "sha256": "s"}}})",
        R"({"schema_version": 1, "latest_version": "1.0", "build_number": 1, "platforms": {"k": {"version": "1",
            "build_number": 1, "url": "u", "sha256": "s", "size_bytes": 18446744073709551615}}})",
        R"({"schema_version": 1, "latest_version": "1.0", "build_number": 1, "release_notes_en": 3,
            "platforms": {}})",
    };
    for (const char* document : documents) {
        const auto manifest = decodeUpdateManifest(document);
        ASSERT_FALSE(manifest) << document;
        EXPECT_FALSE(manifest.error().empty());
    }
    // Index 2 is the document without platforms, and its error must name that key. Rows added
    // above it would shift the index.
    EXPECT_NE(decodeUpdateManifest(documents[2]).error().find("platforms"), std::string::npos);
}

TEST(UpdateManifest, ReleaseNotesFallBackToTheOtherLanguage)
{
    UpdateManifest manifest;
    EXPECT_EQ(manifest.releaseNotes(ResolvedLanguage::en), "");
    // With only Polish notes set, a request for English gets them; once both are set, each
    // language gets its own.
    manifest.releaseNotesPL = "pl";
    EXPECT_EQ(manifest.releaseNotes(ResolvedLanguage::en), "pl");
    manifest.releaseNotesEN = "en";
    EXPECT_EQ(manifest.releaseNotes(ResolvedLanguage::en), "en");
    EXPECT_EQ(manifest.releaseNotes(ResolvedLanguage::pl), "pl");
}

TEST(UpdateError, MessagesInBothLanguages)
{
    struct Case {
        UpdateError error;
        const char* en;
        const char* pl;
    };
    const Case cases[] = {
        { UpdateError::serverError(404), "Update server returned HTTP 404.",
            "Serwer aktualizacji zwrócił kod HTTP 404." },
        { UpdateError::insecureURL("http://x"), "Rejected insecure update URL: http://x",
            "Odrzucono niezabezpieczony adres aktualizacji: http://x" },
        { UpdateError::invalidManifest("r"), "Invalid update manifest: r",
            "Nieprawidłowy manifest aktualizacji: r" },
        { UpdateError::networkError("r"), "Network error while checking updates: r",
            "Błąd sieci podczas sprawdzania aktualizacji: r" },
        { UpdateError::extractionFailed(""),
            "Failed to extract update archive: ", "Nie udało się rozpakować aktualizacji: " },
        { UpdateError::codeSignatureInvalid("CFBundleIdentifier mismatch"),
            "Application code signature verification failed: CFBundleIdentifier mismatch",
            "Weryfikacja podpisu aplikacji nie powiodła się: CFBundleIdentifier mismatch" },
        { UpdateError::checksumMismatch(), "Downloaded archive SHA-256 checksum does not match manifest.",
            "Suma kontrolna SHA-256 pobranego pliku nie zgadza się z manifestem." },
        { UpdateError::signatureMismatch(), "Update cryptographic Ed25519 signature is invalid.",
            "Podpis kryptograficzny Ed25519 aktualizacji jest nieprawidłowy." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.localizedMessage(ResolvedLanguage::en), c.en);
        // Neither errorDescription nor what() takes a language, so both are pinned to the English
        // text.
        EXPECT_EQ(c.error.errorDescription(), c.en);
        EXPECT_EQ(c.error.localizedMessage(ResolvedLanguage::pl), c.pl);
        EXPECT_EQ(UpdateException(c.error).what(), std::string(c.en));
    }
    // Equality has to weigh the payload as well as the kind: the first pair shares a kind but not
    // a code, the second shares a text but not a kind.
    EXPECT_NE(UpdateError::serverError(404), UpdateError::serverError(500));
    EXPECT_NE(UpdateError::networkError("a"), UpdateError::invalidManifest("a"));
}
