/*
 * Fetches the update feed into memory and the archive into a file, both through one libcurl setup
 * and one loop that a stop request can end. The body arrives in C callbacks that keep their
 * progress in a state object on the caller's stack. A callback refuses data by returning 0, which
 * curl reports only as a write error, so the state also holds the real cause. The public methods
 * look there before they turn curl's code into an exception.
 */
#include "core/Updates/URLSessionUpdateTransport.hpp"

#include "core/Updates/UpdateError.hpp"

#include <cerrno>
#include <curl/curl.h>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvantis
{

namespace
{

constexpr const char* userAgent = "Orvantis-Updater/1.0";
// The session's idle time-outs: no connection, or no byte at all, for this long fails the transfer.
constexpr long fetchIdleSeconds = 15;
constexpr long downloadIdleSeconds = 120;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

// Sets the options common to both kinds of transfer. curl keeps the pointer to the error buffer,
// so the buffer must outlive the handle; both callers declare it first for that reason.
Easy makeRequest(const UpdateURL& url, long idleSeconds, char* errorBuffer,
    const std::optional<std::filesystem::path>& caFile)
{
    // Transfers may start on several threads at once, and the global set-up must run once before
    // any handle is made.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Easy handle(curl_easy_init());
    if (!handle) {
        throw UpdateException(UpdateError::networkError("cannot create an HTTP request"));
    }
    CURL* h = handle.get();
    // curl copies string options, so the temporary string may end with this statement.
    curl_easy_setopt(h, CURLOPT_URL, url.absoluteString().c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never downgrades to plain http, not even towards this machine.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent);
    // Keeps curl from using signals for its time-outs, which would affect the whole process and
    // not just the calling thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host, beyond being signed by a known
    // authority.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile) {
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile->c_str());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    // Less than 1 byte per second throughout the idle time fails the transfer. A slow but steady
    // download may take as long as it needs, as no total time is set.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    return handle;
}

// Runs the transfer on a multi handle whose wait a stop request wakes, so a stalled peer cannot hold
// the caller (a quitting program) until an idle time-out. A stopped transfer reads as aborted.
CURLcode performUntilStopped(CURL* easy, const std::stop_token& stop)
{
    // A token with no stop source can never fire, so the plain blocking call is enough.
    if (!stop.stop_possible()) {
        return curl_easy_perform(easy);
    }
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    curl_multi_add_handle(multi, easy);
    // Stays the result when the loop ends through a stop request; the other exits overwrite it.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
        // Gone before the multi handle is: a late stop request wakes nothing freed.
        const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        int running = 1;
        // A stop requested before this point runs the callback while it is being registered, and
        // the loop is then never entered.
        while (!stop.stop_requested()) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                // This multi handle carries one transfer, so the finished message found here is
                // that transfer's result.
                while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
                    if (message->msg == CURLMSG_DONE) {
                        result = message->data.result;
                    }
                }
                break;
            }
            // Sleeps until a socket is ready, a wake-up comes or a second has passed. A wake-up
            // sent just before the call is not lost: it makes this poll return at once.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
    // Detached before the multi handle goes, since the easy handle belongs to the caller, who
    // still reads the status or the final address from it.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

long responseStatus(CURL* handle)
{
    // Remains 0 when no response arrived. After redirects it is the status of the last answer.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Picks the most telling reason: our own refusal, then a redirect to a forbidden scheme, then
// curl's detailed message, and last its general text for the code.
[[noreturn]] void throwTransportError(
    CURL* handle, CURLcode code, const char* errorBuffer, const std::string& ownReason)
{
    std::string reason = ownReason;
    char* effective = nullptr;
    long redirects = 0;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    // Without a redirect the same code concerns the address first asked for, so curl's own message
    // is used.
    if (reason.empty() && code == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0) {
        reason = fmt::format(
            "refused redirect to {}: only https is followed", effective == nullptr ? "?" : effective);
    }
    if (reason.empty()) {
        reason = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    }
    throw UpdateException(UpdateError::networkError(reason));
}

struct FetchState {
    std::string body;
    std::string refusal;
};

// Checks the size before appending, so the body never exceeds the limit: exactly 1048576 bytes
// pass, one more ends the transfer. Returning less than was offered is how a write callback makes
// curl stop.
std::size_t collectFeed(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* state = static_cast<FetchState*>(context);
    const std::size_t length = size * count;
    if (state->body.size() + length > URLSessionUpdateTransport::maximumFeedBytes) {
        state->refusal = fmt::format(
            "the update feed is larger than {} bytes", URLSessionUpdateTransport::maximumFeedBytes);
        return 0;
    }
    state->body.append(data, length);
    return length;
}

// The download's destination file and buffer; lives for one transfer.
struct DownloadState {
    // Borrowed from the caller, for reading the status and length while the transfer runs.
    CURL* handle = nullptr;
    std::filesystem::path destination;
    const UpdateProgressCallback* onProgress = nullptr;
    std::int64_t byteLimit = 0;
    // -1 while the length is unknown, also when the server announces none.
    std::int64_t expectedLength = -1;
    std::int64_t received = 0;
    std::int64_t lastReport = 0;
    long status = 0;
    bool started = false;
    // Tells an answer with an unwanted status, which is returned as a result, from a real transfer
    // failure.
    bool stoppedForStatus = false;
    int fd = -1;
    std::vector<char> buffer;
    std::string refusal;
    // An exception caught in the write callback, kept until curl has returned.
    std::exception_ptr failure;

    // Closes the file on every way out, exceptions included; a partly written file stays on disk.
    ~DownloadState()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    void open()
    {
        std::filesystem::create_directories(destination.parent_path());
        // An older file is emptied, a link in the last component is refused, and a new file is
        // open to its owner alone.
        fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot create " + destination.string());
        }
        buffer.reserve(URLSessionUpdateTransport::downloadBufferSize);
    }

    // Writes the whole buffer, however many calls that takes, and empties it only afterwards.
    // Clearing keeps the reserved memory for the next round.
    void flush()
    {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const auto wrote = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::system_error(
                    errno, std::generic_category(), "cannot write " + destination.string());
            }
            done += static_cast<std::size_t>(wrote);
        }
        buffer.clear();
    }

    // First body bytes: the status is known, so judge it and the announced length before any file.
    bool start()
    {
        started = true;
        status = responseStatus(handle);
        if (!isSuccess(status)) {
            stoppedForStatus = true;
            return false;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        expectedLength = length;
        // Refuses early, before a file exists or any body byte is stored. The count in take()
        // still applies, because the length may be missing.
        if (expectedLength > byteLimit) {
            refusal = fmt::format(
                "the server announces {} bytes, more than the {} bytes expected", expectedLength, byteLimit);
            return false;
        }
        open();
        return true;
    }

    void report(std::int64_t bytes, std::int64_t total) const
    {
        // An empty callback is allowed and means no reports.
        if (*onProgress) {
            (*onProgress)(bytes, total);
        }
    }

    // A total of 0 in a running report means that the size is unknown.
    std::int64_t runningTotal() const { return expectedLength < 0 ? 0 : expectedLength; }

    bool take(const char* data, std::size_t length)
    {
        if (!started && !start()) {
            return false;
        }
        // Counts the new block before storing it, so no byte beyond the limit reaches the buffer
        // or the file.
        if (received + static_cast<std::int64_t>(length) > byteLimit) {
            refusal = fmt::format("the download is larger than the {} bytes expected", byteLimit);
            return false;
        }
        // A block may straddle the buffer's end. With 60000 bytes held and 10000 arriving, 5536
        // fill the buffer, which is written out and reported, and the other 4464 start the next
        // one.
        while (length > 0) {
            const std::size_t room = URLSessionUpdateTransport::downloadBufferSize - buffer.size();
            const std::size_t part = std::min(room, length);
            buffer.insert(buffer.end(), data, data + part);
            data += part;
            length -= part;
            received += static_cast<std::int64_t>(part);
            if (buffer.size() == URLSessionUpdateTransport::downloadBufferSize) {
                flush();
                if (received - lastReport
                    >= static_cast<std::int64_t>(URLSessionUpdateTransport::downloadBufferSize)) {
                    report(received, runningTotal());
                    lastReport = received;
                }
            }
        }
        return true;
    }
};

std::size_t writeDownload(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* state = static_cast<DownloadState*>(context);
    // An exception must not travel through curl's C code, so it is stored here and downloadFile
    // throws it again.
    try {
        return state->take(data, size * count) ? size * count : 0;
    } catch (...) {
        state->failure = std::current_exception();
        return 0;
    }
}

}

URLSessionUpdateTransport::URLSessionUpdateTransport(std::optional<std::filesystem::path> caFile)
    : caFile_(std::move(caFile))
{
}

// Returns whatever status the server gave, with its body: a 404 is a result for the caller to
// judge, and only a failed or refused transfer throws.
HTTPFetchResult URLSessionUpdateTransport::fetchData(const UpdateURL& url, std::stop_token stop)
{
    char errorBuffer[CURL_ERROR_SIZE] = {};
    auto handle = makeRequest(url, fetchIdleSeconds, errorBuffer, caFile_);
    FetchState state;
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, collectFeed);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &state);
    const CURLcode code = performUntilStopped(handle.get(), stop);
    if (code != CURLE_OK) {
        throwTransportError(handle.get(), code, errorBuffer, state.refusal);
    }
    return { std::move(state.body), static_cast<int>(responseStatus(handle.get())) };
}

// Returns the HTTP status. The file is complete only when that is in the 200 to 299 range; for
// other statuses none is created or emptied.
int URLSessionUpdateTransport::downloadFile(const UpdateURL& url, const std::filesystem::path& destination,
    const UpdateProgressCallback& onProgress, std::int64_t byteLimit, std::stop_token stop)
{
    char errorBuffer[CURL_ERROR_SIZE] = {};
    auto handle = makeRequest(url, downloadIdleSeconds, errorBuffer, caFile_);
    DownloadState state;
    state.handle = handle.get();
    state.destination = destination;
    state.onProgress = &onProgress;
    state.byteLimit = byteLimit;
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, writeDownload);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &state);
    const CURLcode code = performUntilStopped(handle.get(), stop);
    // Judged before curl's code, since disk errors and unwanted statuses both surface there as a
    // mere write error.
    if (state.failure) {
        std::rethrow_exception(state.failure);
    }
    if (state.stoppedForStatus) {
        return static_cast<int>(state.status);
    }
    if (code != CURLE_OK) {
        throwTransportError(handle.get(), code, errorBuffer, state.refusal);
    }
    // An answer without a body reaches no write call: judge it here.
    if (!state.started && !state.start()) {
        if (!state.refusal.empty()) {
            throwTransportError(handle.get(), code, errorBuffer, state.refusal);
        }
        return static_cast<int>(state.status);
    }
    // What is left after the last full buffer, less than 65536 bytes, has not been written yet.
    if (!state.buffer.empty()) {
        state.flush();
    }
    // Success is returned only after the system has been made to put the data on disk.
    if (::fsync(state.fd) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write " + destination.string());
    }
    // The closing report gives a real total even if none was announced: 100000 bytes of unknown
    // length report (65536, 0), then (100000, 100000).
    state.report(state.received, state.expectedLength >= 1 ? state.expectedLength : state.received);
    return static_cast<int>(state.status);
}

}
