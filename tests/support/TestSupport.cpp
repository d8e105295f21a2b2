/*
 * Supplies tests with fixture paths, throwaway folders, temporary environment variables and a
 * Polish process locale. Folders and variables are undone by destructors, while a locale switch
 * lasts until restoreCLocale runs. The environment and the locale belong to the whole process, so
 * every thread of a test sees these changes. The Polish locale is built on first use and later
 * calls find it on disk.
 */
#include "tests/support/TestSupport.hpp"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis::test {

std::filesystem::path fixturePath(const std::string& relative)
{
    return std::filesystem::path(ORVANTIS_FIXTURES_DIR) / relative;
}

TemporaryFolder::TemporaryFolder()
    : TemporaryFolder(std::filesystem::temp_directory_path())
{
}

TemporaryFolder::TemporaryFolder(const std::filesystem::path& base)
{
    // mkdtemp overwrites the six X characters in place, so the pattern needs a writable buffer,
    // and afterwards it holds the real folder name.
    std::string pattern = (base / "orvantis-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(const std::string& relative, const std::string& contents) const
{
    auto target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << contents;
    return target;
}

namespace {

bool generatePolishLocale(const std::filesystem::path& folder)
{
    // The staged folder is renamed as a whole, so finding this file means a finished locale can be
    // reused.
    const auto finished = folder / "pl_PL.UTF-8" / "LC_NUMERIC";
    if (std::filesystem::exists(finished)) {
        return true;
    }
    std::filesystem::create_directories(folder);
    // Tests run in parallel: each generates into its own folder and renames it into place.
    std::string staging = (folder / "staging-XXXXXX").string();
    if (mkdtemp(staging.data()) == nullptr) {
        return false;
    }
    const std::string target = staging + "/pl_PL.UTF-8";
    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        execlp("localedef", "localedef", "-i", "pl_PL", "-f", "UTF-8", target.c_str(), nullptr);
        // _exit skips the exit handlers and stdio buffers copied from the parent by fork.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // localedef exits 1 for warnings while still writing a usable locale.
    std::error_code ignored;
    // If another process got there first, the rename fails on its non-empty folder; the check
    // below then accepts that copy.
    std::filesystem::rename(target, folder / "pl_PL.UTF-8", ignored);
    std::filesystem::remove_all(staging, ignored);
    return std::filesystem::exists(finished);
}

}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const std::string& value)
    : name_(name)
{
    // The old value is copied before setenv can invalidate the pointer. An empty optional means
    // unset, which differs from set to an empty string.
    if (const char* previous = std::getenv(name)) {
        previous_ = previous;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

bool switchToPolishLocale()
{
    const std::filesystem::path folder = ORVANTIS_TEST_LOCALE_DIR;
    if (!generatePolishLocale(folder)) {
        return false;
    }
    // LOCPATH must be in place before setlocale, which searches it for the locale.
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "pl_PL.UTF-8") != nullptr;
}

void restoreCLocale()
{
    std::setlocale(LC_ALL, "C");
}

}
