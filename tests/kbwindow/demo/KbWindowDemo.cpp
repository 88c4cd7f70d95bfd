// Draws the knowledge-base window with the sample knowledge base into PNG files, at 100 % and at
// 150 %, for looking at the layout without a display:
//
//   kbwindow_demo [<folder>]        (default: the build's demo/ folder)
//
// It writes kbwindow-100.png and kbwindow-150.png (top-level tag bars, a category with its
// sub-categories), kbwindow-drilldown-100.png and kbwindow-tree-100.png (the other two layouts).

#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/gallery/WindowPictures.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A few more public categories, so that the tag bar takes more than one line.
void AddDemoCategories(CFaqConf& cache) {
    const char16_t* const names[] = {u"活动规则", u"会员积分", u"发票", u"质量问题", u"安装指导", u"售前常见问题汇总"};
    int id = 70;
    for (const char16_t* name : names) {
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
        node->Id = id;
        node->Type = 1;
        node->Folded = false;
        node->AnswerOrName = name;
        KnowledgeNode* raw = node.get();
        if (cache.AddCategory(node, 1) == 0 && !node) {
            cache.categoryMap[id] = raw;
        }
        ++id;
    }
    cache.FindFaq(201)->QuestionColor = u"F5222D";
    cache.FindFaq(211)->QuestionColor = u"52C41A";
    cache.FindFaq(212)->QuestionColor = u"FFFFFF";
}

bool Render(const std::filesystem::path& folder, const std::string& name, int cateMode, int scale, int category) {
    pictures::UseScale(scale);
    GlobalData& data = GlobalData::GetInstance();
    data.panelWidth = 360;
    ConfigManager::GetInstance().GetSystemSetting().cateMode = cateMode;
    CFaqSortWnd* window = CreateFaqSortWnd();
    if (!window) {
        std::fprintf(stderr, "the window was not made\n");
        return false;
    }
    SetWindowPos(window->GetHWND(), nullptr, 0, 0, data.ScaleToDpi(360), data.ScaleToDpi(640),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    DeliverPostedMessages();
    window->GetPaintManager().UpdateLayout();
    if (category > 0) {
        if (cateMode == CFaqSortWnd::kModeTree) {
            CTreeViewUI* tree = window->GetTree(1);
            for (int i = 0; i < tree->GetCount(); ++i) {
                if (static_cast<int>(tree->GetItemAt(i)->GetTag()) == category) {
                    tree->SelectItem(i, false, false);
                }
            }
            window->ShowCategoryReplies(window->GetCurrentList(), category);
        } else {
            window->SelectReplyCategory(category, -1, false);
            window->GetCurrentTagBar()->SelectTag(category);
        }
    }
    window->GetPaintManager().UpdateLayout();
    window->SelectRow(window->GetCurrentList(), 1, false);
    const bool saved = pictures::Save(window->GetHWND(), window->GetPaintManager(), folder, name);
    DestroyWindow(window->GetHWND());
    DeliverPostedMessages();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    pictures::UseOffscreenQt();
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(PARLAVOX_DEMO_DIR);
    std::filesystem::create_directories(folder);
    UiTestHarness ui;
    if (!pictures::OpenSkin(u"" PARLAVOX_SKIN_ARCHIVE)) {
        return 1;
    }
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = true;
    data.loginUser.loginInfo.user.creator = true;
    data.canEditPublic = data.canEditPrivate = data.canEditGroup = true;
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    setting.firstRunAtStart = false;
    setting.catefoldmode = false;
    kbtest::BuildSampleKnowledge(data.faqConf);
    AddDemoCategories(data.faqConf);
    HotkeyManager::GetInstance().LoadReplyHotkeys(
        {ReplyHotkeyEntry{1, 201, u"Ctrl_49"}, ReplyHotkeyEntry{2, 211, u"Alt_50"}});

    bool ok = Render(folder, "kbwindow-100", CFaqSortWnd::kModeTopLevel, 100, 20);
    ok = Render(folder, "kbwindow-150", CFaqSortWnd::kModeTopLevel, 150, 20) && ok;
    ok = Render(folder, "kbwindow-drilldown-100", CFaqSortWnd::kModeDrillDown, 100, 20) && ok;
    ok = Render(folder, "kbwindow-tree-100", CFaqSortWnd::kModeTree, 100, 21) && ok;
    data.faqConf.Clear();
    CPaintManagerUI::ClearResourceZip();
    return ok ? 0 : 1;
}
