#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace orvantis::test {

// What a careless or hostile hand can leave at a path the program reads.
enum class HostileFile { fifo, devZeroLink, folder, overCap };

inline constexpr std::array<HostileFile, 4> allHostileFiles { HostileFile::fifo, HostileFile::devZeroLink,
    HostileFile::folder, HostileFile::overCap };

std::string_view name(HostileFile kind);
// Puts it at path (parents made). An over-cap file is sparse, `capBytes` + 1 bytes long, so it costs no disk.
void placeHostileFile(HostileFile kind, const std::filesystem::path& path, std::size_t capBytes);

}
