/*
 * Sets up a fixture for the knowledge-base window tests. Each test gets a fresh temporary log
 * folder, reset singletons, a logged-in user with every right, the sample knowledge base and a
 * simulated desktop, and TearDown restores all of them. Open creates the window with services that
 * only record: HTTP tasks, dialog requests and the task message go to the fixture's own fields.
 * Every message helper pumps the UI thread until idle and lays out again, so checks see the
 * settled state. Rows and Tags turn a list or tag bar into short strings, and Chat with ChatSaw
 * set up a followed chat window and read back what it received.
 */
#pragma once

// The knowledge-base window on the headless UI thread: a small knowledge base of three scopes, the
// skin the build packs, a simulated desktop with a chat window to send to, and the window's
// services recorded.

#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTask.h"
#include "tests/data/CacheTestSupport.h"
#include "tests/kbwindow/SampleKnowledge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kbtest {

// Shortcut to the system settings in the config singleton; writes through this reference last
// until the next ConfigManager::ResetForTest in TearDown or SetUp.
inline SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// What a chat app got pasted: the plain text of the paste, "" when none.
inline std::string PastedText(const SimulatedDesktop::Event& event) {
    // Only the UTF8_STRING target counts and the first one found wins; other clipboard targets of
    // the event are passed over.
    for (const ClipboardTarget& target : event.content) {
        if (target.name == "UTF8_STRING") {
            return target.bytes;
        }
    }
    return {};
}

// Base fixture; the fields at the bottom are where the services installed by Open record what the
// window asked for.
class KbWindowTest : public ::testing::Test {
protected:
    // The desktop exists before SetUp runs, so SetUp can install it and Chat can add windows to it
    // later in the test.
    KbWindowTest() : desktop(std::make_shared<SimulatedDesktop>()) {}

    void SetUp() override {
        // Installed first, so everything set up below that reaches the desktop gets the simulated
        // one.
        SetDesktop(desktop);
        std::string pattern = (std::filesystem::temp_directory_path() / "parlavox-kbwindow-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX of the buffer in place to a unique name and creates
        // that directory, which is why pattern is a mutable string.
        m_folder = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(m_folder / "logs");
        // Logging goes into the temporary folder at level 1 so Log() can read log.log back;
        // TearDown drops the level to 0 again.
        Logger::GetInstance().SetLogsFolder(m_folder / "logs");
        Logger::GetInstance().SetLevel(1);
        // The u"" prefix joins the build's archive path macro into a UTF-16 literal; ASSERT_TRUE
        // stops SetUp here when the archive does not open.
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        ConfigManager::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        FaqSender::GetInstance().ResetForTest();
        HotkeyManager::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = true;
        AllRights(true);
        data.loginUser.groupList.clear();
        data.loginUser.faqGroup = DepartmentChoice{};
        data.adaptDpi = true;
        data.dpiScale = 100;
        data.panelWidth = 360;
        data.periodicSyncRunning = false;
        data.foldExceptions.clear();
        // The main window handle is the RecordingWindow field main, so anything the knowledge
        // window sends to the main window goes to it.
        data.systemConf.mainWnd = main.Handle();
        Setting().firstRunAtStart = false;
        Setting().winMode = 1;
        Setting().sendInterval = 0;
        Setting().catefoldmode = false;
        // Fills the knowledge base with the three sample scopes; the category ids (10, 20, 30, 40,
        // 50) and reply ids (101 and up) that tests use come from it.
        BuildSampleKnowledge(data.faqConf);
    }

    void TearDown() override {
        // Reset first, ahead of destroying the window, and the other singletons are reset after
        // it.
        FaqSender::GetInstance().ResetForTest();
        // A test may already have destroyed the window itself, as the group-order test does, so
        // the handle is checked with IsWindow before DestroyWindow.
        if (window && IsWindow(window->GetHWND())) {
            DestroyWindow(window->GetHWND());
        }
        // Messages caused by the destruction are handled before the globals they may read are
        // cleared below.
        ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        // Every global that SetUp or AllRights changed is put back, so the outcome does not depend
        // on the order the tests run in.
        data.faqConf.Clear();
        data.loggedIn = false;
        data.loginUser.loginInfo.user = LoginUser{};
        data.loginUser.groupList.clear();
        data.loginUser.faqGroup = DepartmentChoice{};
        data.systemConf.mainWnd = nullptr;
        data.periodicSyncRunning = false;
        data.foldExceptions.clear();
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = false;
        data.canCopyPublic = data.canCopyGroup = false;
        FollowManager::GetInstance().ResetForTest();
        HotkeyManager::GetInstance().ResetForTest();
        ConfigManager::GetInstance().ResetForTest();
        // Releases the skin archive that SetUp opened.
        CPaintManagerUI::ClearResourceZip();
        Logger::GetInstance().SetLevel(0);
        SetDesktop(nullptr);
        // Deletes the temporary folder, and with it the log.
        std::filesystem::remove_all(m_folder);
    }

    // The company's creator (every right, as the login grants them), or an agent without any.
    static void AllRights(bool granted) {
        GlobalData& data = GlobalData::GetInstance();
        // The creator flag and all five edit and copy flags move together; a test that needs a mix
        // sets the fields itself, as the group-order test does.
        data.loginUser.loginInfo.user.creator = granted;
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = granted;
        data.canCopyPublic = data.canCopyGroup = granted;
    }

    // The window of category layout mode, shown at 360 x 640; more adds services of a test's own.
    CFaqSortWnd* Open(int mode, const std::function<void(FaqSortServices&)>& more = {}) {
        // The mode is set before CreateFaqSortWnd so the new window is built in that layout mode.
        Setting().cateMode = mode;
        FaqSortServices services;
        // The services only record: tasks are kept and never run, so a test answers one by posting
        // its result message itself, and taskMessage returns whatever the test last assigned.
        services.queueTask = [this](std::unique_ptr<HttpTask> task) { tasks.push_back(std::move(task)); };
        services.taskMessage = [this] { return taskMessage; };
        services.openDialog = [this](const FaqDialogRequest& request) { dialogs.push_back(request); };
        // more runs after the defaults, so a test can replace any of them or add its own.
        if (more) {
            more(services);
        }
        window = CreateFaqSortWnd(std::move(services));
        // On failure the test gets a nonfatal failure and the call returns nullptr.
        if (!window) {
            ADD_FAILURE() << "the window was not made";
            return nullptr;
        }
        // A fixed 360 x 640 size, without a z-order change or activation, gives the same row
        // positions and drag distances on every run.
        SetWindowPos(window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Settle();
        return window;
    }
    // Pumps, forces a layout pass, then pumps again so messages posted during the layout are
    // handled too.
    void Settle() {
        ui.PumpUntilIdle();
        window->GetPaintManager().UpdateLayout();
        ui.PumpUntilIdle();
    }
    HWND Hwnd() const { return window->GetHWND(); }
    // A synchronous send followed by Settle, so the returned state includes any follow-up
    // messages.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        const LRESULT result = SendMessage(Hwnd(), message, wParam, lParam);
        Settle();
        return result;
    }
    // Posted messages wait in the queue until Settle's pump delivers them, so checks after Post
    // see the handled result.
    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        PostMessage(Hwnd(), message, wParam, lParam);
        Settle();
    }
    CPaintManagerUI& PM() { return window->GetPaintManager(); }
    // Looks a named control up in the window's paint manager and casts it to T.
    template <class T = CControlUI> T* Find(std::u16string_view name) { return PM().FindControl<T>(name); }

    // The rows of a list: "01. 发货时间" for replies, "[售后服务（2）]" for category rows, "-" in front of
    // a hidden row.
    static std::vector<std::u16string> Rows(const CListUI* list) {
        std::vector<std::u16string> out;
        // A null list gives an empty vector, and items that are not CFaqListItemUI are skipped.
        for (int i = 0; list && i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CFaqListItemUI*>(list->GetItemAt(i));
            if (!row) {
                continue;
            }
            std::u16string text = row->IsVisible() ? u"" : u"-";
            // Category rows show their answer text in brackets; reply rows show the position
            // prefix and then the question, e.g. "01. " + "发货时间".
            text +=
                row->IsCategoryRow() ? u"[" + row->Data().answer + u"]" : row->GetPositionText() + row->Data().question;
            out.push_back(text);
        }
        return out;
    }
    // The tags of a bar: "<" in front of the back tag, "*" in front of the selected one.
    static std::vector<std::u16string> Tags(const CTagUIContainer* bar) {
        std::vector<std::u16string> out;
        for (const auto& tag : bar->Tags()) {
            // The add tag never gets "*", even when its id equals the selected id.
            std::u16string text = tag->id == bar->GetSelectedId() && !tag->add ? u"*" : u"";
            text += tag->back ? u"<" : u"";
            // The add tag shows ✚ instead of a category name.
            text += tag->add ? std::u16string(u"✚") : NameOf(tag->id);
            out.push_back(text);
        }
        return out;
    }
    static std::u16string NameOf(int categoryId) {
        const KnowledgeNode* node = GlobalData::GetInstance().faqConf.FindCategory(categoryId);
        // An id with no category reads "?", so the failure message still shows which tag it was.
        return node ? node->AnswerOrName : u"?";
    }
    // Returns the first reply row with this id, passing over category rows that have the same id;
    // nullptr when nothing matches.
    CFaqListItemUI* RowOf(CListUI* list, int id) {
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CFaqListItemUI*>(list->GetItemAt(i));
            if (row && row->GetId() == id && !row->IsCategoryRow()) {
                return row;
            }
        }
        return nullptr;
    }
    // Clicks a tag of the current bar through its option, as the agent does.
    void ClickTag(int id, bool add = false) {
        for (const auto& tag : window->GetCurrentTagBar()->Tags()) {
            // With add set, the first add tag that has an option is taken and id is ignored;
            // otherwise the id must match. Tags without an option are passed over.
            if (tag->add == add && (add || tag->id == id) && tag->option) {
                tag->option->Activate();
                Settle();
                return;
            }
        }
        ADD_FAILURE() << "no tag " << id;
    }
    POINT Center(const CControlUI* control) const {
        // The middle of the control's laid-out rectangle, in the window's coordinates.
        const RECT& rc = control->GetPos();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    void Mouse(UINT message, POINT pt, WPARAM keys = 0) {
        // Sent directly and without Settle, so a sequence of mouse messages arrives in order; the
        // caller settles once at the end.
        SendMessage(Hwnd(), message, keys, MAKELPARAM(static_cast<unsigned>(pt.x), static_cast<unsigned>(pt.y)));
    }
    // A drag of the row by dy pixels, in steps as a mouse moves.
    void Drag(CFaqListItemUI* row, int dy) {
        POINT pt = Center(row);
        Mouse(WM_MOUSEMOVE, pt);
        Mouse(WM_LBUTTONDOWN, pt, MK_LBUTTON);
        // Four moves of dy/4 each in integer steps: for dy 70 the pointer goes to +17, +35, +52,
        // then +70, so the list sees the intermediate positions.
        const int steps = 4;
        for (int i = 1; i <= steps; ++i) {
            Mouse(WM_MOUSEMOVE, POINT{pt.x, pt.y + dy * i / steps}, MK_LBUTTON);
        }
        // The button is released at the final offset with no keys held.
        Mouse(WM_LBUTTONUP, POINT{pt.x, pt.y + dy}, 0);
        Settle();
    }
    // The chat window of a supported app in front and followed: sends go there.
    HWND Chat() {
        // Registers one supported-app profile whose class matches the window's "Chat" class hint;
        // entry->app below takes the last profile in the list.
        ConfigManager::GetInstance().ParseSupportImJson(
            R"({"profile":{"supportim":[{"id":"QQ","name":"QQ","class":"Chat","hook":10,"click":0}]}})");
        SimulatedDesktop::Window w;
        w.classHint = {u"chat", u"Chat"};
        w.title = u"客户";
        w.pid = 4242;
        w.rect = {100, 100, 900, 700};
        // Adds the chat window to the simulated desktop and brings it to the front.
        const HWND chat = desktop->AddWindow(w);
        desktop->SetForeground(chat);
        auto entry = std::make_unique<FollowEntry>();
        entry->app = ConfigManager::GetInstance().GetProfiles().back().get();
        entry->hwnd = entry->topHwnd = chat;
        FollowManager& follow = FollowManager::GetInstance();
        // The chat window becomes both the current followed entry and the front window, so sends
        // go to it.
        follow.currentEntry = follow.Insert(std::move(entry));
        follow.frontWindow = chat;
        return chat;
    }
    // What the chat app saw once the sends are done: "paste <text>" and "enter".
    std::vector<std::string> ChatSaw() {
        // Waits for the send queue to drain, then pumps any messages the sends posted back before
        // reading the desktop's events; events of other kinds are skipped.
        FaqSender::GetInstance().Queue().WaitIdle();
        ui.PumpUntilIdle();
        std::vector<std::string> out;
        for (const SimulatedDesktop::Event& e : desktop->Events()) {
            if (e.kind == SimulatedDesktop::Event::Paste) {
                out.push_back("paste " + PastedText(e));
            } else if (e.kind == SimulatedDesktop::Event::Enter) {
                out.push_back("enter");
            }
        }
        return out;
    }
    std::map<std::string, std::string> TaskFields(size_t index) const {
        // An index past the end gives an empty map, so a following at() throws instead of reading
        // past tasks.
        return index < tasks.size() ? tasks[index]->fields : std::map<std::string, std::string>{};
    }
    std::string Log() const {
        // Reads the whole log file as bytes; a missing file reads as an empty string.
        std::ifstream in(m_folder / "logs" / "log.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Drives the headless UI thread: pumping, the test clock, message boxes and menus.
    UiTestHarness ui;
    std::shared_ptr<SimulatedDesktop> desktop;
    RecordingWindow main{u"parlavoxWnd"};
    // Set by Open and null until then; TearDown destroys it when it is still a window.
    CFaqSortWnd* window = nullptr;
    // Every HttpTask the window queued, in order; tests index them and clear them between cases.
    std::vector<std::unique_ptr<HttpTask>> tasks;
    std::vector<FaqDialogRequest> dialogs;
    // Returned by the taskMessage service; a test sets it before posting a failure result.
    std::u16string taskMessage;

private:
    // Temporary folder from SetUp that holds the logs; removed in TearDown.
    std::filesystem::path m_folder;
};

} // namespace kbtest
