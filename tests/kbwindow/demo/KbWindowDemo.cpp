// Draws the knowledge-base window with the sample knowledge base into PNG files, at 100 % and at
// 150 %, for looking at the layout without a display:
//
//   kbwindow_demo [<folder>]        (default: the build's demo/ folder)
//
// It writes kbwindow-100.png and kbwindow-150.png (top-level tag bars, a category with its
// sub-categories), kbwindow-drilldown-100.png and kbwindow-tree-100.png (the other two layouts), and
// the search pages at 100 % and 150 %: kbwindow-search-hits-*.png (hits with the keyword marked,
// the search history above), kbwindow-search-empty-*.png (no hit), kbwindow-search-history-*.png
// (the history bar and the most-used replies), kbwindow-search-ai-*.png (an AI answer) and
// kbwindow-search-category-*.png (the category search), kbwindow-templates-*.png (the template
// tab), and the emoticon page of each scope at 100 % and 150 %: kbwindow-emoticon-<scope>-*.png;
// kbwindow-department-*.png the replies of a department with a long name, and
// kbwindow-hint-<page>-*.png the first-run hint on the reply, search and emoticon pages.

#include "chatapp/FaqSender.h"
#include "chatapp/HotkeyManager.h"
#include "data/DatabaseManager.h"
#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/image/Image.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/gallery/SampleDocuments.h"
#include "tests/gallery/WindowPictures.h"
#include "service/AiChatClient.h"
#include "service/TaskReplies.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A few more public categories, so that the tag bar takes more than one line.
void AddDemoCategories(CFaqConf& cache) {
    // Ids 70 to 75 are assigned in list order. Each node is type 1, unfolded, and passed to
    // AddCategory with 1.
    const char16_t* const names[] = {u"活动规则", u"会员积分", u"发票", u"质量问题", u"安装指导", u"售前常见问题汇总"};
    int id = 70;
    for (const char16_t* name : names) {
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
        node->Id = id;
        node->Type = 1;
        node->Folded = false;
        node->AnswerOrName = name;
        // The raw pointer is taken before the call because the call may take node and leave it
        // empty. The map entry is written only when the call returns 0 and node is empty
        // afterwards.
        KnowledgeNode* raw = node.get();
        if (cache.AddCategory(node, 1) == 0 && !node) {
            cache.categoryMap[id] = raw;
        }
        ++id;
    }
    // Replies 201, 211 and 212 come from the sample knowledge and get six-digit hex question
    // colours.
    cache.FindFaq(201)->QuestionColor = u"F5222D";
    cache.FindFaq(211)->QuestionColor = u"52C41A";
    cache.FindFaq(212)->QuestionColor = u"FFFFFF";
}

// Draws the reply page in one layout mode at one scale, with a category chosen when category is
// above 0, then saves the picture and closes the window.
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
    // ScaleToDpi turns the 360 by 640 logical size into pixels at the chosen scale.
    SetWindowPos(window->GetHWND(), nullptr, 0, 0, data.ScaleToDpi(360), data.ScaleToDpi(640),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Delivers what creating and showing the window posted, so the first layout sees its final
    // state.
    DeliverPostedMessages();
    window->GetPaintManager().UpdateLayout();
    if (category > 0) {
        // In the tree mode, the category is picked in tree 1 by item tag; main passes 21 here. Its
        // replies are then shown in the current list. The other modes select the category through
        // the reply category and the tag bar instead.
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
    // Row 1 is selected, so the picture shows a selected row.
    window->SelectRow(window->GetCurrentList(), 1, false);
    const bool saved = pictures::Save(window->GetHWND(), window->GetPaintManager(), folder, name);
    // Closing messages are handled before the next window is created.
    DestroyWindow(window->GetHWND());
    DeliverPostedMessages();
    return saved;
}

// The scenes of the search pages.
enum class Scene { Hits, Empty, History, Ai, Category };

// Lays the window out once more, saves its picture and closes it.
bool SaveAndClose(CFaqSortWnd* window, const std::filesystem::path& folder, const std::string& name) {
    // The layout runs first and its posted messages are delivered before capture. The path is
    // printed whether or not the save succeeded.
    window->GetPaintManager().UpdateLayout();
    DeliverPostedMessages();
    const std::filesystem::path file = folder / (name + ".png");
    const bool saved = SaveWindowImage(window->GetHWND(), FromFsPath(file));
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.string().c_str());
    DestroyWindow(window->GetHWND());
    DeliverPostedMessages();
    return saved;
}

// Emoticon groups of every scope with pictures drawn here: rings of colour on white.
void AddDemoEmoticons(const std::filesystem::path& folder) {
    GlobalData& data = GlobalData::GetInstance();
    EmoticonConf& conf = data.GetEmoticonConf();
    std::filesystem::create_directories(folder);
    // Emoticon ids start at 1001 because next is incremented before use. Group ids come from the
    // calls below.
    int next = 1000;
    // Draws a ring. A pixel is painted when its squared distance from (48, 48) lies strictly
    // between 18² = 324 and 40² = 1600. For example, (78, 48) gives 900 and is painted, while the
    // centre gives 0 and stays white. The file is saved as e<id>.png and its path is returned as
    // UTF-16.
    auto picture = [&](int id, uint32_t colour) {
        Image image;
        image.Create(96, 96, 0xFFFFFFFF);
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 96; ++x) {
                const int dx = x - 48;
                const int dy = y - 48;
                const int d = dx * dx + dy * dy;
                if (d < 40 * 40 && d > 18 * 18) {
                    image.SetPixel(x, y, colour);
                }
            }
        }
        const std::filesystem::path path = folder / ("e" + std::to_string(id) + ".png");
        image.Save(path, ImageFormat::Png);
        return Utf8ToUtf16(path.string());
    };
    // Creates a group and its emoticons. The department goes into the GroupId of the group and of
    // each emoticon. When missing is set, each odd position points at a file that does not exist.
    auto group = [&](int id, int type, const char16_t* name, int department,
                     std::initializer_list<const char16_t*> titles, bool missing = false) {
        auto made = std::make_unique<EmoticonGroup>();
        made->Id = id;
        made->Type = type;
        made->Name = name;
        made->GroupId = department;
        // The reference is taken before AddGroup, which receives made and may leave it empty.
        EmoticonGroup& ref = *made;
        conf.AddGroup(made);
        // Colours cycle by position, so the sixth emoticon gets the first colour again.
        const uint32_t colours[] = {0xFF3A84FF, 0xFFE8554A, 0xFF2BB673, 0xFFF5A623, 0xFF9B59B6};
        int i = 0;
        for (const char16_t* title : titles) {
            auto emoticon = std::make_unique<Emoticon>();
            emoticon->Id = ++next;
            emoticon->Title = title;
            emoticon->Type = type;
            emoticon->GroupId = department;
            emoticon->ParentId = id;
            emoticon->Path = u"demo.png";
            emoticon->LocalFile = missing && i % 2 == 1 ? u"/nonexistent/demo.png"
                                                       : picture(emoticon->Id, colours[i % 5]);
            // Type 0 emoticons are keyed by id into networkEmoticonMap; all other types go into
            // emoticonMap.
            Emoticon* raw = conf.AttachEmoticon(ref, std::move(emoticon));
            (type == 0 ? conf.networkEmoticonMap : conf.emoticonMap)[raw->Id] = raw;
            ++i;
        }
    };
    // In 热门, positions 1 and 3 (收到 and 稍等一下哦) point at a missing file.
    group(90, 0, u"热门", 0, {u"好的", u"收到", u"谢谢亲", u"稍等一下哦", u"马上安排"}, true);
    group(91, 0, u"节日", 0, {u"新年快乐"});
    group(11, 1, u"问候", 0, {u"您好", u"欢迎光临", u"亲，在的", u"感谢您的耐心等待哦", u"好的", u"再见", u"么么哒"});
    group(12, 1, u"致歉", 0, {u"抱歉"});
    // A group with no emoticons.
    group(13, 1, u"促销活动", 0, {});
    // Type 3 uses department 7, which main sets as the emoticon department before this call.
    group(31, 3, u"售后部门表情", 7, {u"已登记", u"处理中", u"已完成"});
}


// The type indexes kOptions from 0 to 3, the same order as the scopes array in main.
bool RenderEmoticons(const std::filesystem::path& folder, const std::string& name, int scale, int type) {
    GlobalData& data = GlobalData::GetInstance();
    data.dpiScale = scale;
    // The monitor DPI follows the percent: 150 gives 144 and 100 gives 96.
    data.monitorDpi = 96 * scale / 100;
    data.adaptDpi = true;
    data.panelWidth = 360;
    CFaqSortWnd* window = CreateFaqSortWnd();
    if (!window) {
        std::fprintf(stderr, "the window was not made\n");
        return false;
    }
    // Pictures only: nothing is fetched.
    window->Emoticons()->SetDownloader([](std::u16string_view, std::u16string_view) { return std::u16string(); });
    SetWindowPos(window->GetHWND(), nullptr, 0, 0, data.ScaleToDpi(360), data.ScaleToDpi(640),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    DeliverPostedMessages();
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.UpdateLayout();
    // Opens the image page first, then the scope option below picks the scope.
    pm.FindControl<COptionUI>(u"side_image_option")->Activate();
    DeliverPostedMessages();
    static constexpr const char16_t* kOptions[4] = {u"net_image_option", u"pub_image_option", u"pri_image_option",
                                                    u"grp_image_option"};
    pm.FindControl<COptionUI>(kOptions[type])->Activate();
    DeliverPostedMessages();
    return SaveAndClose(window, folder, name);
}

// Opens one search page at the given scale, brings it to the state of the scene, then saves and
// closes the window.
bool RenderSearch(const std::filesystem::path& folder, const std::string& name, int scale, Scene scene) {
    GlobalData& data = GlobalData::GetInstance();
    data.dpiScale = scale;
    data.monitorDpi = 96 * scale / 100;
    data.adaptDpi = true;
    data.panelWidth = 360;
    ConfigManager::GetInstance().GetSystemSetting().cateMode = CFaqSortWnd::kModeTopLevel;
    CFaqSortWnd* window = CreateFaqSortWnd();
    if (!window) {
        std::fprintf(stderr, "the window was not made\n");
        return false;
    }
    SetWindowPos(window->GetHWND(), nullptr, 0, 0, data.ScaleToDpi(360), data.ScaleToDpi(640),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    DeliverPostedMessages();
    CPaintManagerUI& pm = window->GetPaintManager();
    pm.UpdateLayout();
    // Sets the text of the named edit, notifies the change and delivers the resulting messages.
    auto type = [&](const char16_t* editName, std::u16string_view text) {
        auto* edit = pm.FindControl<CEditUI>(editName);
        edit->SetText(text);
        pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        DeliverPostedMessages();
    };
    switch (scene) {
    case Scene::Hits:
    case Scene::Empty:
    case Scene::History:
        pm.FindControl<COptionUI>(u"search_faq_option")->Activate();
        DeliverPostedMessages();
        // The History scene types nothing, so the page keeps the history words and most-used
        // replies that main set.
        if (scene != Scene::History) {
            // "退" gives hits and "开发票" gives none. SearchFaq then runs the search at once.
            type(u"search_edit", scene == Scene::Hits ? u"退" : u"开发票");
            window->SearchFaq();
        }
        break;
    case Scene::Ai: {
        pm.FindControl<COptionUI>(u"side_ai_option")->Activate();
        DeliverPostedMessages();
        type(u"search_ai_edit", u"客户想退货怎么办");
        // The result is posted with the current serial from GetAiSerial and chooses sample replies
        // 211, 212 and 221.
        window->OnAiSearch();
        auto chosen = std::make_unique<AiSearchReply>();
        chosen->ids = {211, 212, 221};
        PostMessage(window->GetHWND(), WM_AI_SEARCH_RESULT, 1, window->GetAiSerial(), std::move(chosen));
        DeliverPostedMessages();
        const std::u16string answer =
            u"您好！商品签收后七天内可申请无理由退货：在订单页点击“申请售后”，选择退货原因并上传照片，"
            u"审核通过后按页面上的地址寄回即可。退款会在收到商品后 1-3 个工作日原路退回。";
        // The answer text arrives as a stream message with 1 and the text. It is followed by a
        // message with 2 and no data, both using the same serial.
        PostMessage(window->GetHWND(), WM_AI_SEARCH_STREAM, 1, window->GetAiSerial(), MakeMessageData(answer));
        PostMessage(window->GetHWND(), WM_AI_SEARCH_STREAM, 2, window->GetAiSerial());
        DeliverPostedMessages();
        break;
    }
    case Scene::Category:
        pm.FindControl<COptionUI>(u"side_search_option")->Activate();
        DeliverPostedMessages();
        type(u"search_category_edit", u"退");
        // RunCategorySearch runs the category search on "退" at once.
        window->RunCategorySearch();
        break;
    }
    return SaveAndClose(window, folder, name);
}

} // namespace

// The template tab (KbWindowDemoTemplates.cpp).
bool RenderTemplates(const std::filesystem::path& folder, const std::string& name, int scale);

// The department tab and the first-run hint (KbWindowDemoTopRow.cpp).
bool RenderDepartmentTab(const std::filesystem::path& folder, const std::string& name, int scale,
                         const std::u16string& department);
bool RenderFirstRunHint(const std::filesystem::path& folder, const std::string& name, int scale, const char16_t* page);

// The documents tab: all documents, or one local category with a search word marked.
// The window with top-level tag bars at the scale, 360 by 640 before scaling, shown; null when not made.
CFaqSortWnd* MakeDemoWindow(int scale) {
    pictures::UseScale(scale);
    GlobalData& data = GlobalData::GetInstance();
    ConfigManager::GetInstance().GetSystemSetting().cateMode = CFaqSortWnd::kModeTopLevel;
    CFaqSortWnd* window = CreateFaqSortWnd();
    if (!window) {
        return nullptr;
    }
    SetWindowPos(window->GetHWND(), nullptr, 0, 0, data.ScaleToDpi(360), data.ScaleToDpi(640),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    DeliverPostedMessages();
    return window;
}

bool RenderDocuments(const std::filesystem::path& folder, const std::string& name, int scale, bool search) {
    CFaqSortWnd* window = MakeDemoWindow(scale);
    if (!window) {
        return false;
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    // Selected(true) is used here instead of Activate.
    pm.FindControl<COptionUI>(u"side_file_option")->Selected(true);
    DeliverPostedMessages();
    if (search) {
        auto* edit = pm.FindControl<CEditUI>(u"search_file_edit");
        // The word is set and notified but not waited for; the layout and capture follow directly.
        edit->SetText(u"合同");
        pm.SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
    }
    pm.UpdateLayout();
    // The pointer over the second row shows its buttons.
    if (CListUI* list = window->GetDocumentList(); list && list->GetCount() > 1) {
        TEventUI enter;
        enter.Type = UIEVENT_MOUSEENTER;
        list->GetItemAt(1)->DoEvent(enter);
    }
    const bool saved = pictures::Save(window->GetHWND(), pm, folder, name);
    DestroyWindow(window->GetHWND());
    DeliverPostedMessages();
    return saved;
}

int main(int argc, char** argv) {
    pictures::UseOffscreenQt();
    // Uses the first argument as the folder, or the build's demo folder otherwise.
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(PARLAVOX_DEMO_DIR);
    std::filesystem::create_directories(folder);
    UiTestHarness ui;
    // Exits with 1 before any picture is drawn when the skin cannot be opened.
    if (!pictures::OpenSkin(u"" PARLAVOX_SKIN_ARCHIVE)) {
        return 1;
    }
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = true;
    data.loginUser.loginInfo.user.creator = true;
    data.canEditPublic = data.canEditPrivate = data.canEditGroup = true;
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    setting.firstRunAtStart = false;
    // Fold mode is off, so categories open unfolded.
    setting.catefoldmode = false;
    // Loads the sample knowledge, then the extra categories, then hotkeys for replies 201 and 211.
    kbtest::BuildSampleKnowledge(data.faqConf);
    AddDemoCategories(data.faqConf);
    HotkeyManager::GetInstance().LoadReplyHotkeys(
        {ReplyHotkeyEntry{1, 201, u"Ctrl_49"}, ReplyHotkeyEntry{2, 211, u"Alt_50"}});

    // Each call is made before "&& ok", so every render runs even after an earlier failure; ok
    // stays true only when all of them succeed.
    bool ok = Render(folder, "kbwindow-100", CFaqSortWnd::kModeTopLevel, 100, 20);
    ok = Render(folder, "kbwindow-150", CFaqSortWnd::kModeTopLevel, 150, 20) && ok;
    ok = Render(folder, "kbwindow-drilldown-100", CFaqSortWnd::kModeDrillDown, 100, 20) && ok;
    ok = Render(folder, "kbwindow-tree-100", CFaqSortWnd::kModeTree, 100, 21) && ok;

    // Cloud rights and the cloud flag are set before the documents are built.
    data.canManageCloud = true;
    data.loginUser.loginInfo.cloudFlag = true;
    pictures::BuildSampleDocuments(data.documentConf,
                                   std::filesystem::temp_directory_path() / "parlavox-demo-documents");
    for (const int scale : {100, 150}) {
        ok = RenderDocuments(folder, "kbwindow-documents-" + std::to_string(scale), scale, false) && ok;
        ok = RenderDocuments(folder, "kbwindow-documents-search-" + std::to_string(scale), scale, true) && ok;
    }
    // The document tree is cleared before the template pictures are drawn.
    DocumentConf::ClearTree(data.documentConf.Roots);
    for (const int scale : {100, 150}) {
        ok = RenderTemplates(folder, "kbwindow-templates-" + std::to_string(scale), scale) && ok;
    }

    // The search pages: a history of words, most-used replies, AI prompts.
    int historyId = 0;
    // Seven history words with ids 1 to 7, each with a count of 1.
    for (const char16_t* word : {u"退货", u"baoyou", u"发票怎么开", u"快递", u"售后电话", u"优惠券", u"物流"}) {
        data.searchHistory.push_back(SearchHistoryItem{++historyId, word, 1, u""});
    }
    // Pairs of reply id and send count for the most-used list, led by 102 with 9.
    FaqSender::GetInstance().RecentUse().sendCounts = {{102, 9}, {211, 7}, {301, 5}, {401, 3}, {201, 2}};
    // One prompt, with id 3.
    AiChatClient::GetInstance().prompts = {AiPrompt{}};
    AiChatClient::GetInstance().prompts[0].id = 3;
    AiChatClient::GetInstance().prompts[0].prompt = u"亲切礼貌";
    const struct {
        const char* name;
        Scene scene;
    } scenes[] = {{"hits", Scene::Hits},
                  {"empty", Scene::Empty},
                  {"history", Scene::History},
                  {"ai", Scene::Ai},
                  {"category", Scene::Category}};
    // Five scenes at two scales make ten pictures.
    for (const auto& scene : scenes) {
        for (const int scale : {100, 150}) {
            ok = RenderSearch(folder, std::string("kbwindow-search-") + scene.name + "-" + std::to_string(scale), scale,
                              scene.scene) &&
                 ok;
        }
    }
    // Cleared after the search scenes, so later pages start with an empty history.
    data.searchHistory.clear();

    // Departments 7 and 8 are listed. Department 7 is chosen for both replies and emoticons,
    // matching group 31.
    data.loginUser.groupList = {UserGroup{7, "售后部", false, 0, {}}, UserGroup{8, "销售部", false, 0, {}}};
    data.loginUser.faqGroup = DepartmentChoice{7, u"售后部", 0};
    data.loginUser.emoticonGroup = DepartmentChoice{7, u"售后部", 0};
    AddDemoEmoticons(folder / "emoticon-pictures");
    const char* scopes[4] = {"net", "pub", "pri", "grp"};
    // Four scopes at two scales make eight pictures.
    for (int type = 0; type < 4; ++type) {
        for (const int scale : {100, 150}) {
            ok = RenderEmoticons(folder, std::string("kbwindow-emoticon-") + scopes[type] + "-" + std::to_string(scale),
                                 scale, type) &&
                 ok;
        }
    }
    for (const int scale : {100, 150}) {
        const std::string suffix = "-" + std::to_string(scale);
        ok = RenderDepartmentTab(folder, "kbwindow-department" + suffix, scale, u"售前客服一组二组") && ok;
        // Passing nullptr selects the reply page; the other two hints name the option of their
        // page.
        ok = RenderFirstRunHint(folder, "kbwindow-hint-reply" + suffix, scale, nullptr) && ok;
        ok = RenderFirstRunHint(folder, "kbwindow-hint-search" + suffix, scale, u"search_faq_option") && ok;
        ok = RenderFirstRunHint(folder, "kbwindow-hint-emoticon" + suffix, scale, u"side_image_option") && ok;
    }
    // The cache and the skin are released before the exit code, which is 0 only when every picture
    // was saved.
    data.faqConf.Clear();
    CPaintManagerUI::ClearResourceZip();
    return ok ? 0 : 1;
}
