#pragma once

#include "core/Updates/UpdateURL.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace orvantis
{

struct HTTPFetchResult {
    std::string body;
    // The HTTP status, 0 when the answer was not HTTP. Not judged by the transport.
    int status = 0;
};

// (bytes received, total bytes); called on the downloading thread, in order.
using UpdateProgressCallback = std::function<void(std::int64_t, std::int64_t)>;

// The updater's HTTP access. Both calls block until the transfer ends, so callers run them off the
// main thread; an implementation must be usable from any thread. Transport failures throw, and so
// does a transfer ended by a stop request, which ends it at once.
class UpdateHTTPTransport
{
public:
    virtual ~UpdateHTTPTransport() = default;

    // GET the address; the body is bounded (the feed is small).
    virtual HTTPFetchResult fetchData(const UpdateURL& url, std::stop_token stop) = 0;

    // GET the address into the destination file and return the status. Outside 200...299 the status
    // is returned before any file is made. More than byteLimit bytes fails the transfer.
    virtual int downloadFile(const UpdateURL& url, const std::filesystem::path& destination,
        const UpdateProgressCallback& onProgress, std::int64_t byteLimit, std::stop_token stop)
        = 0;
};

}
