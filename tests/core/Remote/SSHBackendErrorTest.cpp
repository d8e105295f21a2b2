/*
 * Checks how SSHBackendError sorts the error output of ssh into kinds, and which message and
 * permanence follow from each. A table of sample outputs goes through classify(), then the errors
 * with fixed texts are built directly. Permanent stands for failures of login, host key or
 * configuration, in contrast to lost or refused connections. When a text fits several rules, their
 * order decides.
 */
#include "core/Remote/SSHBackendError.hpp"

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

using Kind = SSHBackendError::Kind;

// One row: the raw output and the kind, message and permanence expected from it. The text is a
// plain pointer, so whatever it points to must outlive the row.
struct ClassifyCase {
    const char* stderrText;
    Kind kind;
    std::string message;
    bool permanent;
};

// Both prefixes end in an open bracket. The expected message adds the trimmed ssh output and the
// closing bracket, so the original reason stays visible.
const std::string authPrefix = "SSH authentication failed. Add an SSH key (-i / ssh-agent) or enter the SSH "
                               "password in Host Settings. (";
const std::string hostKeyPrefix
    = "SSH host key mismatch/verification failed. Run 'ssh-keygen -R <host>' or verify in Terminal. (";

TEST(SSHBackendErrorTest, ClassifiesSshErrorOutput)
{
    // Holds two signs of a host-key problem at once, with line breaks inside. The message must
    // keep those inner breaks, because only the ends are trimmed.
    const std::string changedKey
        = "@@@@@@@@@@@\r\n@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\r\n"
          "IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!\r\n"
          "Host key verification failed.";
    // Output of nothing but blanks gives the fixed text for a closed stream. A name that cannot be
    // resolved is permanent, while a refused or timed-out connection is not. The reset during key
    // exchange becomes streamClosed and keeps its own text. The last row shows that a login
    // failure is also recognised in capitals.
    const ClassifyCase cases[] = {
        { " \n\r\n\t ", Kind::streamClosed, "SSH stream closed unexpectedly.", false },
        { "orvtest@127.0.0.1: Permission denied (publickey,password).\r\n", Kind::permanentError,
            authPrefix + "orvtest@127.0.0.1: Permission denied (publickey,password).)", true },
        { "Host key verification failed.", Kind::permanentError,
            hostKeyPrefix + "Host key verification failed.)", true },
        { changedKey.c_str(), Kind::permanentError, hostKeyPrefix + changedKey + ")", true },
        // A changed key and a refused login together: the host-key rule comes first.
        { "WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!\nPermission denied (publickey).",
            Kind::permanentError,
            hostKeyPrefix
                + "WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!\nPermission denied (publickey).)",
            true },
        { "ssh: Could not resolve hostname nas: nodename nor servname provided, or not known",
            Kind::permanentError,
            "ssh: Could not resolve hostname nas: nodename nor servname provided, or not known", true },
        { "ssh: Could not resolve hostname no-such-host.invalid: Name or service not known\r\n",
            Kind::permanentError,
            "ssh: Could not resolve hostname no-such-host.invalid: Name or service not known", true },
        { "ssh: connect to host 10.0.0.5 port 22: Connection refused", Kind::connectionFailed,
            "ssh: connect to host 10.0.0.5 port 22: Connection refused", false },
        { "ssh: connect to host 10.0.0.5 port 22: Operation timed out", Kind::connectionFailed,
            "ssh: connect to host 10.0.0.5 port 22: Operation timed out", false },
        { "Connection timed out during banner exchange\r\nConnection to 127.0.0.1 port 2297 timed out",
            Kind::connectionFailed,
            "Connection timed out during banner exchange\r\nConnection to 127.0.0.1 port 2297 timed out",
            false },
        { "'sh' is not recognized as an internal or external command,\r\noperable program or batch file.",
            Kind::permanentError,
            "Remote host uses Windows OpenSSH without POSIX 'sh'. Install WSL or configure DefaultShell to "
            "Git "
            "Bash/WSL. ('sh' is not recognized as an internal or external command,\r\noperable program or "
            "batch "
            "file.)",
            true },
        { "kex_exchange_identification: read: Connection reset by peer", Kind::streamClosed,
            "kex_exchange_identification: read: Connection reset by peer", false },
        { "AUTHENTICATION FAILED for user", Kind::permanentError,
            authPrefix + "AUTHENTICATION FAILED for user)", true },
    };
    for (const auto& c : cases) {
        // Adds the ssh output to any failure in this pass, since the rows share the same checks
        // and could not be told apart otherwise.
        SCOPED_TRACE(c.stderrText);
        const auto error = SSHBackendError::classify(c.stderrText);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.errorDescription(), c.message);
        // Code that catches a plain std::exception sees only what(), so it must carry the same
        // text as errorDescription().
        EXPECT_STREQ(error.what(), c.message.c_str());
        EXPECT_EQ(error.isPermanentAuthOrConfigError(), c.permanent);
    }
}

TEST(SSHBackendErrorTest, FixedMessagesPermanenceAndEquality)
{
    // An empty detail is replaced by a fixed sentence, so the user never gets a blank message.
    EXPECT_EQ(SSHBackendError::connectionFailed("").errorDescription(), "SSH connection failed.");
    EXPECT_EQ(SSHBackendError::streamClosed("").errorDescription(), "SSH stream closed unexpectedly.");
    EXPECT_EQ(SSHBackendError::timeout().errorDescription(), "SSH connection timed out.");
    EXPECT_EQ(SSHBackendError::invalidHost().errorDescription(), "Invalid SSH host configuration.");
    // An invalid host is permanent without any ssh output, whereas a timeout or a closed stream is
    // not.
    EXPECT_TRUE(SSHBackendError::invalidHost().isPermanentAuthOrConfigError());
    EXPECT_FALSE(SSHBackendError::timeout().isPermanentAuthOrConfigError());
    EXPECT_FALSE(SSHBackendError::streamClosed("x").isPermanentAuthOrConfigError());
    EXPECT_EQ(SSHBackendError::streamClosed("a"), SSHBackendError::streamClosed("a"));
    // Equality needs both parts: the same text under another kind differs, and so does the same
    // kind with another text.
    EXPECT_FALSE(SSHBackendError::streamClosed("a") == SSHBackendError::connectionFailed("a"));
    EXPECT_FALSE(SSHBackendError::streamClosed("a") == SSHBackendError::streamClosed("b"));
}

}
}
