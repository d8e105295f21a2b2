#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace orvantis {

// What decides where the per-user data folder lives; empty or unset values count as absent.
struct DataFolderEnvironment {
    std::optional<std::string> xdgDataHome;
    // HOME, else the account's home from the password database.
    std::optional<std::string> home;
    std::optional<std::string> xdgRuntimeDir;
    // Where the last-resort private folder is made.
    std::filesystem::path temporaryRoot = "/tmp";
};

DataFolderEnvironment currentDataFolderEnvironment();

// The folder Orvantis keeps its files in, created with mode 0700 when missing:
// $XDG_DATA_HOME/Orvantis, else ~/.local/share/Orvantis, else $XDG_RUNTIME_DIR/Orvantis, else a private
// mkdtemp folder (made once per process). Never a shared temporary folder. Fails only when none of
// these can be made.
std::expected<std::filesystem::path, std::string> orvantisDataFolder(const DataFolderEnvironment& environment);
std::expected<std::filesystem::path, std::string> orvantisDataFolder();

}
