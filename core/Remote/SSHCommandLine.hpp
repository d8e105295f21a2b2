#pragma once

#include "core/Remote/RemoteHostModels.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvantis
{

inline constexpr const char* defaultSSHProgram = "/usr/bin/ssh";
inline constexpr const char* sshSecretVariable = "ORVANTIS_SSH_SECRET";

// The destination handed to ssh, checked in one place before anything is spawned: user and host each
// on its own, no empty host, no leading "-", no white space, control or shell characters, and a port
// no higher than 65535. Absent when the host must not be contacted.
std::optional<std::string> checkedSSHDestination(const RemoteHostConfig& config);

// "-o" options for password login (a non-empty password) or key login, then port and identity.
std::vector<std::string> sshLoginArguments(const RemoteHostConfig& config, bool passwordLogin);

// The session's arguments (after the program name), ending in "--", the destination and "sh".
std::vector<std::string> sshSessionArguments(
    const RemoteHostConfig& config, const std::string& destination, bool passwordLogin);
// A one-shot run's arguments, ending in "--", the destination and the command as one argument.
std::vector<std::string> sshOneShotArguments(const RemoteHostConfig& config, const std::string& destination,
    bool passwordLogin, const std::string& command);

// A leading "~" or "~user" expanded from the passwd entries; anything else unchanged.
std::string expandIdentityPath(const std::string& path);

// The password helper: a new file "orvantis-askpass-<UUID>.sh", mode 0700, in a private folder
// ($XDG_RUNTIME_DIR/Orvantis, else a 0700 folder in the data folder). Raises std::system_error.
std::filesystem::path createAskpassScript();
// The environment entries a password login sets, in order.
std::vector<std::pair<std::string, std::string>> askpassEnvironment(
    const std::filesystem::path& helper, const std::string& password);

}
