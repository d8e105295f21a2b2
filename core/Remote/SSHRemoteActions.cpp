/*
 * Carries out process and container actions on the remote host, each as its own ssh run beside the
 * sampling session. An action checks its arguments, gets its command text, often from a static
 * builder, and goes through runRemoteShellAction(), which maps the outcome to an error kind.
 * Lookups go through runRemoteShellCapture() and parse what was printed. Both end in runOneShot(),
 * which handles destination, password and helper file. None of this touches the session fields or
 * their lock, so it works without connect().
 */
#include "core/Collectors/ContainerRuntimeCollector.hpp"

#include "core/Collectors/ProcessDeveloperContextCollector.hpp"
#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/ThreadPriorityScript.hpp"
#include "core/Remote/AgentText.hpp"
#include "core/Remote/SSHOneShot.hpp"
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"
#include "core/Remote/SSHText.hpp"
#include "core/Services/ProcessProtectionPolicy.hpp"

#include <fmt/format.h>

namespace orvantis
{

namespace
{

// Makes text fit between single quotes that the caller writes. A quote inside closes the word,
// adds an escaped quote and opens the word again, so a'b becomes a'\''b.
std::string singleQuoteEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out;
}

// Container ids and socket paths go into a URL and a shell word: refuse what would change either.
bool isSendable(std::string_view text, bool isPath)
{
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up could be negative and fail the control character
        // test, which would refuse non-ASCII paths.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
        // In an id these characters would start another path segment, a query, a fragment or an
        // escape in the URL. A socket path needs its slashes and never enters the URL, so it skips
        // this test.
        if (!isPath && std::string_view("/?#%").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Keeps empty pieces: "a\nb\n" gives "a", "b" and "", and an empty text gives one empty piece.
std::vector<std::string> splitAtLineFeeds(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start)) {
        pieces.emplace_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

}

std::string SSHRemoteTelemetryBackend::terminateCommand(std::int32_t pid, bool force, bool useSudo)
{
    // The run has no input to type a password into, so -n makes sudo fail at once instead of
    // asking. actionFailure() recognises the message it then prints.
    return fmt::format("{}kill {} {}", useSudo ? "sudo -n " : "", force ? "-9" : "-15", pid);
}

// The script travels as one single-quoted word. The second "sh" fills $0, so the script sees the
// pid as $1 and the nice value as $2.
std::string SSHRemoteTelemetryBackend::priorityCommand(
    std::int32_t pid, ProcessPriorityTier tier, bool useSudo)
{
    // `renice -p PID` changes the main thread only: every thread of /proc/PID/task, in one run.
    return fmt::format("sh -c '{}' sh {} {}",
        singleQuoteEscaped(threadPriorityScript(useSudo ? "sudo -n renice" : "renice")), pid,
        niceValue(tier));
}

// Prints tagged lines, so one output can carry the directory, arguments and environment: a cmdline
// of "ls", NUL, "-l", NUL becomes "@ARG:ls" and "@ARG:-l". An entry that cannot be read is skipped
// by its own test, and an if whose test fails leaves status 0, so the parts that were readable
// still pass the status check in runRemoteShellCapture().
std::string SSHRemoteTelemetryBackend::developerContextScript(std::int32_t pid)
{
    return fmt::format(
        "LC_ALL=C; export LC_ALL\n"
        "if [ -r \"/proc/{0}/cwd\" ] || [ -L \"/proc/{0}/cwd\" ]; then\n"
        "  CWD=$(readlink -f \"/proc/{0}/cwd\" 2>/dev/null || readlink \"/proc/{0}/cwd\" 2>/dev/null)\n"
        "  [ -n \"$CWD\" ] && printf '@CWD:%s\\n' \"$CWD\"\n"
        "fi\n"
        "if [ -r \"/proc/{0}/cmdline\" ]; then\n"
        "  tr '\\0' '\\n' < \"/proc/{0}/cmdline\" 2>/dev/null | sed '/^$/d; s/^/@ARG:/'\n"
        "fi\n"
        "if [ -r \"/proc/{0}/environ\" ]; then\n"
        "  tr '\\0' '\\n' < \"/proc/{0}/environ\" 2>/dev/null | sed '/^$/d; s/^/@ENV:/'\n"
        "fi",
        pid);
}

// Tries the sockets in order and stops at the first that returns a body, printing the socket path
// on one line and the body after it. With no answer it prints nothing and still exits with 0. Four
// sockets at 2 seconds each take at most 8 seconds of curl time, which fits the default limit of
// 30 for the whole run.
std::string SSHRemoteTelemetryBackend::containerProbeScript()
{
    return "LC_ALL=C; export LC_ALL\n"
           "for sock in /var/run/docker.sock \"$HOME/.orbstack/run/docker.sock\" "
           "\"$HOME/.docker/run/docker.sock\" "
           "\"$HOME/.local/share/containers/podman/machine/podman.sock\"; do\n"
           "  if [ -S \"$sock\" ] && command -v curl >/dev/null 2>&1; then\n"
           "    BODY=$(curl -s --max-time 2 --unix-socket \"$sock\" http://localhost/containers/json "
           "2>/dev/null)\n"
           "    if [ -n \"$BODY\" ]; then\n"
           "      printf '%s\\n%s\\n' \"$sock\" \"$BODY\"\n"
           "      break\n"
           "    fi\n"
           "  fi\n"
           "done";
}

std::optional<std::string> SSHRemoteTelemetryBackend::containerControlCommand(
    const std::string& id, const std::string& socketPath, const std::string& action)
{
    // The id needs its own test for emptiness, because isSendable() accepts an empty text.
    if (id.empty() || !isSendable(id, false) || !isSendable(socketPath, true)) {
        return std::nullopt;
    }
    // Only these two fixed words can reach the command: any action other than "stop" is sent as
    // "restart", and the caller's text is never inserted.
    const std::string_view word = action == "stop" ? "stop" : "restart";
    return fmt::format(
        "curl -fsS --max-time 5 --unix-socket '{}' -X POST 'http://localhost/containers/{}/{}'",
        singleQuoteEscaped(socketPath), singleQuoteEscaped(id), word);
}

// Sorts a failure by the wording of the error output, compared in lower case. Refused rights are
// tested before a missing process, and text that matches neither is kept in its original case with
// the exit status.
ProcessActionError SSHRemoteTelemetryBackend::actionFailure(
    int exitStatus, std::string_view errorOutput, std::int32_t pid)
{
    const std::string text { plain_text::trimmed(plain_text::repairedUTF8(errorOutput)) };
    const std::string lower = localized_text::lowerCased(text);
    auto contains = [&](std::string_view needle) { return lower.find(needle) != std::string::npos; };
    if (contains("operation not permitted") || contains("permission denied")
        || contains("password is required")) {
        return ProcessActionError::permissionDenied(pid);
    }
    if (contains("no such process")) {
        return ProcessActionError::processNotFound(pid);
    }
    return ProcessActionError::systemError(exitStatus, text);
}

// Exactly one stream is captured: the output for lookups, the error output for actions. An absent
// result means the destination was refused and no ssh was started.
std::optional<SSHOneShotOutcome> SSHRemoteTelemetryBackend::runOneShot(
    const std::string& command, bool capture)
{
    const auto destination = checkedSSHDestination(config_);
    if (!destination) {
        return std::nullopt;
    }
    const auto password = resolvePassword();
    // An empty password counts as none, so the arguments and the helper both follow this one flag.
    const bool passwordLogin = password && !password->empty();
    SSHOneShotRun run {
        .program = options_.sshProgram,
        .arguments = sshOneShotArguments(config_, *destination, passwordLogin, command),
        .environment = std::nullopt,
        .captureOutput = capture,
        .captureError = !capture,
        .deadline = options_.oneShotDeadline,
        .stop = {}, // the background job's
    };
    std::optional<std::filesystem::path> helper;
    if (passwordLogin) {
        // Without the helper the run goes on and its login fails like a refused password.
        try {
            helper = createAskpassScript();
            run.environment = environmentWith(askpassEnvironment(*helper, *password));
        } catch (const std::system_error&) {
        }
    }
    auto outcome = runSSHOneShot(run);
    // The helper must exist until the run is over, because ssh calls it during login. The error
    // code overload keeps a failed delete from throwing the outcome away.
    if (helper) {
        std::error_code ignored;
        std::filesystem::remove(*helper, ignored);
    }
    return outcome;
}

std::optional<std::string> SSHRemoteTelemetryBackend::runRemoteShellCapture(const std::string& command)
{
    const auto outcome = runOneShot(command, true);
    // Partial output of a failed run is dropped, and callers cannot tell the causes apart.
    if (!outcome || outcome->startError || outcome->timedOut || outcome->exitStatus != 0) {
        return std::nullopt;
    }
    return plain_text::repairedUTF8(outcome->output);
}

ProcessActionResult SSHRemoteTelemetryBackend::runRemoteShellAction(
    const std::string& command, std::int32_t pid)
{
    const auto run = runOneShot(command, false);
    if (!run) {
        return std::unexpected(ProcessActionError::systemError(-1, "Invalid SSH host configuration."));
    }
    const auto& outcome = *run;
    // A failed start, a stop and a timeout are reported before the exit status is looked at, as
    // the status describes the remote command only when the run reached its own end. ssh hands on
    // the command's status, or 255 for an error of its own.
    if (outcome.startError) {
        return std::unexpected(ProcessActionError::systemError(-1, *outcome.startError));
    }
    if (outcome.stopped) {
        return std::unexpected(ProcessActionError::systemError(-1, "SSH command stopped."));
    }
    if (outcome.timedOut) {
        return std::unexpected(ProcessActionError::systemError(
            -1, fmt::format("SSH command timed out after {} s.", options_.oneShotDeadline.count())));
    }
    if (outcome.exitStatus == 0) {
        return {};
    }
    return std::unexpected(actionFailure(outcome.exitStatus, outcome.errorOutput, pid));
}

// The pid is checked here and not in terminateCommand(), so another caller of that builder needs
// the same check.
ProcessActionResult SSHRemoteTelemetryBackend::terminateProcess(std::int32_t pid, bool force, bool useSudo)
{
    // "kill -9 -1" would end every process of the remote user.
    if (pid < 2) {
        return std::unexpected(ProcessActionError::permissionDenied(pid));
    }
    return runRemoteShellAction(terminateCommand(pid, force, useSudo), pid);
}

ProcessActionResult SSHRemoteTelemetryBackend::suspendProcess(std::int32_t pid, const std::string& name)
{
    // A protected process is refused before any connection is made.
    if (ProcessProtectionPolicy::isProtectedFromFreeze(pid, name, {})) {
        return std::unexpected(ProcessActionError::protectedProcess(pid, name));
    }
    return runRemoteShellAction(fmt::format("kill -STOP {}", pid), pid);
}

ProcessActionResult SSHRemoteTelemetryBackend::resumeProcess(std::int32_t pid)
{
    if (pid < 2) {
        return std::unexpected(ProcessActionError::permissionDenied(pid));
    }
    return runRemoteShellAction(fmt::format("kill -CONT {}", pid), pid);
}

ProcessActionResult SSHRemoteTelemetryBackend::setProcessPriority(
    std::int32_t pid, ProcessPriorityTier tier, bool useSudo)
{
    if (pid < 2) {
        return std::unexpected(ProcessActionError::permissionDenied(pid));
    }
    auto result = runRemoteShellAction(priorityCommand(pid, tier, useSudo), pid);
    // Only an attempt without sudo is reported as needing administrator rights. A refusal under
    // sudo stays permissionDenied, since asking for sudo again would change nothing.
    if (!useSudo && !result && result.error().kind == ProcessActionError::Kind::permissionDenied) {
        return std::unexpected(ProcessActionError::requiresAdminForPriority(pid, tier));
    }
    return result;
}

std::optional<ProcessDeveloperContext> SSHRemoteTelemetryBackend::fetchDeveloperContext(
    std::int32_t pid, const std::string& processName, std::optional<Instant>)
{
    const auto output = runRemoteShellCapture(developerContextScript(pid));
    if (!output) {
        return std::nullopt;
    }
    return ProcessDeveloperContextCollector::parseLinuxProcOutput(
        splitAtLineFeeds(*output), pid, processName);
}

std::optional<SSHRemoteTelemetryBackend::RemoteContainerListing>
SSHRemoteTelemetryBackend::fetchContainerListing()
{
    const auto output = runRemoteShellCapture(containerProbeScript());
    if (!output) {
        return std::nullopt;
    }
    // At most two pieces at the first line feed, empty pieces left out.
    std::string_view text = *output;
    while (text.starts_with('\n')) {
        text.remove_prefix(1);
    }
    const auto feed = text.find('\n');
    // A path line with nothing after it is no listing. For "/var/run/docker.sock\n[]\n" the feed
    // is at 20, the path is the first 20 characters and the body starts at 21.
    if (feed == std::string_view::npos || feed + 1 == text.size()) {
        return std::nullopt;
    }
    RemoteContainerListing listing;
    listing.socketPath = std::string(plain_text::trimmed(text.substr(0, feed)));
    listing.body = std::string(text.substr(feed + 1));
    // The label comes from the socket path alone, not from the reply.
    listing.runtime = listing.socketPath.find("podman") != std::string::npos ? "Podman" : "Docker";
    return listing;
}

std::vector<ContainerInfo> SSHRemoteTelemetryBackend::fetchContainers()
{
    // A failed run and a host without an answering socket both give an empty list.
    const auto listing = fetchContainerListing();
    if (!listing) {
        return {};
    }
    return ContainerRuntimeCollector::parseContainersJSON(
        listing->body, listing->runtime, listing->socketPath);
}

ProcessActionResult SSHRemoteTelemetryBackend::controlContainer(
    const std::string& id, const std::string& socketPath, const std::string& action)
{
    const auto command = containerControlCommand(id, socketPath, action);
    if (!command) {
        return std::unexpected(ProcessActionError::systemError(-1, "Invalid container id or socket path."));
    }
    // No process is involved, so 0 stands in as the pid in any error.
    return runRemoteShellAction(*command, 0);
}

}
