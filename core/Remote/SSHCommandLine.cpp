/*
 * Turns a saved host's settings into argument vectors for ssh, and prepares the script and
 * environment through which ssh gets a password. The session and one-shot builders take the
 * destination as a ready string and do not check it again, so checkedSSHDestination has to come
 * first. Both put their own options first, then the shared login options, then "--" and the
 * destination. For a password login, the path from createAskpassScript goes into
 * askpassEnvironment, which also sets the variable the script prints.
 */
#include "core/Remote/SSHCommandLine.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/HomeDirectory.hpp"
#include "core/Remote/AgentText.hpp"
#include "core/Remote/SSHText.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvantis
{

namespace
{

// An empty part passes every test here, so callers check for emptiness themselves.
bool isSafeDestinationPart(std::string_view part)
{
    // With a leading dash, ssh could read the part as an option instead of a name.
    if (part.starts_with('-')) {
        return false;
    }
    for (const char c : part) {
        // Where char is signed, bytes from 0x80 up would compare as negative, and the test below
        // would refuse every non-ASCII name.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
        if (std::string_view(";&|<>()$`\\\"'*?[]{}!#~^").find(c) != std::string_view::npos) {
            return false;
        }
    }
    // Any non-ASCII white space or line separator.
    return plain_text::trimmed(part).size() == part.size()
        && part.find("\u00a0") == std::string_view::npos && part.find("\u2028") == std::string_view::npos
        && part.find("\u2029") == std::string_view::npos && part.find("\u0085") == std::string_view::npos;
}

// Makes one level only, so the parent has to exist. A folder that is already there goes through
// the same checks as a new one.
void ensurePrivateFolder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), folder.string());
    }
    struct stat info {
    };
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(folder.c_str(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(), folder.string());
    }
    // The mask 077 covers all group and other bits: mode 0750 leaves 050 and is refused, 0700
    // leaves 0.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        throw std::system_error(EPERM, std::generic_category(), folder.string() + " is not a private folder");
    }
}

// Only an unset or empty variable, or an unknown home, leads on to the next place. A folder that
// fails its check throws instead of falling back.
std::filesystem::path askpassFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const auto folder = std::filesystem::path(runtime) / "Orvantis";
        ensurePrivateFolder(folder);
        return folder;
    }
    std::filesystem::path data;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        data = std::filesystem::path(dataHome) / "Orvantis";
    } else if (const auto home = currentHomeDirectory(); !home.empty()) {
        data = std::filesystem::path(home) / ".local" / "share" / "Orvantis";
    }
    if (!data.empty()) {
        // A failure here needs no report of its own: without the parent, the mkdir in
        // ensurePrivateFolder fails and throws.
        std::error_code ignored;
        std::filesystem::create_directories(data.parent_path(), ignored);
        ensurePrivateFolder(data);
        const auto folder = data / "askpass";
        ensurePrivateFolder(folder);
        return folder;
    }
    // mkdtemp makes a new folder with mode 0700 and writes its real name over the six X's, so
    // `pattern` is the finished path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvantis-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

}

std::optional<std::string> checkedSSHDestination(const RemoteHostConfig& config)
{
    if (config.port > 65535) {
        return std::nullopt;
    }
    const auto user = plain_text::trimmed(config.user);
    const auto host = plain_text::trimmed(config.host);
    // The user may be empty, the host may not.
    if (host.empty() || !isSafeDestinationPart(host) || (!user.empty() && !isSafeDestinationPart(user))) {
        return std::nullopt;
    }
    const std::string destination = config.sshDestination();
    if (destination.empty()) {
        return std::nullopt;
    }
    return destination;
}

std::vector<std::string> sshLoginArguments(const RemoteHostConfig& config, bool passwordLogin)
{
    std::vector<std::string> arguments;
    if (passwordLogin) {
        // One prompt is enough, as the helper would give the same answer to a second one. Keys
        // come first, so a working key needs no password.
        arguments.insert(arguments.end(),
            { "-o", "NumberOfPasswordPrompts=1", "-o",
                "PreferredAuthentications=publickey,keyboard-interactive,password" });
    } else {
        // Makes ssh fail instead of waiting for a password or passphrase that nobody can type.
        arguments.insert(arguments.end(), { "-o", "BatchMode=yes" });
    }
    // Port 22 is left to ssh, so a Port line in its own configuration still applies; 2222 gives
    // "-p" and "2222".
    if (config.port >= 1 && config.port != 22) {
        arguments.insert(arguments.end(), { "-p", fmt::format("{}", config.port) });
    }
    if (const auto identity = plain_text::trimmed(config.identityFilePath); !identity.empty()) {
        arguments.insert(arguments.end(), { "-i", expandIdentityPath(std::string(identity)) });
    }
    return arguments;
}

// "accept-new" stores the key of an unknown host but refuses a changed one. Two unanswered probes
// five seconds apart end a dead connection after about ten seconds. The remote "sh" reads its
// commands from standard input.
std::vector<std::string> sshSessionArguments(
    const RemoteHostConfig& config, const std::string& destination, bool passwordLogin)
{
    std::vector<std::string> arguments { "-T", "-o", "StrictHostKeyChecking=accept-new", "-o",
        "ConnectTimeout=8", "-o", "ServerAliveInterval=5", "-o", "ServerAliveCountMax=2" };
    const auto login = sshLoginArguments(config, passwordLogin);
    arguments.insert(arguments.end(), login.begin(), login.end());
    arguments.insert(arguments.end(), { "--", destination, "sh" });
    return arguments;
}

// The remote user's shell parses `command`, so any quoting it needs must already be in it.
std::vector<std::string> sshOneShotArguments(const RemoteHostConfig& config, const std::string& destination,
    bool passwordLogin, const std::string& command)
{
    std::vector<std::string> arguments { "-T", "-o", "StrictHostKeyChecking=accept-new", "-o",
        "ConnectTimeout=5" };
    const auto login = sshLoginArguments(config, passwordLogin);
    arguments.insert(arguments.end(), login.begin(), login.end());
    arguments.insert(arguments.end(), { "--", destination, command });
    return arguments;
}

std::string expandIdentityPath(const std::string& path)
{
    if (!path.starts_with('~')) {
        return path;
    }
    const auto slash = path.find('/');
    // For "~deploy/keys/id" the slash is at index 7, so the name is the 6 characters "deploy". For
    // "~/keys/id" the length is 0, and the empty name means the current user.
    const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string home = name.empty() ? currentHomeDirectory() : homeDirectoryOf(name);
    if (home.empty()) {
        return path;
    }
    if (slash == std::string::npos) {
        return home;
    }
    // Starts after the slash, because joining a path that begins with "/" would discard the home
    // folder.
    return (std::filesystem::path(home) / path.substr(slash + 1)).string();
}

std::filesystem::path createAskpassScript()
{
    // Answers "yes" to a prompt containing "yes/no" and prints the secret for every other prompt.
    // The secret comes from the environment, so the file never contains it, and "%s" prints it
    // without interpreting percent signs or backslashes.
    static constexpr std::string_view script = "#!/bin/sh\n"
                                               "case \"$1\" in\n"
                                               "  *\"yes/no\"*) printf 'yes\\n' ;;\n"
                                               "  *) printf '%s\\n' \"$ORVANTIS_SSH_SECRET\" ;;\n"
                                               "esac";
    const auto path = askpassFolder() / ("orvantis-askpass-" + UUID::random().text() + ".sh");
    // O_EXCL refuses a name that already exists, even as a link. O_CLOEXEC keeps a child spawned
    // meanwhile from inheriting the writable descriptor, which could make running the script fail
    // as busy.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    std::size_t written = 0;
    int failure = 0;
    // write may take only part of the text, so each round goes on from `written`.
    while (written < script.size()) {
        const ssize_t count = ::write(fd, script.data() + written, script.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // A count of 0 sets no errno, so EIO stands in for it.
            failure = count < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // The umask may have taken bits away at creation.
    if (failure == 0 && ::fchmod(fd, 0700) != 0) {
        failure = errno;
    }
    // An earlier failure is kept, so the exception names the first cause.
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    // A partly written script is removed. The code was saved in `failure` because unlink may
    // change errno.
    if (failure != 0) {
        ::unlink(path.c_str());
        throw std::system_error(failure, std::generic_category(), path.string());
    }
    return path;
}

std::vector<std::pair<std::string, std::string>> askpassEnvironment(
    const std::filesystem::path& helper, const std::string& password)
{
    // "force" makes ssh use the helper even with a terminal present; releases without that
    // variable use it only when DISPLAY is set. The absolute path holds whatever the child's
    // working folder is.
    return {
        { "DISPLAY", ":0" },
        { "SSH_ASKPASS", std::filesystem::absolute(helper).string() },
        { "SSH_ASKPASS_REQUIRE", "force" },
        { sshSecretVariable, password },
    };
}

}
