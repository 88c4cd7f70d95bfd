#pragma once

// The document dialogs over an account database whose document cache names cloud documents of the
// stand-in, with the packed skin and the UI thread of the test.

#include "SyncTestSupport.h"

#include "data/DatabaseManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "platform/dui/PaintManagerUI.h"
#include "service/EntityRecords.h"

#include <dirent.h>

#include <fstream>

namespace doctest {

using namespace synctest;

// Threads of this process now.
inline int ThreadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.';
        }
        ::closedir(dir);
    }
    return count;
}

// Moves the virtual clock on from a thread of its own while the UI thread blocks (a window that
// waits for its workers, whose short pauses follow that clock).
class ClockTicker {
public:
    explicit ClockTicker(VirtualClock& clock)
        : m_thread([&clock](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  clock.AdvanceBy(10);
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}

private:
    std::jthread m_thread;
};

class DocumentServiceTest : public ServiceDbTest {
protected:
    void SetUp() override {
        ServiceDbTest::SetUp();
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        data.canManageCloud = true;
        data.loginUser.loginInfo.cloudFlag = true;
        data.missingFiles.Clear();
    }
    void TearDown() override {
        Ui().PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        DocumentConf::ClearTree(data.documentConf.Roots);
        data.canManageCloud = false;
        data.loginUser.loginInfo.cloudFlag = false;
        data.missingFiles.Clear();
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    // A cloud document of category 40 in the cache; its object served by the stand-in when
    // content is given.
    void AddCloudDocument(int mediaId, const std::string& title, const std::string& object,
                          const std::string& content) {
        CateRow category;
        category.id = 40;
        category.name = "产品手册";
        Db().SaveCloudFileGroups({category});
        FileRow row;
        row.id = mediaId;
        row.mediaId = mediaId;
        row.mediaType = 5;
        row.title = title;
        row.objectName = object;
        row.categoryId = 40;
        Db().SaveCloudFiles({row});
        if (!content.empty()) {
            const fs::path file = Service().DataFolder() / "files" / fs::u8path(object);
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << content;
        }
        GlobalData::GetInstance().ReloadDocumentCache();
    }
};

} // namespace doctest
