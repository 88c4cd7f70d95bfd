// The emoticon page with large groups: showing a group of 2,000 emoticons (tiles made, laid out
// and the visible part painted), switching between two such groups.

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/image/Image.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Emoticons per group; the two groups together hold 4,000.
constexpr int kEmoticons = 2000;

// Two public groups of 2,000 emoticons, all showing one picture on disk.
void BuildCache(const std::u16string& picture) {
    EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
    // Ids are not reset between groups: group 11 gets ids 1 to 2000 and group 12 gets 2001 to
    // 4000.
    int id = 1;
    for (const int groupId : {11, 12}) {
        auto group = std::make_unique<EmoticonGroup>();
        group->Id = groupId;
        group->Type = 1;
        group->Name = groupId == 11 ? u"常用" : u"节日";
        // The reference is taken while group still owns the object, so emoticons can be attached
        // to it whatever AddGroup does with the pointer.
        EmoticonGroup& ref = *group;
        conf.AddGroup(group);
        for (int i = 0; i < kEmoticons; ++i, ++id) {
            auto emoticon = std::make_unique<Emoticon>();
            emoticon->Id = id;
            emoticon->Type = 1;
            emoticon->ParentId = groupId;
            emoticon->Title = u"表情 " + AsciiToUtf16(std::to_string(id));
            emoticon->LocalFile = picture;
            Emoticon* raw = conf.AttachEmoticon(ref, std::move(emoticon));
            // The raw pointer that AttachEmoticon returns is indexed by id in emoticonMap.
            conf.emoticonMap[raw->Id] = raw;
        }
    }
}

// Builds the whole scene: skin, picture, login and edit flags, the emoticon cache, then the window
// switched to its emoticon page. The destructor tears it down in reverse.
struct Window {
    Window() {
        if (!OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE)) {
            // With no skin archive none of the window can be built, so the process stops.
            std::abort();
        }
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "parlavox-bench-emoticon.png";
        Image image;
        // One 96 × 96 picture, written to the temp folder, serves all 4,000 emoticons.
        image.Create(96, 96, 0xFF3A84FF);
        image.Save(file, ImageFormat::Png);
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        data.loginUser.loginInfo.user.creator = true;
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = true;
        ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
        // The cache is filled before the window is created.
        BuildCache(AsciiToUtf16(file.string()));
        window = CreateFaqSortWnd();
        SetWindowPos(window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ui.PumpUntilIdle();
        // The page is switched and the queue drained here, so the first timed round does not pay
        // for building the page.
        window->GetPaintManager().FindControl<COptionUI>(u"side_image_option")->Activate();
        ui.PumpUntilIdle();
    }
    ~Window() {
        DestroyWindow(window->GetHWND());
        ui.PumpUntilIdle();
        EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
        // Both groups were made with Type 1, and only publicGroups is cleared.
        conf.ClearGroups(conf.publicGroups);
        CPaintManagerUI::ClearResourceZip();
    }
    // What the agent waits for: the layout and the visible part painted.
    void Show() {
        CPaintManagerUI& pm = window->GetPaintManager();
        pm.UpdateLayout();
        QPainter painter(&canvas);
        pm.Paint(&painter, RECT{0, 0, 360, 640});
    }

    UiTestHarness ui;
    CFaqSortWnd* window = nullptr;
    QImage canvas{360, 640, QImage::Format_ARGB32_Premultiplied};
};

void BM_ShowGroupOf2000Emoticons(benchmark::State& state) {
    Window w;
    int group = 11;
    for (auto _ : state) {
        // The group alternates 12, 11, 12, …; each round shows the group that is not on screen.
        group = group == 11 ? 12 : 11;
        SendMessage(w.window->GetHWND(), WM_CLICKTAG, static_cast<WPARAM>(group), 3);
        w.Show();
    }
    // Read once after the loop, so it counts the tiles of the group shown last.
    state.counters["tiles"] = w.window->Emoticons()->TileList(1)->GetCount();
}
BENCHMARK(BM_ShowGroupOf2000Emoticons)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
