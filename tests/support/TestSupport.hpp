#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvantis::test {

// Folder of the recorded trees and outputs under tests/fixtures/.
std::filesystem::path fixturePath(const std::string& relative);

// A fresh folder under the system's temporary folder, removed when the object goes away.
class TemporaryFolder {
public:
    TemporaryFolder();
    // A fresh folder below base (to pick its file system).
    explicit TemporaryFolder(const std::filesystem::path& base);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the folder, creating parent folders.
    std::filesystem::path write(const std::string& relative, const std::string& contents) const;

private:
    std::filesystem::path path_;
};

// Sets an environment variable while it lives, then puts back what was there (or unsets it).
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Makes the process locale a real Polish one (generated with localedef into the build folder,
// since CI images carry only C and C.UTF-8). Returns false when it cannot be set: callers fail.
bool switchToPolishLocale();
// Puts the process locale back to "C".
void restoreCLocale();

}
