/*
 * Plain value types for the update flow: the offered update, the state shown for it, and the
 * result of staging an archive. States and staging results are variants whose alternatives carry
 * just the data that belongs to that situation, so a progress figure cannot exist outside a
 * download. From Available to ManualInstallReady each state holds its own copy of the offer and
 * can be shown without looking elsewhere. Every alternative defines equality, which lets whole
 * variants be compared.
 */
#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/Instant.hpp"
#include "core/Updates/AppVersion.hpp"
#include "core/Updates/UpdateManifest.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace orvantis
{

// The update on offer. Both notes are filled: own language, else the other, else "".
struct AvailableUpdate {
    AppVersion version;
    std::optional<std::string> publishedAt;
    std::string releaseNotesPL;
    std::string releaseNotesEN;
    UpdatePlatformAsset asset;

    // Does no fallback of its own, since both texts are filled beforehand; a language other than
    // en gets the Polish text. The reference is valid only as long as this object.
    const std::string& releaseNotes(ResolvedLanguage language) const
    {
        return language == ResolvedLanguage::en ? releaseNotesEN : releaseNotesPL;
    }

    friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
};

// What the update sheet shows; one case at a time.
namespace UpdateStates
{
// First in UpdateState, so a default-constructed state is Idle.
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
struct UpToDate {
    Instant checkedAt;
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Available {
    AvailableUpdate update;
    friend bool operator==(const Available&, const Available&) = default;
};
struct Downloading {
    AvailableUpdate update;
    double progress = 0;
    std::int64_t receivedBytes = 0;
    std::int64_t totalBytes = 0;
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct Verifying {
    AvailableUpdate update;
    friend bool operator==(const Verifying&, const Verifying&) = default;
};
struct ReadyToRelaunch {
    AvailableUpdate update;
    friend bool operator==(const ReadyToRelaunch&, const ReadyToRelaunch&) = default;
};
struct ManualInstallReady {
    AvailableUpdate update;
    // A filesystem path, not a URL, whatever the name says.
    std::filesystem::path fileURL;
    friend bool operator==(const ManualInstallReady&, const ManualInstallReady&) = default;
};
struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}

using UpdateState = std::variant<UpdateStates::Idle, UpdateStates::Checking, UpdateStates::UpToDate,
    UpdateStates::Available, UpdateStates::Downloading, UpdateStates::Verifying,
    UpdateStates::ReadyToRelaunch, UpdateStates::ManualInstallReady, UpdateStates::Failed>;

// The outcome of staging a verified archive.
namespace PreparedMacUpdates
{
struct ReadyToSwap {
    std::filesystem::path stagedAppURL;
    std::filesystem::path targetBundleURL;
    std::filesystem::path stagingRoot;
    friend bool operator==(const ReadyToSwap&, const ReadyToSwap&) = default;
};
// Has no target bundle or staging root, so code handling this case has only the staged path to
// work with.
struct ManualOpen {
    std::filesystem::path stagedAppURL;
    friend bool operator==(const ManualOpen&, const ManualOpen&) = default;
};
}

using PreparedMacUpdate = std::variant<PreparedMacUpdates::ReadyToSwap, PreparedMacUpdates::ManualOpen>;

}
