// The archive is hashed in 256 KiB reads and verified through a mapping, so neither grows the
// process with the archive's size: the counters report the resident-set growth next to the speed.
#include "core/Updates/UpdateVerifier.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <openssl/evp.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

// 256 shifted left by 20 is 268,435,456 bytes, a whole number of the 1 MiB blocks written below.
constexpr std::size_t archiveBytes = std::size_t(256) << 20;

// On Linux ru_maxrss is in KiB and is a high-water mark: it never falls when memory is released,
// so just a new peak shows as growth.
long peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The file is made on the first call and shared by both benchmarks, since a static local is
// initialised once.
const std::filesystem::path& archive()
{
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvantis-bench-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) {
            // Multiplying by a large odd constant and keeping bits 24 to 31 gives varied bytes
            // that are the same on every run: i = 1 gives 0x9E, i = 2 gives 0x3C.
            block[i] = static_cast<char>(i * 2654435761u >> 24);
        }
        for (std::size_t done = 0; done < archiveBytes; done += block.size()) {
            // A short write aborts too, so the file has its full length, which the throughput
            // figures assume. A failed mkstemp also ends here, because writing to descriptor -1
            // fails.
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                std::abort();
            }
        }
        close(fd);
        std::atexit([] { std::filesystem::remove(archive()); });
        return std::filesystem::path(pattern);
    }();
    return path;
}

std::string base64(const unsigned char* data, std::size_t length)
{
    // Base64 turns each started group of 3 bytes into 4 characters: 64 bytes need 88 and 32 need
    // 44. The extra byte holds the terminating NUL that EVP_EncodeBlock writes, and the resize
    // below drops it.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    const int written
        = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(length));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

void BM_Sha256OfArchive(benchmark::State& state)
{
    const auto& file = archive();
    // Read after archive() has run, so the block used to make the file is already part of the peak
    // and not taken for the hash's own growth.
    const long before = peakResidentKiB();
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvantis::UpdateVerifier::sha256Hex(file));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archiveBytes));
    state.counters["peakRSSGrowthKiB"] = static_cast<double>(peakResidentKiB() - before);
}
BENCHMARK(BM_Sha256OfArchive)->Unit(benchmark::kMillisecond);

// Signs the archive with a fresh key outside the timed loop, then times verification alone.
// Signing holds the whole file in memory, which lifts the process peak by itself, so no growth
// counter is reported here.
void BM_Ed25519OfArchive(benchmark::State& state)
{
    const auto& file = archive();
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    std::ifstream in(file, std::ios::binary);
    std::string message(archiveBytes, '\0');
    in.read(message.data(), static_cast<std::streamsize>(message.size()));
    unsigned char signature[64];
    std::size_t signatureLength = sizeof signature;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The digest is null because Ed25519 hashes internally, and it signs the message in a single
    // call, which is why all of it is loaded.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, signature, &signatureLength,
        reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    message = {};
    unsigned char raw[32];
    std::size_t rawLength = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &rawLength);
    EVP_PKEY_free(key);
    const auto signatureText = base64(signature, signatureLength);
    const auto keyText = base64(raw, rawLength);

    for (auto _ : state) {
        if (!orvantis::UpdateVerifier::verifyEd25519(file, signatureText, keyText)) {
            state.SkipWithError("signature did not verify");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archiveBytes));
}
BENCHMARK(BM_Ed25519OfArchive)->Unit(benchmark::kMillisecond);

}
