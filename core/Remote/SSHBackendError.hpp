#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace orvantis
{

// What a failed ssh session connect or sample raises: one English text and whether reconnecting can
// help. The store stops retrying at once on a permanent error.
class SSHBackendError : public std::exception
{
public:
    enum class Kind {
        permanentError,
        connectionFailed,
        streamClosed,
        invalidHost,
        timeout,
    };

    static SSHBackendError permanentError(std::string text)
    {
        return { Kind::permanentError, std::move(text) };
    }
    static SSHBackendError connectionFailed(std::string text)
    {
        return { Kind::connectionFailed, std::move(text) };
    }
    static SSHBackendError streamClosed(std::string text) { return { Kind::streamClosed, std::move(text) }; }
    static SSHBackendError invalidHost() { return { Kind::invalidHost, {} }; }
    static SSHBackendError timeout() { return { Kind::timeout, {} }; }

    // Turns the error output of a session that ended early into an error; never fails.
    static SSHBackendError classify(std::string_view stderrText);

    Kind kind() const { return kind_; }
    // The payload of the text-carrying kinds; empty for the others.
    const std::string& text() const { return text_; }
    const std::string& errorDescription() const { return description_; }
    bool isPermanentAuthOrConfigError() const
    {
        return kind_ == Kind::permanentError || kind_ == Kind::invalidHost;
    }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const SSHBackendError& other) const
    {
        return kind_ == other.kind_ && text_ == other.text_;
    }

private:
    SSHBackendError(Kind kind, std::string text);

    Kind kind_;
    std::string text_;
    std::string description_;
};

// Raised by a blocking operation whose stop token was triggered while it waited.
class OperationCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "Operation cancelled."; }
};

}
