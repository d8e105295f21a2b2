#pragma once

#include "core/Remote/SSHLineChannel.hpp"

#include <memory>
#include <string_view>

namespace orvantis
{

inline constexpr std::size_t sshOutputReadSize = 16384;
inline constexpr std::size_t sshErrorReadSize = 4096;

// Writes every byte, retrying interrupted writes; false on a negative descriptor or any failure.
// SIGPIPE is set to ignored for the whole process at the first call: Linux has no per-pipe switch, so
// a write to a pipe whose reader is gone then fails with EPIPE instead of ending the program.
bool writeAllNoSigPipe(int fd, std::string_view data);

// Reads the child's standard output until its end, handing each line to the channel, then finishes
// the channel. Closes `fd` when done.
void runOutputReaderLoop(int fd, const std::shared_ptr<LineChannel>& channel);

// Reads the child's error output until its end into the box, then marks it finished. Closes `fd`.
void runErrorReaderLoop(int fd, const std::shared_ptr<StderrBox>& box);

}
