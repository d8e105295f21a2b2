#pragma once

#include <cstdint>
#include <filesystem>

namespace orvantis
{

struct UpdateArchiveLimits {
    std::int64_t maximumEntryBytes = std::int64_t(512) << 20;
    std::int64_t maximumTotalBytes = std::int64_t(2) << 30;
    std::int64_t maximumEntries = 20000;
};

// Unpacks a zip archive into an existing folder. Only regular files, folders and relative symbolic
// links that stay inside the folder are written; absolute names, ".." components, special files,
// hard links, setuid/setgid modes and oversized entries are refused. Owners, xattrs and ACLs are never
// restored and no mode gets group or world write. Throws UpdateException(extractionFailed) with the
// reason; what was written before the refusal stays.
void extractUpdateArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
    const UpdateArchiveLimits& limits = {});

}
