/*
 * Checks a download's address, its SHA-256 digest and its Ed25519 signature, each independently of
 * the others. The digest is computed by streaming the file through a fixed buffer, while the
 * signature check maps the whole file because it hands the message over in one piece. A mismatch
 * or undecodable text gives false; an unreadable file or an unavailable algorithm throws, so
 * callers must handle both. Descriptors, mappings and OpenSSL objects sit in owners that release
 * them on either way out.
 */
#include "core/Updates/UpdateVerifier.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvantis::UpdateVerifier
{

namespace
{

constexpr std::size_t digestReadSize = 262144;

// Owns one open descriptor. A failed open throws from the constructor, so the destructor only ever
// closes a valid one; copying is off because two owners would close it twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
        }
    }
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// The whole file, mapped read-only; an empty file maps to an empty view.
class MappedFile
{
public:
    explicit MappedFile(const std::filesystem::path& file)
        : descriptor_(file)
    {
        struct stat status {
        };
        if (::fstat(descriptor_.get(), &status) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
        }
        if (!S_ISREG(status.st_mode)) {
            throw std::system_error(
                EINVAL, std::generic_category(), file.string() + " is not a regular file");
        }
        size_ = static_cast<std::size_t>(status.st_size);
        // mmap refuses a length of zero, so an empty file keeps a null data_.
        if (size_ > 0) {
            data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, descriptor_.get(), 0);
            if (data_ == MAP_FAILED) {
                data_ = nullptr;
                throw std::system_error(errno, std::generic_category(), "cannot map " + file.string());
            }
        }
    }
    ~MappedFile()
    {
        if (data_ != nullptr) {
            ::munmap(data_, size_);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
    std::size_t size() const { return size_; }

private:
    FileDescriptor descriptor_;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    // '=' lands here too, so padding anywhere but at the end is rejected by the decoder.
    return -1;
}

// The comparison is exact because UpdateURL has lower-cased the host. A port is not part of the
// host, and a longer name that merely begins with localhost does not match.
bool isHostThisMachine(const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost";
}

}

bool isAllowedDownloadURL(const UpdateURL& url, bool allowLocalhostHTTP)
{
    if (url.scheme() == "https") {
        return !url.host().empty();
    }
    if (url.scheme() == "http") {
        return allowLocalhostHTTP && isHostThisMachine(url.host());
    }
    return false;
}

std::string sha256Hex(const std::filesystem::path& file)
{
    FileDescriptor descriptor(file);
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    std::vector<unsigned char> buffer(digestReadSize);
    for (;;) {
        // read may return less than the buffer holds, so each round hashes only the bytes
        // received; zero means the end of the file, and an interrupted call is repeated.
        const auto got = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
        }
        if (got == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0f]);
    }
    return text;
}

bool verifySHA256(const std::filesystem::path& file, std::string_view expectedHex)
{
    std::string expected(plain_text::trimmed(expectedHex));
    // A digest is 32 bytes, two digits each. Other characters in a text of 64 need no check, as
    // they cannot equal the computed digest.
    if (expected.size() != 64) {
        return false;
    }
    for (char& c : expected) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return expected == sha256Hex(file);
}

std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (text.ends_with("==")) {
        padding = 2;
    } else if (text.ends_with('=')) {
        padding = 1;
    }
    std::vector<std::uint8_t> bytes;
    std::uint32_t accumulator = 0;
    int bits = 0;
    // Each character adds six bits, and a byte leaves once eight are present. "QQ==" brings 16 and
    // 16: the accumulator is 1040 with 12 bits, 1040 >> 4 is 65, and one byte comes out. Older
    // bits shifted off the top have already been written.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = base64Value(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xff));
        }
    }
    return bytes;
}

bool verifyEd25519(
    const std::filesystem::path& file, std::string_view signatureBase64, std::string_view publicKeyBase64)
{
    // Undecodable text in either one returns false before the key length is looked at, so a bad
    // signature with a short key does not throw.
    const auto signature = decodeBase64Strict(plain_text::trimmed(signatureBase64));
    const auto key = decodeBase64Strict(plain_text::trimmed(publicKeyBase64));
    if (!signature || !key) {
        return false;
    }
    if (key->size() != 32) {
        throw std::invalid_argument("an Ed25519 public key is 32 bytes");
    }
    std::unique_ptr<EVP_PKEY, KeyDeleter> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()));
    if (!publicKey) {
        throw std::invalid_argument("unusable Ed25519 public key");
    }
    const MappedFile message(file);
    DigestContext context(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
        throw std::runtime_error("Ed25519 is not available");
    }
    static const unsigned char empty = 0;
    // A negative result means an error and would convert to true, hence the comparison with 1. An
    // empty message passes a valid address with length zero.
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
               message.size() == 0 ? &empty : message.data(), message.size())
        == 1;
}

}
