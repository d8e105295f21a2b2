#pragma once

#include "core/Updates/UpdateURL.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis::UpdateVerifier
{

// https with a host; http only to 127.0.0.1 or localhost and only when allowed; nothing else.
bool isAllowedDownloadURL(const UpdateURL& url, bool allowLocalhostHTTP);

// SHA-256 of the file as 64 lower-case hex digits; throws std::system_error when it cannot be read.
std::string sha256Hex(const std::filesystem::path& file);

// Expected text trimmed and lower-cased; not 64 characters long is false without reading the file.
bool verifySHA256(const std::filesystem::path& file, std::string_view expectedHex);

// Signature and key are strict standard Base64; undecodable gives false. A key that is not 32 raw
// bytes throws std::invalid_argument, an unreadable file std::system_error.
bool verifyEd25519(
    const std::filesystem::path& file, std::string_view signatureBase64, std::string_view publicKeyBase64);

// Standard alphabet with padding, length a multiple of 4, nothing else allowed.
std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text);

}
