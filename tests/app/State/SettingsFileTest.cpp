/*
 * Checks what opening the user's settings does with a file Qt cannot use: it ends up under a
 * sibling name with ".bad-" in it, and the settings stay writable. One test puts things other than
 * a usable regular file at the path, the other a text with broken syntax. Both begin with
 * freshSettingsFile, which points Qt's config folder at a private one and empties it, so no case
 * sees what another left.
 */
#include "app/State/SettingsFile.hpp"

#include "app/State/StoreSettings.hpp"
#include "tests/support/HostileFiles.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <fstream>

namespace orvantis {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds siblings named like "Orvantis.conf.bad-" plus some ending. The parent folder must exist,
// because directory_iterator throws otherwise.
std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& file)
{
    std::vector<std::filesystem::path> found;
    for (const auto& item : std::filesystem::directory_iterator(file.parent_path())) {
        if (item.path().filename().string().starts_with(file.filename().string() + ".bad-")) {
            found.push_back(item.path());
        }
    }
    return found;
}

// Qt settles the user's config folder once per process: every case uses one private folder, emptied first.
std::filesystem::path freshSettingsFile()
{
    // Both statics live until the process ends. The variable is built from the folder's path and
    // so comes second, which also means it is restored before the folder is deleted.
    static const test::TemporaryFolder folder;
    static const test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", folder.path().string());
    // The contents are removed and not the folder, because its path must stay valid for the cases
    // that follow.
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
        std::filesystem::remove_all(item.path());
    }
    return folder.path() / "Orvantis" / "Orvantis.conf";
}

QCoreApplication& application()
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does; as
    // statics they do.
    static int argc = 1;
    static char name[] = "SettingsFileTest";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(SettingsFile, WhatIsNotARegularFileWithinTheCapIsSetAsideBeforeQtOpensIt)
{
    application();
    for (const auto kind : test::allHostileFiles) {
        SCOPED_TRACE(std::string(test::name(kind)));
        const auto file = freshSettingsFile();
        test::placeHostileFile(kind, file, settings_file::sizeCap);
        // The one-second limit catches an open that hangs on the file or reads through too much of
        // it.
        const auto started = std::chrono::steady_clock::now();
        auto settings = settings_file::openUserSettings();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        ASSERT_EQ(asideFiles(file).size(), 1u);
        EXPECT_EQ(settings->fileName().toStdString(), file.string());
        // The path must be free again for a new file, so a setting is written and a regular file
        // must be there afterwards.
        writeTextSetting(*settings, settings_key::appLanguage, "pl");
        EXPECT_EQ(settings->status(), QSettings::NoError);
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
    }
}

TEST(SettingsFile, AFileQtCannotParseIsCopiedAsideBeforeTheFirstWrite)
{
    application();
    const auto file = freshSettingsFile();
    // The missing bracket after "[General" is what Qt reports as a format error.
    const std::string unparsable = "[General\nOrvantis.appLanguage=pl\nOrvantis.remoteHosts=[{\"id\":1}]\n";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << unparsable;

    {
        auto settings = settings_file::openUserSettings();
        // Opening leaves the broken file in place, so Qt still reports the error here; the copy is
        // what saves its text from the write below.
        ASSERT_EQ(settings->status(), QSettings::FormatError);
        writeFlagSetting(*settings, settings_key::hudClickThrough, true);
    }
    const auto aside = asideFiles(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(bytesOf(aside[0]), unparsable);
    EXPECT_NE(bytesOf(file), unparsable) << "Qt rewrote the file with what it understood";

    // A file Qt reads well is left alone.
    const auto clean = freshSettingsFile();
    // The temporary settings object is destroyed at the end of the statement and writes its change
    // to disk, so the next open reads a file Qt itself produced.
    settings_file::openUserSettings()->setValue("Orvantis.hudClickThrough", true);
    EXPECT_EQ(settings_file::openUserSettings()->status(), QSettings::NoError);
    EXPECT_TRUE(asideFiles(clean).empty());
}

}
}
