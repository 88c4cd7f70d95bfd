/*
 * Makes the search windows for the gallery against a simulated desktop. Prepare installs the
 * desktop with one chat window and fills the global data with sample documents and emoticons whose
 * titles start with 退, so typing that character finds them. The docked box is created under the
 * chat window; for popup pictures the box is kept in g_boxes, since the popup belongs to it.
 * Timers and posted messages are driven by hand through DeliverPostedMessages, and the AI search
 * is answered by posting its reply messages directly. ReleaseSearchWindows undoes the windows,
 * documents, folder and desktop.
 */
#include "tests/gallery/SearchWindows.h"

#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "data/SearchEngine.h"
#include "foundation/GlobalData.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/ListUI.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/SearchListWnd.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/dui/EditUI.h"
#include "platform/win/MessageData.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "service/AiChatClient.h"
#include "service/TaskReplies.h"
#include "tests/fixtures/ImageFixtures.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace gallery {
namespace {

// It is non-null once Prepare has run, and it also serves as the flag that stops Prepare from
// seeding twice.
std::shared_ptr<SimulatedDesktop> g_desktop;
HWND g_chat = nullptr;
// These are boxes whose popups were returned; they must outlive the picture, so
// ReleaseSearchWindows destroys them.
std::vector<HWND> g_boxes;
std::filesystem::path g_folder;

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// A chat window of 600 x 500 to dock under, and sample documents and emoticons to find.
void Prepare() {
    if (g_desktop) {
        return;
    }
    g_desktop = std::make_shared<SimulatedDesktop>();
    SetDesktop(g_desktop);
    SimulatedDesktop::Window chat;
    chat.classHint = {u"chat", u"Chat"};
    chat.title = u"客户";
    chat.pid = 4242;
    chat.rect = {40, 40, 640, 300};
    g_chat = g_desktop->AddWindow(chat);

    GlobalData& data = GlobalData::GetInstance();
    g_folder = std::filesystem::temp_directory_path() / "parlavox-gallery-search";
    std::filesystem::create_directories(g_folder);
    auto cloudRoot = std::make_unique<DocumentCate>();
    cloudRoot->Cloud = true;
    cloudRoot->Type = 1;
    auto localRoot = std::make_unique<DocumentCate>();
    localRoot->Type = 2;
    const struct {
        const char16_t* name;
        const char16_t* extension;
        bool cloud;
    } documents[] = {{u"退货退款流程说明", u"pdf", true},
                     {u"退换货登记表", u"xlsx", false},
                     {u"售后退货地址", u"docx", true},
                     {u"退款到账时间说明", u"txt", false}};
    // ServerIds run 1 to 4 in table order, one counter for cloud and local entries alike.
    int id = 0;
    for (const auto& d : documents) {
        auto document = std::make_unique<DocumentInfo>();
        document->FileName = d.name;
        document->FileNameLower = d.name;
        document->ServerId = ++id;
        document->IsCloud = d.cloud;
        document->FilePath = std::u16string(d.name) + u"." + d.extension;
        // Cloud documents sit under the configured cloud folder and local ones under a fixed home
        // path; only paths are recorded, no file is made.
        document->AbsolutePath =
            (d.cloud ? data.systemConf.GetCloudFilePath() + u"/" : std::u16string(u"/home/agent/文档/")) +
            document->FilePath;
        document->DetectFileType();
        (d.cloud ? cloudRoot : localRoot)->Documents.push_back(std::move(document));
    }
    data.documentConf.Roots.push_back(std::move(cloudRoot));
    data.documentConf.Roots.push_back(std::move(localRoot));

    auto group = std::make_unique<EmoticonGroup>();
    group->Id = 1;
    group->Name = u"常用";
    // The reference is taken before AddGroup takes the unique_ptr, so AttachEmoticon can still
    // reach the group.
    EmoticonGroup& kept = *group;
    data.emoticonConf.AddGroup(group);
    const char16_t* titles[] = {u"退货请看这里", u"退款中", u"退换无忧", u"退后一步", u"退订", u"退票"};
    for (int i = 0; i < 6; ++i) {
        auto emoticon = std::make_unique<Emoticon>();
        emoticon->Id = 100 + i;
        emoticon->Title = titles[i];
        emoticon->TitleLower = titles[i];
        const std::filesystem::path file = g_folder / ("emoticon" + std::to_string(i) + ".png");
        // Each emoticon gets a real 64 x 64 PNG in the scratch folder so it has a picture to show.
        fixtures::SaveQuadrants(file, 64, 64, ImageFormat::Png);
        emoticon->LocalFile = FromFsPath(file);
        Emoticon* raw = data.emoticonConf.AttachEmoticon(kept, std::move(emoticon));
        // Besides being attached to the group, each emoticon is entered into emoticonMap by id
        // directly.
        data.emoticonConf.emoticonMap[raw->Id] = raw;
    }
}

CMiniChatDialog* MakeBox() {
    Prepare();
    // Docking and phrase settings are set before Create so the box is laid out with them.
    Setting().SorbBottom = true;
    Setting().showphrase = true;
    Setting().showphraseline = 0;
    auto* box = WindowImplBase::New<CMiniChatDialog>();
    if (!box->Create(nullptr, kTitleMiniChat, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW)) {
        return nullptr;
    }
    // Docks the box under the chat window, then delivers what that posted so the box is placed
    // before it is returned.
    box->ShowMiniSearch(g_chat, g_chat, false);
    DeliverPostedMessages();
    return box;
}

ShownWindow PopupOnTab(int tab) {
    CMiniChatDialog* box = MakeBox();
    if (!box) {
        return {};
    }
    // The popup is a window of the box, so the box is kept until ReleaseSearchWindows.
    g_boxes.push_back(box->GetHWND());
    CSearchListWnd* popup = box->GetPopup();
    box->GetPaintManager().FindControl<CEditUI>(u"search_edit")->SetText(u"退");
    popup->SelectTab(tab);
    ::PostMessage(box->GetHWND(), WM_TIMER, CMiniChatDialog::kTimerSearch, 0);
    DeliverPostedMessages();
    // Layout is updated before SelectNext so the rows exist; on the replies tab the next row is
    // then selected.
    popup->GetPaintManager().UpdateLayout();
    if (tab == CSearchListWnd::kTabReplies) {
        popup->SelectNext(1);
    }
    return {popup->GetHWND(), &popup->GetPaintManager()};
}

CGlobalSearchWnd* MakeGlobalSearch(int scope) {
    Setting().globalSearchScope = scope;
    auto* window = WindowImplBase::New<CGlobalSearchWnd>();
    // This queue drops every HTTP task, so the local search picture sends nothing out.
    window->SetTaskQueue([](std::unique_ptr<HttpTask>) {});
    if (!window->Create(nullptr, kTitleGlobalSearch, 0, WS_EX_WINDOWEDGE)) {
        return nullptr;
    }
    ::PostMessage(window->GetHWND(), WM_SHOW_GLOBAL_SEARCH, 1, 0);
    DeliverPostedMessages();
    return window;
}

} // namespace

ShownWindow MakeMiniChatWnd() {
    CMiniChatDialog* box = MakeBox();
    if (!box) {
        return {};
    }
    box->GetPaintManager().FindControl<CEditUI>(u"search_edit")->SetText(u"退货");
    return {box->GetHWND(), &box->GetPaintManager()};
}

ShownWindow MakeSearchListReplies() {
    return PopupOnTab(CSearchListWnd::kTabReplies);
}

ShownWindow MakeSearchListFiles() {
    return PopupOnTab(CSearchListWnd::kTabDocuments);
}

ShownWindow MakeSearchListEmoticons() {
    return PopupOnTab(CSearchListWnd::kTabEmoticons);
}

ShownWindow MakeGlobalSearchLocal() {
    CGlobalSearchWnd* window = MakeGlobalSearch(0);
    if (!window) {
        return {};
    }
    CEditUI* edit = window->GetEdit();
    edit->SetText(u"退");
    // The text-changed notice is sent as typing would send it, and then the search timer is posted
    // to fire at once.
    window->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
    ::PostMessage(window->GetHWND(), WM_TIMER, CGlobalSearchWnd::kTimerSearch, 0);
    DeliverPostedMessages();
    // Selects the row at index 1 of the results.
    window->GetResultList()->SelectItem(1, false, false);
    return {window->GetHWND(), &window->GetPaintManager()};
}

ShownWindow MakeGlobalSearchAi() {
    CGlobalSearchWnd* window = MakeGlobalSearch(1);
    if (!window) {
        return {};
    }
    std::unique_ptr<HttpTask> asked;
    // The queue now keeps the task that Enter produces, so its search serial can be read back.
    window->SetTaskQueue([&asked](std::unique_ptr<HttpTask> task) { asked = std::move(task); });
    CEditUI* edit = window->GetEdit();
    edit->SetText(u"买的东西想退货怎么办");
    window->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
    edit->SetFocus();
    window->GetPaintManager().DispatchInput(WM_KEYDOWN, VK_RETURN, 0);
    DeliverPostedMessages();
    // No task means Enter started no AI search, and the window is returned as it stands.
    if (!asked) {
        return {window->GetHWND(), &window->GetPaintManager()};
    }
    // The replies below carry this serial so the window takes them as answers to this search.
    const LPARAM serial = asked->searchSerial;
    auto reply = std::make_unique<AiSearchReply>();
    reply->code = 1;
    // The reply is given code 1 and the ids 211 and 221.
    reply->ids = {211, 221};
    ::PostMessage(window->GetHWND(), WM_AI_SEARCH_RESULT, 1, serial, std::move(reply));
    DeliverPostedMessages();
    ::PostMessage(window->GetHWND(), WM_AI_SEARCH_STREAM, 1, serial,
                  MakeMessageData(std::u16string(u"您好，商品签收后七天内可以无理由退货：请在订单页点击“申请售后”，"
                                                 u"选择退货原因并上传照片，审核通过后按页面上的地址寄回即可，"
                                                 u"运费险会自动理赔。")));
    ::PostMessage(window->GetHWND(), WM_AI_SEARCH_STREAM, 2, serial);
    // The stream comes in two messages, the text with wParam 1 and a bare one with wParam 2; one
    // delivery handles both.
    DeliverPostedMessages();
    return {window->GetHWND(), &window->GetPaintManager()};
}

void ReleaseSearchWindows() {
    for (HWND box : g_boxes) {
        if (::IsWindow(box)) {
            ::DestroyWindow(box);
        }
    }
    // Messages posted during destruction are delivered before the data they could read is cleared.
    g_boxes.clear();
    DeliverPostedMessages();
    GlobalData& data = GlobalData::GetInstance();
    data.documentConf.Roots.clear();
    AiChatClient::GetInstance().ResetForTest();
    // remove_all gets an error_code, so a failure leaves the folder in place instead of throwing.
    if (!g_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    }
    // The desktop is unset before g_desktop is reset, so a later Prepare builds a fresh one.
    SetDesktop(nullptr);
    g_desktop.reset();
}

} // namespace gallery
