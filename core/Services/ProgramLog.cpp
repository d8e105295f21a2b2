/*
 * Writes prefixed log lines straight to standard error, without buffering.
 */
#include "core/Services/ProgramLog.hpp"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace orvantis {

void logLine(std::string_view message)
{
    // One write, so lines from several threads do not interleave.
    std::string line = "Orvantis: ";
    line.append(message).push_back('\n');
    std::string_view rest = line;
    // A write may take only part of the line, so the remainder is sent again; errors other than an
    // interruption drop it silently.
    while (!rest.empty()) {
        const ssize_t count = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(count));
    }
}

}
