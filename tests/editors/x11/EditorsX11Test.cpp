// The editing dialogs as real windows on an X server (Xvfb with openbox, started by run-under-x; Qt
// on xcb), opened by the real knowledge-base window against the stand-in: a category added from the
// tag bar's right-click menu by typing its name, a reply's hotkey pressed while the hotkey dialog is
// in front, which the dialog records and no chat app receives, and a reply given pictures and a
// document through the editor's source popups that reaches the chat app after a sync.

#include "E2eSupport.h"
#include "KeyPresses.h"
#include "EditorTestSupport.h"

#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/SupportIM.h"
#include "chatapp/HotkeyManager.h"
#include "editors/AddFaqItemWnd.h"
#include "editors/EditorDialogs.h"
#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/VirtualKeys.h"
#include "service/FaqSyncWorker.h"
#include "tests/fixtures/ImageFixtures.h"
#include "shell/MainWnd.h"

#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

using e2e::FakeChatApp;
using e2e::WaitUntil;
using editortest::EditorTest;
namespace fs = std::filesystem;

constexpr int kWait = 15000;

// The X window of one of ours, found by its title as another program finds it.
std::string XidOf(HWND hwnd) {
    const std::string title = Utf16ToUtf8(GetWindowText(hwnd));
    const e2e::RunResult found = e2e::Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, 2000);
    return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

// Where a control's middle is, in its window.
std::pair<std::string, std::string> Middle(const CControlUI& control) {
    const RECT& rc = control.GetPos();
    return {std::to_string((rc.left + rc.right) / 2), std::to_string((rc.top + rc.bottom) / 2)};
}

void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(e2e::Run(args).status, 0) << args[1];
}

// The first visible window of a class of ours.
HWND Shown(std::u16string_view cppClass) {
    for (const HWND hwnd : FindAllWindows(WindowClassNameOf(cppClass))) {
        if (IsWindowVisible(hwnd)) {
            return hwnd;
        }
    }
    return nullptr;
}

class EditorsX11Test : public EditorTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        EditorTest::SetUp();
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        desktop = X11Desktop::Open(display);
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(desktop->WaitForWindowManager(kWait));
        SetDesktop(desktop);
        // The X server, the dialogs' modal runs and the stand-in all go in real time.
        Ui().Clock().Uninstall();
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = false;
        data.dpiScale = 100;
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.cateMode = 1;
        setting.firstRunAtStart = false;
        FaqSortServices services;
        services.queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
        services.openDialog = [](const FaqDialogRequest& request) { OpenEditorDialog(request); };
        window = CreateFaqSortWnd(std::move(services));
        ASSERT_TRUE(window);
        SetWindowPos(window->GetHWND(), nullptr, 40, 40, 360, 640, SWP_NOZORDER | SWP_SHOWWINDOW);
        Ui().PumpUntilIdle();
        ASSERT_TRUE(WaitUntil(
            [&] {
                Ui().PumpUntilIdle();
                return e2e::Run({"xdotool", "getwindowgeometry", XidOf(window->GetHWND())}).status == 0;
            },
            kWait));
    }
    void TearDown() override {
        stepTimer.stop();
        if (window && IsWindow(window->GetHWND())) {
            DestroyWindow(window->GetHWND());
        }
        Ui().PumpUntilIdle();
        FaqSender::GetInstance().Queue().WaitIdle();
        FaqSender::GetInstance().ResetForTest();
        HotkeyManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().systemConf.mainWnd = nullptr;
        GlobalData::GetInstance().adaptDpi = true;
        EditorTest::TearDown();
        SetDesktop(nullptr);
        desktop.reset();
    }

    // A dialog runs modally inside the handler that opened it: what the agent does there is done by
    // a timer of the UI thread, once, when the dialog has shown.
    void WhenShown(std::u16string_view cppClass, std::function<void(HWND)> act) {
        stepTimer.disconnect();
        stepTimer.setInterval(50);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kWait);
        QObject::connect(&stepTimer, &QTimer::timeout, [this, cls = std::u16string(cppClass), act, deadline] {
            const HWND dialog = Shown(cls);
            if (std::chrono::steady_clock::now() > deadline) {
                // Whatever went wrong, the modal run ends and the test reports it.
                stepTimer.stop();
                if (WindowImplBase* stuck = WindowImplBase::FromHandle(dialog)) {
                    stuck->Close(2);
                }
                return;
            }
            // Shown, mapped, and its X window no longer replaced (a change of its flags makes a new one).
            const std::string xid = dialog ? XidOf(dialog) : std::string();
            const bool settled = !xid.empty() && xid == lastXid &&
                                 e2e::Run({"xdotool", "getwindowgeometry", xid}).status == 0;
            lastXid = xid;
            if (!settled || !acted.insert(dialog).second) {
                return;
            }
            act(dialog);
        });
        stepTimer.start();
    }

    // The program's log so far, for the failure messages.
    std::string Log() {
        std::ifstream in(m_home / "logs" / "log.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<X11Desktop> desktop;
    CFaqSortWnd* window = nullptr;
    QTimer stepTimer;
    std::set<HWND> acted;
    std::string lastXid;
};

TEST_F(EditorsX11Test, ACategoryTypedIntoTheEditorOpenedFromTheTagBarsMenuIsSentAndShowsAsANewTag) {
    window->GetPaintManager().UpdateLayout();
    CTagUIContainer* bar = window->GetCurrentTagBar();
    ASSERT_TRUE(bar);
    // The bar's own area beside its last tag: its menu offers the new category of the scope shown.
    const TagItem* last = nullptr;
    for (const auto& shown : bar->Tags()) {
        if (shown->option && shown->option->IsVisible()) {
            last = shown.get();
        }
    }
    ASSERT_TRUE(last) << "the scope's tags are shown";
    const int scope = last->scope;
    const RECT& lastRect = last->option->GetPos();
    const std::string clickX = std::to_string(std::min(bar->GetPos().right - 3, static_cast<int>(lastRect.right) + 12));
    const std::string clickY = std::to_string((lastRect.top + lastRect.bottom) / 2);
    bool typed = false;
    WhenShown(u"CAddFaqCateWnd", [&](HWND dialog) {
        auto* editor = WindowImplBase::FromHandle(dialog);
        ASSERT_TRUE(editor);
        CControlUI* edit = editor->GetPaintManager().FindControl(u"cate_edit");
        CControlUI* save = editor->GetPaintManager().FindControl(u"save_cate_btn");
        ASSERT_TRUE(edit && save);
        const auto [ex, ey] = Middle(*edit);
        Xdo({"windowactivate", "--sync", XidOf(dialog)});
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog; }, kWait));
        Xdo({"mousemove", "--window", XidOf(dialog), ex, ey, "click", "1"});
        Xdo({"type", "--delay", "20", "VIP kehu"});
        // Saved once the name has arrived in the edit, as the agent sees it before clicking.
        auto* watch = new QTimer();
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(watch, &QTimer::timeout, [&, watch, dialog, save, started] {
            auto* shown = WindowImplBase::FromHandle(dialog);
            CControlUI* name = shown ? shown->GetPaintManager().FindControl(u"cate_edit") : nullptr;
            const bool arrived = name && name->GetText() == u"VIP kehu";
            if (arrived || std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kWait)) {
                watch->stop();
                watch->deleteLater();
                if (arrived) {
                    const auto [sx, sy] = Middle(*save);
                    Xdo({"mousemove", "--window", XidOf(dialog), sx, sy, "click", "1"});
                    typed = true;
                }
            }
        });
        watch->start(20);
    });

    Ui().Menus().Choose(TREE_ITEM_CATE_ADD);
    const std::string kb = XidOf(window->GetHWND());
    Xdo({"mousemove", "--window", kb, clickX, clickY, "click", "3"});
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return !Server().Requests(Utf16ToUtf8(kApiCategoryAdd)).empty() && !Shown(u"CAddFaqCateWnd");
        },
        kWait))
        << (typed ? "the dialog was filled but nothing was sent" : "the name did not arrive in the category editor") << "; menus "
        << Ui().Menus().Tracked().size() << "\n" << Log();

    const auto sent = FieldsOf(Utf16ToUtf8(kApiCategoryAdd));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("name"), "VIP kehu");
    EXPECT_EQ(sent[0].at("type"), std::to_string(scope));
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            const CTagUIContainer* shown = window->GetCurrentTagBar();
            return shown && std::any_of(shown->Tags().begin(), shown->Tags().end(),
                                        [](const auto& t) { return t->text == u"VIP kehu"; });
        },
        kWait))
        << "the new category's tag did not show after the refresh";
}

TEST_F(EditorsX11Test, AReplyHotkeyPressedWhileTheHotkeyDialogIsInFrontIsRecordedAndSendsNothing) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--title", "客户 - 在线咨询"});
    ASSERT_TRUE(app.Ready(kWait));
    Xdo({"windowactivate", "--sync", std::to_string(app.Window())});

    auto* main = WindowImplBase::New<CMainWnd>();
    ASSERT_TRUE(main->Create(nullptr, u"parlavox", UI_WNDSTYLE_FRAME, 0));
    main->SetFaqSortWnd(window);
    GlobalData::GetInstance().systemConf.mainWnd = main->GetHWND();
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    hotkeys.SetReplyLookup([](int id) { return GlobalData::GetInstance().faqConf.FindFaq(id) != nullptr; });
    hotkeys.LoadReplyHotkeys({ReplyHotkeyEntry{1, 10, u"Alt_81"}});
    hotkeys.RegisterReplyHotkeys();
    ASSERT_TRUE(hotkeys.FindByReplyId(10)->registered);

    std::u16string recorded;
    WhenShown(u"CFaqHotKeyWnd", [&](HWND dialog) {
        Xdo({"windowactivate", "--sync", XidOf(dialog)});
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog; }, kWait))
            << "the dialog did not come to the front";
        // Alt+Q with keys the keyboard has: no mapping change while the grab is held.
        ASSERT_TRUE(e2e::PressWithAlt('Q'));
        // The dialog ends once it shows the key (or the wait gives up).
        auto* watch = new QTimer();
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(watch, &QTimer::timeout, [&, watch, dialog, started] {
            auto* editor = WindowImplBase::FromHandle(dialog);
            auto* button = editor ? editor->GetPaintManager().FindControl<CButtonUI>(u"hotkey_btn") : nullptr;
            const bool shown = button && button->GetTag() == 'Q';
            if (shown || std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kWait)) {
                recorded = button ? button->GetText() : u"";
                watch->stop();
                watch->deleteLater();
                if (editor) {
                    editor->Close(2);
                }
            }
        });
        watch->start(20);
    });
    FaqDialogRequest request;
    request.message = WM_SHOW_FAQ_HOTKEY;
    request.owner = window->GetHWND();
    request.id = 11;
    OpenEditorDialog(request);

    EXPECT_EQ(recorded, u"Q") << Log();
    EXPECT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return FaqSender::GetInstance().Queue().Pending() == 0 && !FaqSender::GetInstance().Queue().Running();
        },
        kWait));
    for (const nlohmann::json& report : app.Collect(600)) {
        EXPECT_NE(report.value("event", ""), "paste") << report.dump();
    }
    DestroyWindow(main->GetHWND());
}

// The paste reports of the fake app: its clipboard targets by name.
std::map<std::string, std::string> Targets(const nlohmann::json& report) {
    std::map<std::string, std::string> targets;
    if (report.is_object() && report.contains("targets")) {
        for (const auto& target : report["targets"]) {
            targets[target["name"].get<std::string>()] = Base64Decode(target["base64"].get<std::string>());
        }
    }
    return targets;
}

TEST_F(EditorsX11Test, PicturesAndADocumentAddedThroughThePopupsReachTheChatAppAfterASync) {
    const fs::path red = fixtures::SaveQuadrants(m_home / "红.png", 40, 40, ImageFormat::Png);
    const fs::path blue = fixtures::SaveQuadrants(m_home / "blue.png", 44, 36, ImageFormat::Png);
    const fs::path document = m_home / "价目表.pdf";
    std::ofstream(document) << "%PDF-1.4 prices";

    AddFaqItemFields fields;
    fields.addMode = true;
    fields.categoryId = 5;
    fields.scope = 2;
    fields.owner = Owner();
    auto* editor = Make<CAddFaqItemWnd>(fields, u"新建话术");
    const HWND editorHwnd = editor->GetHWND();
    editor->GetPaintManager().FindControl<CEditUI>(u"faqquestionedit")->SetText(u"价目表");
    editor->GetAnswerBox()->InsertText(u"请查收价目表");
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return !XidOf(editorHwnd).empty();
        },
        kWait));
    editor->GetPaintManager().UpdateLayout();

    // The agent clicks a tool button of the editor, then the choice of the popup it opens; the
    // open dialog answers as scripted.
    auto choose = [&](const char16_t* tool, const char16_t* popupClass, const char16_t* choice,
                      std::vector<std::u16string> files) {
        Ui().FileDialogs().Answer(std::move(files));
        WhenShown(popupClass, [choice](HWND popup) {
            auto* shown = WindowImplBase::FromHandle(popup);
            ASSERT_TRUE(shown);
            shown->GetPaintManager().UpdateLayout();
            CControlUI* button = shown->GetPaintManager().FindControl(choice);
            ASSERT_TRUE(button);
            const auto [x, y] = Middle(*button);
            Xdo({"windowactivate", "--sync", XidOf(popup)});
            Xdo({"mousemove", "--window", XidOf(popup), x, y, "click", "1"});
        });
        const auto [x, y] = Middle(*editor->GetPaintManager().FindControl(tool));
        Xdo({"windowactivate", "--sync", XidOf(editorHwnd)});
        Xdo({"mousemove", "--window", XidOf(editorHwnd), x, y, "click", "1"});
    };
    const size_t dialogsBefore = Ui().FileDialogs().Requests().size();
    choose(u"imagebtn", u"CAddFaqImageWnd", u"select_local_image_btn", {FromFsPath(red), FromFsPath(blue)});
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return editor->GetAnswerBox()->GetImageCount() == 2;
        },
        kWait))
        << Log();
    choose(u"filebtn", u"CAddFaqFileWnd", u"select_file_btn", {FromFsPath(document)});
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return editor->Attachments().size() == 1;
        },
        kWait))
        << Log();
    stepTimer.stop();
    const std::vector<FileDialogRequest> dialogs = Ui().FileDialogs().Requests();
    ASSERT_EQ(dialogs.size(), dialogsBefore + 2);
    EXPECT_EQ(dialogs[dialogsBefore].title, u"请选择图片（按住Ctrl多选）");
    EXPECT_EQ(dialogs[dialogsBefore + 1].title, u"请选择文件（按住Ctrl多选）");
    EXPECT_EQ(editor->GetAnswerText().text, u"请查收价目表#图1##图2#");

    editor->GetPaintManager().FindControl<CButtonUI>(u"saveFaqItemBtn")->Activate();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return !IsWindow(editorHwnd);
        },
        kWait))
        << Log();
    const auto adds = FieldsOf("/client/answer/add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].at("localId"), document.string());
    ASSERT_EQ(OwnerGot().Of(WM_ADDFAQ_OK).size(), 1u);
    const int id = static_cast<int>(OwnerGot().Of(WM_ADDFAQ_OK)[0].lParam);

    // Only the sync brings the reply back: the row the add stored is gone first.
    View().Exec("DELETE FROM T_Faq_Info WHERE Id = " + std::to_string(id));
    synctest::ResultWindow syncWindow(u"parlavox_TestSyncWnd");
    FaqSyncRequest request;
    request.window = syncWindow.Handle();
    FaqSyncWorker worker(request);
    worker.Start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return !syncWindow.Of(WM_THREADFINISH).empty() || !syncWindow.Of(WM_THREADFINISH_NG).empty();
        },
        kWait));
    ASSERT_EQ(syncWindow.Of(WM_THREADFINISH).size(), 1u) << Log();
    GlobalData& data = GlobalData::GetInstance();
    data.ReloadFaqCache();
    const KnowledgeNode* reply = data.faqConf.FindFaq(id);
    ASSERT_TRUE(reply) << "the sync did not bring the reply back";
    const AddFaqItemFields reopened = FieldsOfReply(*reply);
    EXPECT_EQ(reopened.fileListAtOpen, FromFsPath(document));
    const std::vector<std::u16string> stored = SplitImageList(reply->Image);
    ASSERT_EQ(stored.size(), 2u);

    // Sent into the fake chat app in front: the text with both pictures, then the file.
    FakeChatApp app({"--class", "fakechat,FakeChat"});
    ASSERT_TRUE(app.Ready(kWait));
    ConfigManager& config = ConfigManager::GetInstance();
    config.GetSystemSetting().sendInterval = 0;
    config.ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat","hook":10,"click":0}]}})");
    const HWND appHwnd = HandleFromForeignId(app.Window());
    std::unique_ptr<FollowEntry> entry = FindSupportIMForWindow(appHwnd);
    ASSERT_TRUE(entry);
    FollowManager& follow = FollowManager::GetInstance();
    follow.currentEntry = follow.Insert(std::move(entry));
    follow.frontWindow = appHwnd;
    Xdo({"windowactivate", "--sync", std::to_string(app.Window())});
    ASSERT_TRUE(WaitUntil([&] { return desktop->ForegroundWindow() == appHwnd; }, kWait));
    SendFaq2IM(reply, false);

    const nlohmann::json pictures = app.Next("paste", kWait);
    ASSERT_TRUE(pictures.is_object()) << Log();
    const auto targets = Targets(pictures);
    ASSERT_TRUE(targets.contains("QQ_Unicode_RichEdit_Format")) << pictures.dump();
    const std::string& rich = targets.at("QQ_Unicode_RichEdit_Format");
    for (const std::u16string& path : stored) {
        const std::string local = Utf16ToUtf8(GetLocalImagePath(path));
        EXPECT_NE(rich.find(local), std::string::npos) << local;
        EXPECT_TRUE(FileExists(GetLocalImagePath(path)));
    }
    EXPECT_NE(targets.at("text/plain").find("请查收价目表"), std::string::npos) << targets.at("text/plain");
    const nlohmann::json file = app.Next("paste", kWait);
    ASSERT_TRUE(file.is_object()) << Log();
    const std::string uris = Targets(file)["text/uri-list"];
    // The name is sent percent-encoded: 价目表.pdf.
    EXPECT_NE(uris.find("file://" + m_home.string()), std::string::npos) << uris;
    EXPECT_NE(uris.find("%E4%BB%B7%E7%9B%AE%E8%A1%A8.pdf"), std::string::npos) << uris;
    FaqSender::GetInstance().Queue().WaitIdle();
    follow.ResetForTest();
    config.ResetForTest();
}

} // namespace
