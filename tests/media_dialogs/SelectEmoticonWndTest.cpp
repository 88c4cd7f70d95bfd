// The emoticon picker: groups by type and department, tiles with their pictures, the bar of the
// chosen nine in ticking order, and cancel asking only when something is chosen.

#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "media/dialogs/SelectEmoticonWnd.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/data/CacheTestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

using ::testing::ElementsAre;
using namespace cachetest;

// The agent belongs to departments 7 and 8, both with edit:group. The cache has a public group of
// twelve emoticons and one department group per department. TearDown clears those groups and the
// id map, resets the user and the department right, and removes the file folder.
class SelectEmoticonWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        // The process id keeps test processes running side by side from sharing one folder.
        m_folder = std::filesystem::temp_directory_path() / ("parlavox-picker-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        GlobalData& data = GlobalData::GetInstance();
        data.loginUser.loginInfo.user.groupId = 7;
        data.loginUser.loginInfo.user.groups = {UserGroup{7, "一组", false, 0, {"edit:group"}},
                                                UserGroup{8, "二组", false, 0, {"edit:group"}}};
        EmoticonConf& cache = data.GetEmoticonConf();
        // Public group 1 with twelve emoticons; department groups of departments 7 and 8.
        EmoticonGroup& open = AddEmoticonGroup(cache, 1, 1);
        open.Name = u"常用";
        for (int id = 101; id <= 112; ++id) {
            Emoticon& emoticon = AddEmoticon(cache, open, id, u"表情" + Utf8ToUtf16(std::to_string(id)));
            emoticon.Path = u"emoticon/" + Utf8ToUtf16(std::to_string(id)) + u".png";
            // Tests reach emoticons by id through emoticonMap, so every one is entered here.
            cache.emoticonMap[id] = &emoticon;
        }
        // 101 has only its file, 102 its thumbnail too; the others have nothing on this computer.
        cache.emoticonMap[101]->LocalFile = File("101.png");
        cache.emoticonMap[102]->LocalFile = File("102.png");
        cache.emoticonMap[102]->LocalThumbnail = File("thumbnail_102.png");
        // Type 3 marks department groups, and GroupId names the owning department.
        for (const auto& [id, group, department] : {std::tuple{3, u"七组表情", 7}, std::tuple{4, u"八组表情", 8}}) {
            EmoticonGroup& made = AddEmoticonGroup(cache, id, 3);
            made.Name = group;
            made.GroupId = department;
        }
    }
    void TearDown() override {
        // The window object goes with its window; only the handle tells whether it still lives.
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        m_ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        EmoticonConf& cache = data.GetEmoticonConf();
        cache.ClearGroups(cache.publicGroups);
        cache.ClearGroups(cache.departmentGroups);
        cache.emoticonMap.clear();
        data.loginUser.loginInfo.user = LoginUser{};
        data.canEditGroup = false;
        CPaintManagerUI::ClearResourceZip();
        std::filesystem::remove_all(m_folder);
    }
    std::u16string File(const std::string& name) {
        // The file only has to exist. Calling File again rewrites it and returns the same path,
        // which is what the tile checks compare against.
        std::ofstream(m_folder / name) << "picture";
        return FromFsPath(m_folder / name);
    }
    CSelectEmoticonWnd* Open() {
        m_result = std::make_shared<std::vector<int>>();
        // The shared vector receives the chosen ids on OK and stays empty on cancel.
        m_window = WindowImplBase::New<CSelectEmoticonWnd>(nullptr, m_result);
        m_hwnd = m_window->Create(nullptr, u"选择表情图", UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        m_ui.PumpUntilIdle();
        return m_window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    std::vector<std::u16string> Groups() {
        std::vector<std::u16string> names;
        for (int i = 0; i < m_window->GetTree()->GetCount(); ++i) {
            names.push_back(static_cast<CTreeNodeUI*>(m_window->GetTree()->GetItemAt(i))->GetItemText());
        }
        return names;
    }
    // Finds the tile whose tag is the emoticon id and returns its second child, the check box;
    // returns nullptr when the shown group has no such tile.
    CCheckBoxUI* Box(int id) {
        for (int i = 0; i < m_window->GetTiles()->GetCount(); ++i) {
            auto* tile = static_cast<CContainerUI*>(m_window->GetTiles()->GetItemAt(i));
            if (static_cast<int>(tile->GetTag()) == id) {
                return static_cast<CCheckBoxUI*>(tile->GetItemAt(1));
            }
        }
        return nullptr;
    }
    // The shown slots' ids, left to right.
    std::vector<int> Bar() {
        std::vector<int> ids;
        for (int slot = 1; slot <= 9; ++slot) {
            CControlUI* control = Pm().FindControl(u"image" + Utf8ToUtf16(std::to_string(slot)));
            if (control->IsVisible()) {
                ids.push_back(static_cast<int>(control->GetTag()));
            }
        }
        return ids;
    }

    UiTestHarness m_ui;
    std::filesystem::path m_folder;
    CSelectEmoticonWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
    std::shared_ptr<std::vector<int>> m_result;
};

// A tile prefers the local thumbnail, then the local file, then the loading image.
TEST_F(SelectEmoticonWndTest, TilesShowThumbnailFileOrLoadingAndTheBarFollowsTheTickingOrder) {
    Open();
    EXPECT_THAT(Groups(), ElementsAre(u"常用"));
    m_window->ShowGroup(1);
    ASSERT_EQ(m_window->GetTiles()->GetCount(), 12);
    EXPECT_EQ(Pm().FindControl(u"emoticon_label_101")->GetBkImage(), File("101.png"));
    EXPECT_EQ(Pm().FindControl(u"emoticon_label_102")->GetBkImage(), File("thumbnail_102.png"));
    EXPECT_EQ(Pm().FindControl(u"emoticon_label_103")->GetBkImage(), u"image/loading.png");

    for (const int id : {103, 101, 102}) {
        Box(id)->SetCheck(true);
    }
    // The bar follows the order of ticking, not the order of the ids.
    EXPECT_THAT(Bar(), ElementsAre(103, 101, 102));
    // Unticking the first moves the others one slot to the left.
    Box(103)->SetCheck(false);
    EXPECT_THAT(Bar(), ElementsAre(101, 102));
    // A slot clicked takes its emoticon out and unticks its tile.
    m_window->OnSlotClicked(0);
    EXPECT_THAT(Bar(), ElementsAre(102));
    EXPECT_FALSE(Box(101)->GetCheck());
    // A group shown again draws the chosen ones ticked.
    m_window->ShowGroup(1);
    EXPECT_TRUE(Box(102)->GetCheck());
    m_window->OnOk();
    m_ui.PumpUntilIdle();
    EXPECT_THAT(*m_result, ElementsAre(102));
}

// Ticking 101 to 110 keeps the first nine. The tenth is unticked again, and a single notice box is
// shown.
TEST_F(SelectEmoticonWndTest, ATenthEmoticonStaysUntickedWithTheNotice) {
    Open();
    m_window->ShowGroup(1);
    for (int id = 101; id <= 110; ++id) {
        Box(id)->SetCheck(true);
    }
    EXPECT_THAT(m_window->Chosen(), ElementsAre(101, 102, 103, 104, 105, 106, 107, 108, 109));
    EXPECT_FALSE(Box(110)->GetCheck());
    const auto boxes = m_ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"提示：每条话术最多支持9张图片，自动忽略多余图片");
    EXPECT_EQ(Bar().size(), 9u);
}

// Without the department right, only the agent's own department 7 is listed and the department
// combo is hidden. With the right, the combo shows and starts on 7, and choosing index 1 switches
// to department 8's group.
TEST_F(SelectEmoticonWndTest, DepartmentGroupsFollowTheRightToEditThem) {
    struct Case {
        bool canEditGroup;
        int department; // the department combo's choice (index), -1 untouched
        bool comboShown;
        std::vector<std::u16string> groups;
    };
    const Case cases[] = {
        {false, -1, false, {u"七组表情"}}, // the agent's own department only
        {true, -1, true, {u"七组表情"}},
        {true, 1, true, {u"八组表情"}},
    };
    for (const Case& c : cases) {
        GlobalData::GetInstance().canEditGroup = c.canEditGroup;
        Open();
        auto* type = Pm().FindControl<CComboUI>(u"type_combo");
        ASSERT_EQ(type->GetCount(), 3);
        // Index 2 of the three types lists the department groups.
        type->SelectItem(2);
        if (c.department >= 0) {
            Pm().FindControl<CComboUI>(u"group_combo")->SelectItem(c.department);
        }
        m_ui.PumpUntilIdle();
        EXPECT_EQ(Pm().FindControl(u"group_combo")->IsVisible(), c.comboShown) << c.canEditGroup;
        EXPECT_EQ(Groups(), c.groups) << c.canEditGroup << " " << c.department;
        DestroyWindow(m_window->GetHWND());
        m_ui.PumpUntilIdle();
    }
}

// Cancel with nothing ticked closes without asking. With a tick it asks first: no keeps the window
// open and yes closes it.
TEST_F(SelectEmoticonWndTest, CancelAsksOnlyWhenSomethingIsChosen) {
    Open();
    m_window->OnCancel();
    m_ui.PumpUntilIdle();
    EXPECT_TRUE(m_ui.MessageBoxes().Requests().empty());
    EXPECT_FALSE(IsWindow(m_hwnd));

    Open();
    m_window->ShowGroup(1);
    Box(104)->SetCheck(true);
    // The answer is queued before OnCancel reaches the question.
    m_ui.MessageBoxes().Answer(IDNO);
    m_window->OnCancel();
    m_ui.PumpUntilIdle();
    ASSERT_EQ(m_ui.MessageBoxes().Requests().size(), 1u);
    EXPECT_EQ(m_ui.MessageBoxes().Requests()[0].text, u"确实要取消添加表情吗？");
    EXPECT_TRUE(IsWindow(m_hwnd));
    m_ui.MessageBoxes().Answer(IDYES);
    m_window->OnCancel();
    m_ui.PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_hwnd));
    // Cancelled: the opener takes nothing.
    EXPECT_TRUE(m_result->empty());
}

} // namespace
