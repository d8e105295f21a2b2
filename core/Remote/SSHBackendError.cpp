/*
 * Turns a failure of an ssh session into an exception with a kind, the raw text and a finished
 * description. classify() matches known phrases in the error output and picks the kind, which
 * decides through isPermanentAuthOrConfigError() whether the error counts as permanent. The
 * description is built once in the constructor, so what() can return a pointer into the object
 * without allocating.
 */
#include "core/Remote/SSHBackendError.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"
#include "core/Remote/AgentText.hpp"

#include <array>

namespace orvantis
{

namespace
{

std::string describe(SSHBackendError::Kind kind, const std::string& text)
{
    using Kind = SSHBackendError::Kind;
    switch (kind) {
    case Kind::permanentError:
        return text;
    case Kind::connectionFailed:
        return text.empty() ? "SSH connection failed." : text;
    case Kind::streamClosed:
        return text.empty() ? "SSH stream closed unexpectedly." : text;
    case Kind::invalidHost:
        return "Invalid SSH host configuration.";
    case Kind::timeout:
        return "SSH connection timed out.";
    }
    return text;
}

// Compares case-sensitively, so the needles must be lower case to match the lowered text.
bool containsAny(std::string_view haystack, std::initializer_list<std::string_view> needles)
{
    for (const auto needle : needles) {
        if (haystack.find(needle) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}

// describe() reads the members, not the moved-from parameter; this relies on description_ being
// declared last.
SSHBackendError::SSHBackendError(Kind kind, std::string text)
    : kind_(kind)
    , text_(std::move(text))
    , description_(describe(kind_, text_))
{
}

SSHBackendError SSHBackendError::classify(std::string_view stderrText)
{
    const std::string trimmed { plain_text::trimmed(stderrText) };
    if (trimmed.empty()) {
        return streamClosed({});
    }
    const std::string lower = localized_text::lowerCased(trimmed);
    // The order matters: the first group that matches wins, so output with both "Permission
    // denied" and "Connection timed out" is permanent. Messages quote the trimmed text, not the
    // lowered copy.
    if (containsAny(lower, { "'sh' is not recognized", "the term 'sh' is not recognized" })) {
        return permanentError("Remote host uses Windows OpenSSH without POSIX 'sh'. Install WSL or configure "
                              "DefaultShell to Git Bash/WSL. ("
            + trimmed + ")");
    }
    if (containsAny(lower, { "remote host identification has changed", "host key verification failed" })) {
        return permanentError(
            "SSH host key mismatch/verification failed. Run 'ssh-keygen -R <host>' or verify in Terminal. ("
            + trimmed + ")");
    }
    if (containsAny(lower, { "permission denied", "authentication failed" })) {
        return permanentError(
            "SSH authentication failed. Add an SSH key (-i / ssh-agent) or enter the SSH password "
            "in Host Settings. ("
            + trimmed + ")");
    }
    if (containsAny(lower, { "could not resolve hostname", "nodename nor servname provided" })) {
        return permanentError(trimmed);
    }
    if (containsAny(lower, { "connection refused", "operation timed out", "connection timed out" })) {
        return connectionFailed(trimmed);
    }
    return streamClosed(trimmed);
}

}
