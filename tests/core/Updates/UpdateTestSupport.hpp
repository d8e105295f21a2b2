/*
 * Supplies the updater tests with inputs and expected values that do not come from the updater
 * itself. Digests, keys and signatures are made by running openssl on files, the server is a
 * python3 process bound to the lifetime of its object, and zips are assembled in memory and
 * written in one go. A failed openssl run or server start throws std::runtime_error, so a broken
 * test environment shows up as such.
 */
#pragma once

// Peers and tools for the updater tests: a local feed server, a stored-zip writer for hostile
// archives, the openssl command line for digests and Ed25519 signatures.

#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawnp needs it to hand the current
// environment to the server.
extern char** environ;

namespace orvantis::test
{

// A file that cannot be opened gives an empty string, not an exception.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Missing parent folders are created and old contents replaced. The stream is a temporary, so the
// file is flushed and closed when the function returns.
inline void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// SHA-256 from the openssl command line, independent of the code under test.
inline std::string opensslSha256(const std::filesystem::path& file)
{
    // With -r the digest comes first on the line, followed by the file name, so the first 64
    // characters are the 32 bytes in hex.
    const auto result = runProgram({ "openssl", "dgst", "-sha256", "-r", file.string() });
    if (result.exitCode != 0 || result.output.size() < 64) {
        throw std::runtime_error("openssl dgst failed");
    }
    return result.output.substr(0, 64);
}

inline std::string base64OfFile(const std::filesystem::path& file)
{
    // The option -A keeps the output on one line without a newline, so it can go into a manifest
    // or a key setting as it is.
    auto result = runProgram({ "openssl", "base64", "-A", "-in", file.string() });
    if (result.exitCode != 0) {
        throw std::runtime_error("openssl base64 failed");
    }
    return result.output;
}

// An Ed25519 key pair made by the openssl command line in a folder.
class Ed25519TestKey
{
public:
    explicit Ed25519TestKey(const std::filesystem::path& folder)
        : folder_(folder)
    {
        std::filesystem::create_directories(folder);
        const auto key = (folder / "signing.pem").string();
        const auto der = (folder / "public.der").string();
        if (runProgram({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", key }).exitCode != 0
            || runProgram({ "openssl", "pkey", "-in", key, "-pubout", "-outform", "DER", "-out", der })
                    .exitCode
                != 0) {
            throw std::runtime_error("openssl could not make an Ed25519 key");
        }
        // The raw key is the last 32 bytes of the SubjectPublicKeyInfo.
        const auto spki = readFile(der);
        // For Ed25519 the DER form is 44 bytes, so the cut starts at offset 12, after the
        // algorithm header.
        writeFile(folder / "public.raw", spki.substr(spki.size() - 32));
        publicKeyBase64_ = base64OfFile(folder / "public.raw");
    }

    const std::string& publicKeyBase64() const { return publicKeyBase64_; }

    // Ed25519 signs the message itself and not a digest made beforehand, hence -rawin. The
    // signature file is overwritten by each call, but the result is returned as text, so earlier
    // signatures stay valid.
    std::string signBase64(const std::filesystem::path& file) const
    {
        const auto signature = folder_ / "signature.bin";
        if (runProgram(
                { "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", (folder_ / "signing.pem").string(),
                    "-in", file.string(), "-out", signature.string() })
                .exitCode
            != 0) {
            throw std::runtime_error("openssl could not sign");
        }
        return base64OfFile(signature);
    }

private:
    std::filesystem::path folder_;
    std::string publicKeyBase64_;
};

// The feed peer (tests/integration/peers/update_feed_server.py) on an ephemeral port of 127.0.0.1.
class FeedServer
{
public:
    // Pass both cert and key for https, or neither for http. The constructor returns only after
    // the server has reported its port, so url() can be used at once.
    explicit FeedServer(const std::filesystem::path& root,
        const std::optional<std::filesystem::path>& cert = {},
        const std::optional<std::filesystem::path>& key = {})
        : https_(cert.has_value())
    {
        int pipeEnds[2];
        // O_CLOEXEC keeps both pipe ends out of the child. The copy made on descriptor 1 by dup2
        // does not inherit the flag, so it survives as the server's standard output.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> arguments { "python3",
            std::string(ORVANTIS_SOURCE_DIR) + "/tests/integration/peers/update_feed_server.py",
            root.string() };
        if (cert && key) {
            arguments.push_back(cert->string());
            arguments.push_back(key->string());
        }
        std::vector<char*> argv;
        // argv holds pointers into these strings, so the loop needs references, and arguments must
        // stay unchanged until the spawn.
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        const int error = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        // The parent's write end is closed by now. If it stayed open, a server that died early
        // would never cause end of file, and the loop below would wait for its timeout.
        if (error != 0) {
            ::close(pipeEnds[0]);
            throw std::runtime_error("cannot start python3");
        }
        std::string line;
        pollfd waitFor { pipeEnds[0], POLLIN, 0 };
        char c = 0;
        // One byte is read at a time up to the newline. The loop also ends at end of file, on an
        // error, or when 10 seconds pass without a byte; the limit applies to each byte, not to
        // the whole line.
        while (line.find('\n') == std::string::npos && ::poll(&waitFor, 1, 10000) > 0
            && ::read(pipeEnds[0], &c, 1) == 1) {
            line.push_back(c);
        }
        ::close(pipeEnds[0]);
        if (!line.starts_with("PORT ")) {
            // A constructor that throws gets no destructor call, so the child has to be stopped
            // here by hand.
            stop();
            throw std::runtime_error("the feed server did not start");
        }
        // For "PORT 8080" and a newline, the text from offset 5 is "8080" with the newline, at
        // which stoi stops.
        port_ = std::stoi(line.substr(5));
    }
    ~FeedServer() { stop(); }
    // A copy would hold the same process id, and both objects would try to stop it.
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    std::string url(const std::string& path) const
    {
        return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }

private:
    void stop()
    {
        // The guard keeps a second call harmless and avoids kill with 0, which would signal the
        // test's own process group. Waiting after the signal reaps the child.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

    bool https_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// A zip of stored entries written byte by byte, so hostile names, modes and sizes can be made.
class ZipWriter
{
public:
    struct Entry {
        std::string name;
        std::string data;
        std::uint32_t mode = 0100644; // full Unix mode, file type included
        // Left empty, the real data size is written. A value replaces only the uncompressed size
        // in both headers; the stored size stays true.
        std::optional<std::uint32_t> declaredSize;
    };

    void add(Entry entry) { entries_.push_back(std::move(entry)); }
    void file(const std::string& name, const std::string& data, std::uint32_t mode = 0100644)
    {
        add({ name, data, mode, {} });
    }
    void folder(const std::string& name) { add({ name, "", 040755, {} }); }
    // Zip has no separate field for a link target: it is the entry's data, and type 0120000 in the
    // mode makes it a link.
    void symlink(const std::string& name, const std::string& target) { add({ name, target, 0120777, {} }); }

    void write(const std::filesystem::path& path) const
    {
        std::string out;
        std::string central;
        for (const auto& entry : entries_) {
            // Taken before the local header is appended, since the central directory must point to
            // the header's first byte.
            const auto offset = static_cast<std::uint32_t>(out.size());
            const std::uint32_t crc = crc32(entry.data);
            const auto size = static_cast<std::uint32_t>(entry.data.size());
            const std::uint32_t declared = entry.declaredSize.value_or(size);
            put32(out, 0x04034b50);
            // Next come the version, the flags, method 0 for stored data, and the time and date as
            // one zero field of 32 bits.
            put16(out, 20);
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, crc);
            put32(out, size);
            put32(out, declared);
            put16(out, static_cast<std::uint16_t>(entry.name.size()));
            put16(out, 0);
            out += entry.name;
            out += entry.data;
            put32(central, 0x02014b50);
            put16(central, 0x0314); // made by Unix, so the mode in the external attributes counts
            put16(central, 20);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, crc);
            put32(central, size);
            put32(central, declared);
            put16(central, static_cast<std::uint16_t>(entry.name.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            // The Unix mode belongs in the upper half of the external attributes: 0100644 is
            // 0x81A4 and becomes 0x81A40000.
            put32(central, entry.mode << 16);
            put32(central, offset);
            central += entry.name;
        }
        // Must be read before the directory is appended, as the end record gives the position
        // where it starts.
        const auto centralOffset = static_cast<std::uint32_t>(out.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        // Entries on this disk and entries in total, equal in a single-part archive. Both are
        // 16-bit fields, so at most 65535 entries can be counted.
        put16(out, static_cast<std::uint16_t>(entries_.size()));
        put16(out, static_cast<std::uint16_t>(entries_.size()));
        put32(out, static_cast<std::uint32_t>(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        writeFile(path, out);
    }

private:
    // Zip numbers are little-endian: 0x0314 becomes the bytes 14 03, which puts the version first
    // and the Unix marker second.
    static void put16(std::string& out, std::uint16_t value)
    {
        out.push_back(static_cast<char>(value & 0xff));
        out.push_back(static_cast<char>(value >> 8));
    }
    static void put32(std::string& out, std::uint32_t value)
    {
        put16(out, static_cast<std::uint16_t>(value & 0xffff));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }
    static std::uint32_t crc32(const std::string& data)
    {
        std::uint32_t crc = 0xffffffff;
        // The unsigned type matters: a negative char would be sign-extended and flip the upper
        // bits of the sum.
        for (unsigned char byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) {
                // The subtraction gives all ones when the lowest bit is set and zero otherwise, so
                // the polynomial is applied only for a set bit, without a branch.
                crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
            }
        }
        return ~crc;
    }

    std::vector<Entry> entries_;
};

// Points XDG_CACHE_HOME, and so the updater's private work root, at a fresh folder while it lives.
class ScopedCacheFolder
{
public:
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path updatesRoot() const { return folder_.path() / "Orvantis" / "Updates"; }

private:
    // Must be declared before variable_, which reads its path. Destruction runs in reverse, so the
    // variable object goes first and the folder last.
    TemporaryFolder folder_;
    ScopedEnvironmentVariable variable_ { "XDG_CACHE_HOME", folder_.path() };
};

// Waits until the predicate holds or the time is up.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The predicate runs before the clock is looked at, so it is tried at least once even with a
    // limit of zero. The wait can exceed the limit by a pause of 50 ms plus the predicate's own
    // running time.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}
