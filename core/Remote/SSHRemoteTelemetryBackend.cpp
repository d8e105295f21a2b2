/*
 * Keeps one long ssh session and exchanges text blocks with the agent script running in it.
 * connect() starts the child, gives its two output pipes to reader threads, sends the script and
 * waits for the first block; each nextSample() then writes one request line and waits for the
 * block that answers it. Methods copy or swap the shared session pointers under lock_ and use them
 * after releasing it. A failed wait ends the session, so sampling needs a new connect()
 * afterwards.
 */
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Remote/AgentText.hpp"
#include "core/Remote/SSHKeychainStore.hpp"
#include "core/Remote/SSHPipeIO.hpp"
#include "core/Remote/SSHText.hpp"

#include <fmt/format.h>
#include <thread>
#include <unistd.h>

namespace orvantis
{

namespace
{

constexpr std::string_view initStart = "===ZELKON:INIT===";
constexpr std::string_view initEnd = "===ZELKON:INIT_END===";
// The text is open at its end because a start marker is matched as a prefix, while an end marker
// must equal the whole line.
constexpr std::string_view tickStart = "===ZELKON:TICK:";
constexpr std::string_view tickEnd = "===ZELKON:END===";

// Deletes the password helper however connect() ends; a failure to delete is ignored.
struct HelperFile {
    std::optional<std::filesystem::path> path;
    ~HelperFile()
    {
        if (path) {
            std::error_code ignored;
            std::filesystem::remove(*path, ignored);
        }
    }
};

// Rounds down but never below 1: 0.4 ms counts as 1. The steady clock keeps a change of the system
// time out of the result.
std::int64_t wholeMillisecondsSince(std::chrono::steady_clock::time_point start)
{
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
              .count();
    return std::max<std::int64_t>(1, elapsed);
}

}

// The write end of the child's standard input, closed when its last user lets go, so a sample that is
// writing keeps the descriptor valid while disconnect() runs.
struct SSHRemoteTelemetryBackend::InputHandle {
    int fd = -1;
    explicit InputHandle(int descriptor)
        : fd(descriptor)
    {
    }
    ~InputHandle()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // reused.
    InputHandle(const InputHandle&) = delete;
    InputHandle& operator=(const InputHandle&) = delete;
};

SSHRemoteTelemetryBackend::SSHRemoteTelemetryBackend(
    RemoteHostConfig config, std::optional<std::string> passwordOverride, Options options)
    : config_(std::move(config))
    , passwordOverride_(std::move(passwordOverride))
    , options_(std::move(options))
{
}

SSHRemoteTelemetryBackend::~SSHRemoteTelemetryBackend()
{
    disconnect();
}

std::optional<std::string> SSHRemoteTelemetryBackend::resolvePassword() const
{
    // An empty override counts as none and falls through to the store, which is asked only when
    // the host is marked as having a password.
    if (passwordOverride_ && !passwordOverride_->empty()) {
        return passwordOverride_;
    }
    if (!config_.hasStoredPassword) {
        return std::nullopt;
    }
    auto& store = options_.passwordStore ? *options_.passwordStore : SSHKeychainStore::shared();
    return store.password(config_.id);
}

std::pair<HardwareInfo, SystemProfile> SSHRemoteTelemetryBackend::connect(std::stop_token stop)
{
    // Checked before disconnect(), so a refused destination leaves a running session as it was.
    const auto destination = checkedSSHDestination(config_);
    if (!destination) {
        throw SSHBackendError::invalidHost();
    }
    disconnect();

    const auto password = resolvePassword();
    const bool passwordLogin = password && !password->empty();
    // Declared in the outer scope because ssh calls the helper during login, which is over only
    // once the first block has arrived or the wait has failed.
    HelperFile helper;
    SSHChildProcess::Spec spec {
        .program = options_.sshProgram,
        .arguments = sshSessionArguments(config_, *destination, passwordLogin),
        .environment = std::nullopt,
        .input = SSHChildProcess::Stream::pipe,
        .output = SSHChildProcess::Stream::pipe,
        .error = SSHChildProcess::Stream::pipe,
    };
    if (passwordLogin) {
        helper.path = createAskpassScript();
        spec.environment = environmentWith(askpassEnvironment(*helper.path, *password));
    }
    auto started = SSHChildProcess::start(spec);
    if (!started) {
        throw std::system_error(started.error(), options_.sshProgram);
    }
    auto& [child, pipes] = *started;
    auto channel = std::make_shared<LineChannel>();
    auto box = std::make_shared<StderrBox>();
    auto input = std::make_shared<InputHandle>(pipes.input);
    {
        // Published before the first wait, so readUntilMarker() finds the channel and a
        // disconnect() from another thread can end the attempt.
        std::lock_guard guard(lock_);
        process_ = child;
        stdinHandle_ = input;
        lineChannel_ = channel;
    }
    // The loops own their descriptors and end by themselves when the child's pipes close.
    std::thread([fd = pipes.error, box] { runErrorReaderLoop(fd, box); }).detach();
    // The threads capture their descriptor and shared object but not this, so they may outlive the
    // backend.
    std::thread([fd = pipes.output, channel] { runOutputReaderLoop(fd, channel); }).detach();

    // Not checked: a session that died shows up in the read below.
    writeAllNoSigPipe(input->fd, std::string(SSHStreamParser::remoteAgentScript) + "\n");
    // While this reference lives, disconnect() cannot close the pipe, so it is dropped before the
    // long wait.
    input.reset();

    std::vector<std::string> lines;
    try {
        lines = readUntilMarker(initStart, initEnd, initTimeout, box, stop);
    } catch (...) {
        breakSession();
        throw;
    }
    return parser_.parseInitBlock(lines);
}

TelemetryTickBundle SSHRemoteTelemetryBackend::nextSample(
    bool includeProcesses, bool includePorts, bool includeSlowMetrics, std::stop_token stop)
{
    // Taken before the request is written, so the latency covers sending, the agent's work and the
    // reply, but not the parsing.
    const auto started = std::chrono::steady_clock::now();
    const std::string command = fmt::format(
        "SAMPLE {} {} {}\n", includeProcesses ? 1 : 0, includePorts ? 1 : 0, includeSlowMetrics ? 1 : 0);
    std::shared_ptr<InputHandle> input;
    {
        std::lock_guard guard(lock_);
        input = stdinHandle_;
    }
    if (!input) {
        throw SSHBackendError::streamClosed("SSH stdin unavailable.");
    }
    if (!writeAllNoSigPipe(input->fd, command)) {
        throw SSHBackendError::streamClosed("SSH stdin closed.");
    }
    input.reset();

    std::vector<std::string> lines;
    try {
        lines = readUntilMarker(tickStart, tickEnd, tickTimeout, nullptr, stop);
    } catch (...) {
        // After a timeout the rest of this reply could still arrive and be taken for the answer to
        // the next request, so the session is not reused.
        breakSession();
        throw;
    }
    const auto latencyMs = wholeMillisecondsSince(started);
    return parser_.parseTickBlock(lines, latencyMs, std::chrono::system_clock::now());
}

std::vector<std::string> SSHRemoteTelemetryBackend::readUntilMarker(std::string_view start,
    std::string_view end, std::chrono::seconds timeout, const std::shared_ptr<StderrBox>& box,
    std::stop_token stop)
{
    // One deadline covers the whole block, so a slow trickle of lines cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::string> collected;
    bool started = false;
    for (;;) {
        std::shared_ptr<LineChannel> channel;
        {
            std::lock_guard guard(lock_);
            // Fetched again for each line: after disconnect() the field is null, which is handled
            // like the end of the stream.
            channel = lineChannel_;
        }
        std::optional<std::string> line;
        if (channel) {
            line = channel->nextLine(stop, deadline);
        }
        if (!line) {
            // A missing line can mean timeout, stop or end of stream. The deadline is tested
            // first, so it wins when a stop was also requested.
            if (std::chrono::steady_clock::now() >= deadline) {
                throw SSHBackendError::timeout();
            }
            if (stop.stop_requested()) {
                throw OperationCancelled();
            }
            break;
        }
        if (!started) {
            // Lines ahead of the start marker, such as a login banner, are dropped. From "hello",
            // start, "@CPU", end only "@CPU" is returned.
            started = line->starts_with(start);
        } else if (*line == end) {
            return collected;
        } else {
            collected.push_back(std::move(*line));
        }
    }
    // End of the stream before the end marker.
    if (!box) {
        throw SSHBackendError::streamClosed({});
    }
    // The two pipes are read by separate threads, so the output can end before the error text is
    // complete. Classifying waits until all of it is there.
    if (!box->waitUntilEOF(stop, deadline)) {
        if (stop.stop_requested()) {
            throw OperationCancelled();
        }
        throw SSHBackendError::timeout();
    }
    throw SSHBackendError::classify(plain_text::trimmed(box->text()));
}

void SSHRemoteTelemetryBackend::breakSession()
{
    std::shared_ptr<SSHChildProcess> child;
    std::shared_ptr<LineChannel> channel;
    {
        std::lock_guard guard(lock_);
        child = process_;
        channel = lineChannel_;
    }
    if (child) {
        child->terminate();
    }
    if (channel) {
        channel->finish();
    }
}

void SSHRemoteTelemetryBackend::disconnect()
{
    std::shared_ptr<SSHChildProcess> child;
    std::shared_ptr<InputHandle> input;
    std::shared_ptr<LineChannel> channel;
    {
        std::lock_guard guard(lock_);
        // Swapping empties the fields in one step, so a second or concurrent call finds nulls and
        // does nothing.
        child.swap(process_);
        input.swap(stdinHandle_);
        channel.swap(lineChannel_);
    }
    // The order matters: finishing the channel releases a waiting sample, QUIT and the closed
    // input let the agent leave by itself, and terminate() comes last.
    if (channel) {
        channel->finish();
    }
    if (input) {
        if (child && child->isRunning()) {
            writeAllNoSigPipe(input->fd, "QUIT\n");
        }
        input.reset();
    }
    if (child) {
        child->terminate();
    }
}

ConnectionTestResult SSHRemoteTelemetryBackend::testConnection(const RemoteHostConfig& config,
    std::optional<std::string> passwordOverride, Options options, std::stop_token stop)
{
    // A local backend, so its destructor closes the test session on return and no other session is
    // touched.
    SSHRemoteTelemetryBackend backend(config, std::move(passwordOverride), std::move(options));
    return testBackendConnection(backend, std::move(stop));
}

}
