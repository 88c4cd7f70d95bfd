// The phrase manager as a real window on an X server (Xvfb with openbox, started by run-under-x;
// Qt on xcb): a phrase row dragged with the mouse by xdotool reaches its new place and the order
// request names the phrases in that order.

#include "E2eSupport.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "kbwindow/PhraseListItemUI.h"
#include "kbwindow/PhraseWnd.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using e2e::WaitUntil;

namespace {

constexpr int kWait = 15000;

Phrase MakePhrase(int id, std::u16string text) {
    Phrase phrase;
    phrase.Id = id;
    phrase.Text = std::move(text);
    phrase.ShowOrder = id;
    return phrase;
}

class PhraseWndX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        // A window mapped while the window manager is still starting may be left unmapped by its
        // adoption; the program starts after the desktop's manager, and so does the test.
        const std::shared_ptr<X11Desktop> desktop = X11Desktop::Open(display);
        ASSERT_TRUE(desktop && desktop->WaitForWindowManager(kWait)) << "no window manager";
        // The X server delivers the pointer in real time.
        ui.Clock().Uninstall();
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = false;
        data.dpiScale = 100;
        data.phrases = {MakePhrase(1, u"您好"), MakePhrase(2, u"稍等"), MakePhrase(3, u"好的"), MakePhrase(4, u"再见")};
        ManagerServices services;
        services.queueTask = [this](std::unique_ptr<HttpTask> task) { tasks.push_back(std::move(task)); };
        window = WindowImplBase::New<CPhraseWnd>(nullptr, std::move(services));
        hwnd = window->Create(nullptr, kTitlePhrase, UI_WNDSTYLE_DIALOG, 0);
        ASSERT_TRUE(hwnd);
        window->CenterWindow();
        ui.PumpUntilIdle();
    }
    void TearDown() override {
        if (IsWindow(hwnd)) {
            DestroyWindow(hwnd);
        }
        ui.PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        data.phrases.clear();
        data.adaptDpi = true;
        CPaintManagerUI::ClearResourceZip();
    }

    // The X window of the dialog, found by its title as another program would find it.
    std::string XWindow() {
        std::string id;
        WaitUntil(
            [&] {
                ui.PumpUntilIdle();
                const e2e::RunResult found =
                    e2e::Run({"xdotool", "search", "--onlyvisible", "--name", "^短语管理$"}, 2000);
                id = found.out.substr(0, found.out.find('\n'));
                return !id.empty();
            },
            kWait);
        return id;
    }
    // One xdotool step, then the events it caused are handled.
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(e2e::Run(args).status, 0);
        WaitUntil(
            [&] {
                ui.PumpUntilIdle();
                return false;
            },
            60);
    }

    UiTestHarness ui;
    CPhraseWnd* window = nullptr;
    HWND hwnd = nullptr;
    std::vector<std::unique_ptr<HttpTask>> tasks;
};

TEST_F(PhraseWndX11Test, AMouseDragOfSeventyPixelsMovesTheRowTwoPlacesDownAndSendsTheNewOrder) {
    const std::string id = XWindow();
    ASSERT_FALSE(id.empty()) << "the dialog did not appear on the X server";
    window->GetPaintManager().UpdateLayout();
    const RECT& rc = window->GetRow(0)->GetPhraseLabel()->GetPos();
    const int x = (rc.left + rc.right) / 2;
    const int y = (rc.top + rc.bottom) / 2;
    Xdo({"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
    Xdo({"mousedown", "1"});
    for (int dy = 10; dy <= 70; dy += 10) {
        Xdo({"mousemove", "--window", id, std::to_string(x), std::to_string(y + dy)});
    }
    Xdo({"mouseup", "1"});
    ASSERT_TRUE(WaitUntil(
        [&] {
            ui.PumpUntilIdle();
            return !tasks.empty();
        },
        kWait))
        << "no order was sent; the row saw the press at " << window->GetRow(0)->GetDownPoint().y
        << " and the pointer last at " << window->GetRow(0)->GetLastPoint().y;
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->kind, 30);
    EXPECT_EQ(tasks[0]->fields, (std::map<std::string, std::string>{{"phraseIds", "2,3,1,4"}}));
    EXPECT_EQ(window->GetRow(2)->GetPhraseText(), u"您好");
    EXPECT_EQ(window->GetRow(2)->GetIndexText(), u"03. ");
}

} // namespace
