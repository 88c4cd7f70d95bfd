// The phrase manager against the stand-in through the task manager's HTTP task thread: the exact
// requests of add, delete and order, what the service keeps afterwards, and the failures the agent
// is told of.

#include "SyncTestSupport.h"

#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "kbwindow/PhraseListItemUI.h"
#include "kbwindow/PhraseWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowStyles.h"
#include "shell/SettingWnd.h"

#include <gmock/gmock.h>

namespace {

using namespace synctest;
using ::testing::ElementsAre;

class PhraseWndServiceTest : public ServiceDbTest {
protected:
    void SetUp() override {
        ServiceDbTest::SetUp();
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = true;
        // Drag's pixel offsets are chosen against the layout at this scale.
        data.dpiScale = 100;
        // What the last sync brought: the stand-in's two sample phrases.
        data.phrases = {Phrase{}, Phrase{}};
        data.phrases[0].Id = 1;
        data.phrases[0].Text = u"您好";
        data.phrases[0].ShowOrder = 1;
        data.phrases[1].Id = 2;
        data.phrases[1].Text = u"稍等";
        data.phrases[1].ShowOrder = 2;
        // The dialog's requests are served on this thread; it is started before the window so the
        // first action already has it.
        TaskManager::GetInstance().StartHttpThread();
        m_window = WindowImplBase::New<CPhraseWnd>(m_opener.Handle());
        m_hwnd = m_window->Create(nullptr, kTitlePhrase, UI_WNDSTYLE_DIALOG, 0);
        ASSERT_TRUE(m_hwnd);
        // Rows have positions only after a layout, and Drag reads them.
        Settle();
    }
    void TearDown() override {
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        Ui().PumpUntilIdle();
        GlobalData::GetInstance().phrases.clear();
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    // Pumped before and after the layout, so rows that an answer added or moved have their
    // positions before a test reads them.
    void Settle() {
        Ui().PumpUntilIdle();
        m_window->GetPaintManager().UpdateLayout();
        Ui().PumpUntilIdle();
    }
    // Until the answer of the request under way is in.
    bool Answered() {
        // Settled even when the wait runs out, so the checks after it read the rows as they ended
        // up.
        const bool done = RunUntil([this] { return !m_window->IsBusy(); });
        Settle();
        return done;
    }
    void Add(std::u16string_view text) {
        m_window->GetPaintManager().FindControl<CEditUI>(u"addphraseedit")->SetText(text);
        m_window->GetPaintManager().FindControl<CButtonUI>(u"addphrasebtn")->Activate();
    }
    void Delete(int row) {
        // Queued before the click because the delete asks its question in a message box; IDYES
        // confirms it.
        Ui().MessageBoxes().Answer(IDYES);
        m_window->GetRow(row)->GetDeleteButton()->Activate();
    }
    // Presses at the row's centre, moves in four steps of dy/4 and releases at dy; for dy -70 the
    // pointer passes -17, -35, -52 and -70.
    void Drag(int row, int dy) {
        const RECT& rc = m_window->GetRow(row)->GetPos();
        const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        auto mouse = [this](UINT message, int x, int y, WPARAM keys) {
            SendMessage(m_hwnd, message, keys, MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y)));
        };
        mouse(WM_MOUSEMOVE, pt.x, pt.y, 0);
        mouse(WM_LBUTTONDOWN, pt.x, pt.y, MK_LBUTTON);
        for (int i = 1; i <= 4; ++i) {
            mouse(WM_MOUSEMOVE, pt.x, pt.y + dy * i / 4, MK_LBUTTON);
        }
        mouse(WM_LBUTTONUP, pt.x, pt.y + dy, 0);
    }
    // The phrases as the stand-in keeps them: "id:text".
    std::vector<std::string> ServicePhrases() {
        std::vector<std::string> out;
        const nlohmann::json data = Service().Snapshot();
        for (const auto& row : data["phrases"]) {
            out.push_back(std::to_string(row.value("id", 0)) + ":" + row.value("phrase", ""));
        }
        return out;
    }
    static std::vector<std::string> LocalPhrases() {
        std::vector<std::string> out;
        for (const Phrase& phrase : GlobalData::GetInstance().phrases) {
            out.push_back(std::to_string(phrase.Id) + ":" + Utf16ToUtf8(phrase.Text));
        }
        return out;
    }
    // Empty when no box was shown.
    std::u16string LastBox() {
        const auto boxes = Ui().MessageBoxes().Requests();
        return boxes.empty() ? std::u16string() : boxes.back().text;
    }

    RecordingWindow m_opener{u"parlavox_MiniChatWnd"};
    CPhraseWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(PhraseWndServiceTest, AddDeleteAndOrderReachTheServiceAsTheyShouldAndTheListFollows) {
    // The spaces around the text are trimmed before it is sent, as the expected field shows.
    Add(u"  马上为您处理 ");
    ASSERT_TRUE(Answered());
    const auto adds = FieldsOf("/client/phrase/add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0], (std::map<std::string, std::string>{{"phrase", "马上为您处理"}}));
    EXPECT_THAT(ServicePhrases(), ElementsAre("1:您好", "2:稍等", "3:马上为您处理"));
    EXPECT_THAT(LocalPhrases(), ElementsAre("1:您好", "2:稍等", "3:马上为您处理"));
    EXPECT_EQ(GlobalData::GetInstance().phrases.back().ShowOrder, 3);

    // Row 2, the new phrase, dragged 70 pixels up lands first: the order sent is 3,1,2.
    Drag(2, -70);
    ASSERT_TRUE(Answered());
    const auto orders = FieldsOf("/client/phrase/sort");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], (std::map<std::string, std::string>{{"phraseIds", "3,1,2"}}));
    EXPECT_THAT(ServicePhrases(), ElementsAre("3:马上为您处理", "1:您好", "2:稍等"));
    EXPECT_THAT(LocalPhrases(), ElementsAre("3:马上为您处理", "1:您好", "2:稍等"));

    // After the reorder, row 1 is phrase 1.
    Delete(1);
    ASSERT_TRUE(Answered());
    const auto deletes = FieldsOf("/client/phrase/delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0], (std::map<std::string, std::string>{{"phraseId", "1"}}));
    EXPECT_THAT(ServicePhrases(), ElementsAre("3:马上为您处理", "2:稍等"));
    EXPECT_THAT(LocalPhrases(), ElementsAre("3:马上为您处理", "2:稍等"));
    // Only one box, so none of the three steps reported a failure.
    EXPECT_TRUE(Ui().MessageBoxes().Requests().size() == 1u); // the question of the delete only
}

TEST_F(PhraseWndServiceTest, APhraseTheServiceNoLongerKnowsCannotBeDeletedAndStays) {
    // Another client deleted it meanwhile.
    Service().EditData([](nlohmann::json& data) { data["phrases"].erase(1); });
    Delete(1);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(LastBox(), u"短语不存在");
    EXPECT_THAT(LocalPhrases(), ElementsAre("1:您好", "2:稍等"));
    // The row stays in the dialog as well as in the list.
    EXPECT_EQ(m_window->GetRowCount(), 2);
}

TEST_F(PhraseWndServiceTest, ARefusedOrderLeavesTheRowsInTheOrderTheServiceKeeps) {
    // A phrase added elsewhere after the last sync: the order the dialog sends misses it.
    Service().EditData([](nlohmann::json& data) { data["phrases"].push_back({{"id", 9}, {"phrase", "再见"}}); });
    // Row 0 dragged 40 pixels down passes row 1, so the dialog sends 2,1; the service holds 9 too
    // and refuses.
    Drag(0, 40);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(FieldsOf("/client/phrase/sort").at(0).at("phraseIds"), "2,1");
    EXPECT_EQ(LastBox(), u"短语已变化，请刷新后重试");
    EXPECT_THAT(LocalPhrases(), ElementsAre("1:您好", "2:稍等"));
    EXPECT_EQ(m_window->GetRow(0)->GetPhraseText(), u"您好");
    // The index shows the position with two digits.
    EXPECT_EQ(m_window->GetRow(0)->GetIndexText(), u"01. ");
    EXPECT_THAT(ServicePhrases(), ElementsAre("1:您好", "2:稍等", "9:再见"));
}

TEST_F(PhraseWndServiceTest, AFailedAddNamesTheFailureWithTheStatusAndKeepsTheText) {
    // Every add answers with status 500.
    Server().SetFault("/client/phrase/add", standin::Fault::Status(500));
    Add(u"收到");
    ASSERT_TRUE(Answered());
    // The transport's own message, which names the status.
    EXPECT_THAT(Utf16ToUtf8(LastBox()), ::testing::HasSubstr("（错误码：0-500）"));
    EXPECT_THAT(LocalPhrases(), ElementsAre("1:您好", "2:稍等"));
    // The text stays in the edit, so the agent can send it again.
    EXPECT_EQ(m_window->GetPaintManager().FindControl<CEditUI>(u"addphraseedit")->GetText(), u"收到");
    EXPECT_THAT(ServicePhrases(), ElementsAre("1:您好", "2:稍等"));
}

TEST_F(PhraseWndServiceTest, TheLinkToThePhraseBarSettingsTurnsTheOpenSettingsWindowToThatPage) {
    // A settings window opened with no owner; the link is expected to find it and turn it to page
    // 2.
    auto* settings = WindowImplBase::New<CSettingWnd>(0);
    ASSERT_TRUE(settings->Create(nullptr, kTitleSetting, UI_WNDSTYLE_DIALOG, 0));
    m_window->GetPaintManager().FindControl<CButtonUI>(u"set_phrase_btn")->Activate();
    Ui().PumpUntilIdle();
    EXPECT_EQ(settings->GetPage(), 2);
    DestroyWindow(settings->GetHWND());
}

} // namespace
