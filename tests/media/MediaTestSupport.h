#pragma once

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "media/MediaEnvironment.h"
#include "tests/fixtures/ImageFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

// Folders of a test's own and the "videocover" option, in place of the settings and path layers.
class TestMediaEnvironment : public MediaEnvironment {
public:
    std::u16string temp;
    std::u16string images;
    std::u16string covers;
    std::atomic<bool> videoCover{true};

    std::u16string GetTempPath() const override { return temp; }
    std::u16string GetImagesPath() const override { return images; }
    std::u16string GetCoversPath() const override { return covers; }
    bool IsVideoCoverOn() const override { return videoCover; }
};

inline std::u16string U(const std::filesystem::path& path) {
    return FromFsPath(path);
}

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const char* name : {"temp", "images", "covers", "logs", "in"}) {
            fs::create_directories(m_folder / name);
        }
        m_env = std::make_shared<TestMediaEnvironment>();
        m_env->temp = U(m_folder / "temp") + u"/";
        m_env->images = U(m_folder / "images") + u"/";
        m_env->covers = U(m_folder / "covers") + u"/";
        SetMediaEnvironment(m_env);
        Logger::GetInstance().SetLogsFolder(m_folder / "logs");
        Logger::GetInstance().SetLevel(1);
    }

    void TearDown() override {
        SetMediaEnvironment(nullptr);
        Logger::GetInstance().SetLevel(0);
    }

    std::filesystem::path In(const std::string& name) const { return m_folder / "in" / name; }
    std::filesystem::path Folder(const std::string& name) const { return m_folder / name; }
    std::string Log() const {
        const auto bytes = fixtures::ReadBytes(m_folder / "logs" / "log.log");
        return std::string(bytes.begin(), bytes.end());
    }
    size_t FileCount(const std::string& folder) const {
        namespace fs = std::filesystem;
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder / folder), fs::directory_iterator()));
    }

    fixtures::TempFolder m_folder;
    std::shared_ptr<TestMediaEnvironment> m_env;
};
