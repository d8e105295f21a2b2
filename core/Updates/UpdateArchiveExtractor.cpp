/*
 * Unpacks a zip file onto disk through libarchive and gives up with an UpdateException at the
 * first entry it does not accept. Control runs in three stages: the raw central directory is
 * scanned for entry types, then each entry is read, judged by name, type, mode and size and
 * streamed to a disk writer, and last the links in the finished tree are resolved on disk. Names
 * are handled as lists of components, so link checks, duplicate detection and output paths share
 * one spelling. The last stage needs the writer closed, so the order matters.
 */
#include "core/Updates/UpdateArchiveExtractor.hpp"

#include "core/Updates/UpdateError.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace orvantis
{

namespace
{

// Freeing also closes the handle, so a refusal thrown halfway through an entry releases the
// archive while the stack unwinds.
struct ReaderDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriterDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};

// Callers rely on this not returning: the code after a failed check assumes the check held, as
// checkedName does when it calls front() on a name it found not to be empty.
[[noreturn]] void refuse(std::string reason)
{
    throw UpdateException(UpdateError::extractionFailed(std::move(reason)));
}

// libarchive returns a null string when it has recorded no error; the fallback keeps the message
// from being built on a null pointer.
std::string libraryError(archive* handle, std::string_view fallback)
{
    const char* text = archive_error_string(handle);
    return text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback);
}

// Empty and "." parts vanish, so "./a//b/" gives {a, b}, while ".." is kept for the caller to
// judge.
std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        // With no slash left the view must be emptied: npos + 1 wraps to 0, so the plain substr
        // would yield the same part forever.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return parts;
}

// The entry's name as folder components, refused when absolute or climbing out.
std::vector<std::string> checkedName(const std::string& name)
{
    if (name.empty()) {
        refuse("an entry has an empty name");
    }
    if (name.find('\0') != std::string::npos) {
        refuse("an entry name holds a NUL character");
    }
    if (name.front() == '/') {
        refuse(fmt::format("entry '{}' has an absolute name", name));
    }
    auto parts = components(name);
    // A ".." is refused wherever it stands, even in "a/../b", which would end inside the
    // destination.
    for (const auto& part : parts) {
        if (part == "..") {
            refuse(fmt::format("entry '{}' has a '..' component", name));
        }
    }
    // A name such as "./" passes the checks above yet leaves no component. Refusing it guarantees
    // a non-empty list, which checkLinkTarget needs for its first pop_back.
    if (parts.empty()) {
        refuse(fmt::format("entry '{}' names no file", name));
    }
    return parts;
}

// A relative link target, resolved by name from the link's folder, must stay inside the destination.
// Chains through other links are judged again on the unpacked tree (the bundle check).
void checkLinkTarget(const std::string& name, std::vector<std::string> location, const char* target)
{
    if (target == nullptr || *target == '\0') {
        refuse(fmt::format("symbolic link '{}' has no target", name));
    }
    const std::string_view text(target);
    if (text.front() == '/') {
        refuse(fmt::format("symbolic link '{}' points to the absolute path {}", name, text));
    }
    // The link's own name goes first, as a target is relative to the folder holding the link. For
    // "a/b/link" the walk starts at {a, b}: "../../c" pops both and ends at {c}, while
    // "../../../c" meets an empty list at its third ".." and is refused.
    location.pop_back();
    for (const auto& part : components(text)) {
        if (part != "..") {
            location.push_back(part);
        } else if (location.empty()) {
            refuse(fmt::format("symbolic link '{}' points outside the archive: {}", name, text));
        } else {
            location.pop_back();
        }
    }
}

// The result has no leading slash; with one, base / joined(parts) would discard the base and name
// a path from the root.
std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : "/") + part;
    }
    return text;
}

// Reads a little-endian number from its highest byte down: the bytes 22 01 (hex) give 0x0122, or
// 290. The caller must have checked that at + width lies within the string. The cast to unsigned
// char stops bytes above 0x7F from being sign-extended over the higher bits.
std::uint32_t little(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The reader turns some special types (a FIFO) into regular files silently; the central directory
// still holds the mode the archive claims, and a claim of a special file refuses the whole archive.
void checkCentralDirectoryTypes(const std::filesystem::path& archivePath)
{
    std::ifstream in(archivePath, std::ios::binary);
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the file could not be opened; clamping to 0 keeps the cast from turning
    // that into a huge size.
    const auto size = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
    // The end record is 22 bytes plus a comment of at most 65535, so when present it starts within
    // the last 65557 bytes.
    const std::size_t tail = std::min<std::size_t>(size, 65557);
    std::string end(tail, '\0');
    in.seekg(static_cast<std::streamoff>(size - tail));
    in.read(end.data(), static_cast<std::streamsize>(tail));
    const auto record = end.rfind(std::string("PK\x05\x06", 4));
    if (!in || record == std::string::npos || record + 22 > end.size()) {
        return; // the reader reports what is wrong with the archive itself
    }
    const std::size_t entries = little(end, record + 10, 2);
    const std::size_t length = little(end, record + 12, 4);
    const std::size_t offset = little(end, record + 16, 4);
    // 0xFFFFFFFF is the zip64 mark for a value stored elsewhere. The other bounds keep the read
    // within the file and the buffer at 64 MiB or less, since the length comes from the archive
    // itself.
    if (offset == 0xFFFFFFFF || length == 0xFFFFFFFF || offset + length > size
        || length > (std::size_t(64) << 20)) {
        return;
    }
    std::string directory(length, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(directory.data(), static_cast<std::streamsize>(length));
    std::size_t at = 0;
    // 46 bytes is the fixed part of a directory header, so the reads up to at + 42 stay in range
    // before the variable fields are measured.
    for (std::size_t i = 0; in && i < entries && at + 46 <= directory.size(); ++i) {
        if (little(directory, at, 4) != 0x02014b50) {
            return;
        }
        const auto madeOn = static_cast<unsigned char>(directory[at + 5]);
        const std::size_t nameLength = little(directory, at + 28, 2);
        const std::size_t next
            = at + 46 + nameLength + little(directory, at + 30, 2) + little(directory, at + 32, 2);
        // Unix archivers keep st_mode in the upper half of the external attributes: 0x81A40000
        // shifts to 0100644, which masks to S_IFREG. A FIFO's 0010644 masks to S_IFIFO and is
        // refused below.
        const std::uint32_t type = (little(directory, at + 38, 4) >> 16) & S_IFMT;
        if (next > directory.size()) {
            return;
        }
        // The mode is meaningful only when the host byte is 3, Unix; a type of 0 means that the
        // archiver recorded none.
        if (madeOn == 3 && type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK) {
            refuse(fmt::format("entry '{}' is not a regular file, folder or symbolic link",
                directory.substr(at + 46, nameLength)));
        }
        at = next;
    }
}

// Links may chain through other links; the kernel's resolution of the unpacked tree is the judge.
void checkLinksStayInside(const std::filesystem::path& base)
{
    std::error_code error;
    // The iterator does not descend through links to folders, so the walk stays in the tree and
    // meets each link as an entry of its own.
    for (std::filesystem::recursive_directory_iterator it(base, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_symlink()) {
            continue;
        }
        std::error_code resolveError;
        const auto target = std::filesystem::weakly_canonical(it->path(), resolveError);
        // Comparing whole components keeps "/tmp/out2" from counting as inside "/tmp/out", as a
        // text prefix would. It works only while the base is canonical, as the resolved target is.
        const auto [baseEnd, targetAt]
            = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
        if (resolveError || baseEnd != base.end()) {
            refuse(fmt::format("symbolic link '{}' leads outside the archive",
                it->path().lexically_relative(base).string()));
        }
    }
    // A failed step also ends the loop, so without this test a partly listed tree would pass as
    // fully checked.
    if (error) {
        refuse("the unpacked archive cannot be listed: " + error.message());
    }
}

}

void extractUpdateArchive(const std::filesystem::path& archivePath, const std::filesystem::path& destination,
    const UpdateArchiveLimits& limits)
{
    // The disk writer checks every component for links, so the base itself must hold none.
    const auto base = std::filesystem::canonical(destination);
    checkCentralDirectoryTypes(archivePath);
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    if (!reader || !writer) {
        refuse("cannot set up the archive reader");
    }
    archive_read_support_format_zip(reader.get());
    // The paths set below are absolute, so the flag that forbids absolute paths would refuse every
    // entry. Owner and permission flags are left out too, so files belong to the running user and
    // the umask still applies.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_TIME);
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 65536) != ARCHIVE_OK) {
        refuse(libraryError(reader.get(), "cannot open the archive"));
    }
    std::set<std::string> seen;
    std::int64_t total = 0;
    std::int64_t count = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int header = archive_read_next_header(reader.get(), &entry);
        if (header == ARCHIVE_EOF) {
            break;
        }
        // Warnings count as failures here, not only fatal errors.
        if (header != ARCHIVE_OK) {
            refuse(libraryError(reader.get(), "unreadable archive entry"));
        }
        if (++count > limits.maximumEntries) {
            refuse(fmt::format("the archive has more than {} entries", limits.maximumEntries));
        }
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName == nullptr ? std::string() : std::string(rawName);
        const auto parts = checkedName(name);
        // The cleaned spelling is compared, so "a/b" and "./a//b" collide, and a later entry
        // cannot replace an earlier one.
        if (!seen.insert(joined(parts)).second) {
            refuse(fmt::format("entry '{}' appears twice", name));
        }
        const auto type = archive_entry_filetype(entry);
        const auto mode = archive_entry_mode(entry);
        if (archive_entry_hardlink(entry) != nullptr) {
            refuse(fmt::format("entry '{}' is a hard link", name));
        }
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
            refuse(fmt::format("entry '{}' is not a regular file, folder or symbolic link", name));
        }
        if ((mode & (S_ISUID | S_ISGID)) != 0) {
            refuse(fmt::format("entry '{}' is setuid or setgid", name));
        }
        // A streamed zip entry may not declare its size up front, so this is only an early exit;
        // the data loop counts the real bytes.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maximumEntryBytes) {
            refuse(fmt::format("entry '{}' declares {} bytes, more than the {} allowed", name,
                archive_entry_size(entry), limits.maximumEntryBytes));
        }
        if (type == AE_IFLNK) {
            checkLinkTarget(name, parts, archive_entry_symlink(entry));
        }
        archive_entry_set_pathname(entry, (base / joined(parts)).c_str());
        // The mask turns 0777 into 0755 and 0666 into 0644. Folders also get full owner rights, so
        // 0000 becomes 0700, because the link check must be able to list them afterwards.
        archive_entry_set_perm(entry, type == AE_IFDIR ? ((mode & 0755) | 0700) : (mode & 0755));
        archive_entry_xattr_clear(entry);
        archive_entry_acl_clear(entry);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            refuse(fmt::format("entry '{}': {}", name, libraryError(writer.get(), "cannot be written")));
        }
        std::int64_t written = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF) {
                break;
            }
            if (read != ARCHIVE_OK) {
                refuse(fmt::format("entry '{}': {}", name, libraryError(reader.get(), "unreadable data")));
            }
            // Both sums grow before the block is written, so the block that crosses a limit never
            // reaches the disk. The total runs across entries and catches many files that are each
            // within their own limit.
            written += static_cast<std::int64_t>(size);
            total += static_cast<std::int64_t>(size);
            if (written > limits.maximumEntryBytes) {
                refuse(fmt::format(
                    "entry '{}' holds more than the {} bytes allowed", name, limits.maximumEntryBytes));
            }
            if (total > limits.maximumTotalBytes) {
                refuse(fmt::format("the archive unpacks to more than {} bytes", limits.maximumTotalBytes));
            }
            // The offset is passed on because blocks of a sparse file may leave gaps between them.
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                refuse(fmt::format("entry '{}': {}", name, libraryError(writer.get(), "cannot be written")));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            refuse(fmt::format("entry '{}': {}", name, libraryError(writer.get(), "cannot be finished")));
        }
    }
    // Closing applies the folder modes and times that libarchive defers, and reports errors that
    // the deleter would drop.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        refuse(libraryError(writer.get(), "cannot finish unpacking"));
    }
    checkLinksStayInside(base);
}

}
