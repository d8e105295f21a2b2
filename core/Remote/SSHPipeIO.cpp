/*
 * Moves bytes between this process and the pipes of an ssh child with plain blocking reads and
 * writes. Each reader loop takes one descriptor, runs until the pipe ends, passes decoded text to
 * a shared channel or box, and reports the end there as its last step. Standard output is cut into
 * whole lines, while error output is passed on read by read.
 */
#include "core/Remote/SSHPipeIO.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Remote/SSHText.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace orvantis
{

namespace
{

void ignoreSIGPIPEOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Hands each read to onChunk until the end of the pipe or a read error, retrying interrupted reads,
// then closes fd.
template <typename OnChunk> void readUntilEnd(int fd, std::size_t chunkSize, OnChunk onChunk)
{
    std::vector<char> chunk(chunkSize);
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        onChunk(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    }
    ::close(fd);
}

std::string_view withoutCarriageReturns(std::string_view line)
{
    while (!line.empty() && line.front() == '\r') {
        line.remove_prefix(1);
    }
    while (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}

bool writeAllNoSigPipe(int fd, std::string_view data)
{
    if (fd < 0) {
        return false;
    }
    // Must come before the first write, since the default action of SIGPIPE ends the process.
    ignoreSIGPIPEOnce();
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(fd, data.data() + written, data.size() - written);
        // A pipe may take only part of the data, so the loop resumes after the bytes already
        // written. A count of zero is treated as failure, because retrying it could spin forever.
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void runOutputReaderLoop(int fd, const std::shared_ptr<LineChannel>& channel)
{
    std::string pending;
    readUntilEnd(fd, sshOutputReadSize, [&](std::string_view bytes) {
        // The bytes kept from earlier reads hold no line feed, so the search starts at the new
        // ones. With "ab" pending and "c\nd" read, it starts at 2, finds the feed at 3, yields
        // "abc" and keeps "d".
        const std::size_t searchFrom = pending.size();
        pending.append(bytes);
        std::size_t consumed = 0;
        for (std::size_t lineFeed = pending.find('\n', searchFrom); lineFeed != std::string::npos;
             lineFeed = pending.find('\n', consumed)) {
            // Decoded only once the line is whole, so a character split across reads survives.
            const auto raw = std::string_view(pending).substr(consumed, lineFeed - consumed);
            channel->yield(std::string(withoutCarriageReturns(plain_text::repairedUTF8(raw))));
            consumed = lineFeed + 1;
        }
        pending.erase(0, consumed);
    });
    // A last line without a line feed is still delivered, and before the channel is finished.
    if (!pending.empty()) {
        channel->yield(plain_text::repairedUTF8(pending));
    }
    channel->finish();
}

void runErrorReaderLoop(int fd, const std::shared_ptr<StderrBox>& box)
{
    // Each read is decoded on its own: a character cut by a read boundary becomes U+FFFD.
    readUntilEnd(
        fd, sshErrorReadSize, [&](std::string_view bytes) { box->append(plain_text::repairedUTF8(bytes)); });
    box->markFinished();
}

}
