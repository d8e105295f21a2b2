#pragma once

#include "core/Updates/UpdateHTTPTransport.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace orvantis
{

// The updater's transport over libcurl: User-Agent "Orvantis-Updater/1.0", certificates always
// checked, redirects followed only to https. Failures throw UpdateException(networkError).
class URLSessionUpdateTransport final : public UpdateHTTPTransport
{
public:
    // `caFile` replaces the system's certificate authorities; only tests pass one, never the
    // environment or the settings.
    explicit URLSessionUpdateTransport(std::optional<std::filesystem::path> caFile = std::nullopt);

    HTTPFetchResult fetchData(const UpdateURL& url, std::stop_token stop = {}) override;
    int downloadFile(const UpdateURL& url, const std::filesystem::path& destination,
        const UpdateProgressCallback& onProgress, std::int64_t byteLimit, std::stop_token stop = {}) override;

    // The feed answer is read up to this many bytes.
    static constexpr std::size_t maximumFeedBytes = 1 << 20;
    // The download goes to disk through one buffer of this size, with one report per filled buffer.
    static constexpr std::size_t downloadBufferSize = 65536;

private:
    std::optional<std::filesystem::path> caFile_;
};

}
