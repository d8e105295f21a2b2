#pragma once

#include <filesystem>

namespace orvantis
{

// The per-user private folder that holds download work folders and swap scripts:
// $XDG_CACHE_HOME/Orvantis/Updates (~/.cache when the variable is unset), else, without a home,
// <temporary folder>/OrvantisUpdates-<uid>. Created with mode 0700; an existing one must be a real
// folder owned by this user (else std::system_error), and is narrowed to 0700.
std::filesystem::path privateUpdatesRoot();
// Where that folder is, without making it.
std::filesystem::path updatesRootLocation();

// A new folder named by a fresh UUID inside the private root, mode 0700.
std::filesystem::path makeUpdateWorkFolder();

}
