/*
 * Wraps libcurl's URL parser: parse checks the text once and stores its parts, and
 * lastPathComponent later works from the stored path. Strings that libcurl allocates are copied
 * into std::string and released at once.
 */
#include "core/Updates/UpdateURL.hpp"

#include "core/Formatting/PlainText.hpp"

#include <cctype>
#include <curl/curl.h>
#include <memory>

namespace orvantis
{

namespace
{

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::string part(CURLU* handle, CURLUPart which)
{
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string result(value);
    curl_free(value);
    return result;
}

std::string percentDecoded(std::string_view text)
{
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    if (decoded == nullptr) {
        return std::string(text);
    }
    // Built from the reported length because a decoded %00 would end a C string early.
    std::string result(decoded, static_cast<std::size_t>(length));
    curl_free(decoded);
    return result;
}

}

std::optional<UpdateURL> UpdateURL::parse(std::string_view text)
{
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    const std::string copy(text);
    // libcurl reads up to the first NUL, so text holding one would be judged by its front part
    // only. The flag admits schemes libcurl cannot transfer; callers decide which to accept.
    if (copy.find('\0') != std::string::npos
        || curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    UpdateURL url;
    url.text_ = copy;
    url.scheme_ = plain_text::lowercasedAscii(part(handle.get(), CURLUPART_SCHEME));
    url.host_ = plain_text::lowercasedAscii(part(handle.get(), CURLUPART_HOST));
    url.path_ = part(handle.get(), CURLUPART_PATH);
    return url;
}

std::string UpdateURL::lastPathComponent() const
{
    const std::string_view component = plain_text::lastPathComponent(path_);
    // Decoding after the split keeps an encoded slash inside the segment: /a/b%2Fc gives b/c.
    return component == "/" ? std::string(component) : percentDecoded(component);
}

}
