/*
 * Gives media tests a temporary data folder with work, image, cover, log and input subfolders,
 * points the home environment variable at it and sends the logger's output there. Covers, cached
 * pictures, work files and the log of each test can then be checked in one place. ConfigManager
 * and Logger are singletons shared by every test, so SetUp and TearDown put the video-cover switch
 * and the log level back to known values. The helpers map short names to folders, count their
 * files and read the log text.
 */
#pragma once

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "tests/fixtures/ImageFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

// Converts a filesystem path into the UTF-16 form that the media functions take.
inline std::u16string U(const std::filesystem::path& path) {
    return FromFsPath(path);
}

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // create_directories also creates the faqdata parent, and a folder that already exists is
        // not an error.
        for (const char* name : {"faqdata/temp", "faqdata/images", "faqdata/covers", "logs", "in"}) {
            fs::create_directories(m_folder / name);
        }
        // The data folder of this test: the work, image and cover folders lie below it.
        ::setenv("PARLAVOX_HOME", m_folder.Path().c_str(), 1);
        // The switch lives in a shared singleton, so every test starts with it on, whatever an
        // earlier test left behind.
        ConfigManager::GetInstance().GetSystemSetting().videocover = true;
        Logger::GetInstance().SetLogsFolder(m_folder / "logs");
        Logger::GetInstance().SetLevel(1);
    }

    void TearDown() override {
        ::unsetenv("PARLAVOX_HOME");
        // Restores the switch so that a SetVideoCover(false) in one test does not carry over into
        // the next.
        ConfigManager::GetInstance().GetSystemSetting().videocover = true;
        Logger::GetInstance().SetLevel(0);
    }

    std::filesystem::path In(const std::string& name) const { return m_folder / "in" / name; }
    // "temp", "images" and "covers" are the data folder's work, image and cover folders.
    std::filesystem::path Folder(const std::string& name) const {
        // Any other name, such as "logs" or "in", maps directly below the test folder.
        return (name == "temp" || name == "images" || name == "covers") ? m_folder / "faqdata" / name : m_folder / name;
    }
    // These return the paths the application derives itself, so tests compare where production
    // code writes against the fixture's own layout.
    static std::u16string TempPath() { return GlobalData::GetInstance().systemConf.GetTempPath(); }
    static std::u16string ImagesPath() { return GlobalData::GetInstance().systemConf.GetImagesPath(); }
    static std::u16string CoversPath() { return GlobalData::GetInstance().systemConf.GetCoversPath(); }
    static void SetVideoCover(bool on) { ConfigManager::GetInstance().GetSystemSetting().videocover = on; }
    std::string Log() const {
        const auto bytes = fixtures::ReadBytes(m_folder / "logs" / "log.log");
        return std::string(bytes.begin(), bytes.end());
    }
    size_t FileCount(const std::string& folder) const {
        namespace fs = std::filesystem;
        // Counts only the direct entries of the folder, without recursion. The folder must exist,
        // or directory_iterator throws; SetUp creates each one.
        return static_cast<size_t>(std::distance(fs::directory_iterator(Folder(folder)), fs::directory_iterator()));
    }

    fixtures::TempFolder m_folder;
};
