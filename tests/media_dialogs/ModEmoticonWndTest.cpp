// The emoticon edit: the keyword's length rule, an unchanged keyword, the request it queues, and
// the service's answer.

#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "media/dialogs/ModEmoticonWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

#include <gtest/gtest.h>

namespace {

// Opens the keyword editor on emoticon 42 with a given old keyword. The task sender only stores
// requests, so tests answer by posting the WM_MOD_EMOTICON messages themselves.
class ModEmoticonWndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE)); }
    void TearDown() override {
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        m_ui.PumpUntilIdle();
        CPaintManagerUI::ClearResourceZip();
    }
    CModEmoticonWnd* Open(std::u16string title) {
        // 42 is sent as emoticonId, and the path is sent back unchanged as path.
        ModEmoticonFields fields{42, std::move(title), u"", u"emoticon/abc.gif", m_owner.Handle()};
        m_window = WindowImplBase::New<CModEmoticonWnd>(
            fields, [this](std::unique_ptr<HttpTask> task) { m_tasks.push_back(std::move(task)); });
        m_hwnd = m_window->Create(nullptr, u"修改表情", UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(m_hwnd);
        m_ui.PumpUntilIdle();
        return m_window;
    }
    void Type(std::u16string_view text) {
        m_window->GetPaintManager().FindControl<CEditUI>(u"image_title_edit")->SetText(text);
    }
    void Save() {
        m_window->GetPaintManager().FindControl<CButtonUI>(u"save_image_btn")->Activate();
        m_ui.PumpUntilIdle();
    }
    bool Enabled() { return m_window->GetPaintManager().FindControl(u"v_layout")->IsEnabled(); }

    UiTestHarness m_ui;
    RecordingWindow m_owner;
    std::vector<std::unique_ptr<HttpTask>> m_tasks;
    CModEmoticonWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(ModEmoticonWndTest, TheKeywordRuleDecidesWhatIsSent) {
    // Fifty characters is the limit: exactly fifty is sent, fifty-one stops with the length
    // status, and an empty keyword is allowed.
    const std::u16string fifty(50, u'字');
    const struct {
        std::u16string before;
        std::u16string typed;
        bool sent;
        std::u16string status;
    } cases[] = {
        {u"旧", fifty, true, u""},
        {u"旧", fifty + u"字", false, u"关键词超长（最大50）"},
        {u"旧", u"", true, u""},
        {u"a||| |||c", u"a||| |||c", false, u""}, // unchanged: closes, nothing sent
    };
    for (const auto& c : cases) {
        m_tasks.clear();
        Open(c.before);
        Type(c.typed);
        Save();
        ASSERT_EQ(m_tasks.size(), c.sent ? 1u : 0u) << Utf16ToUtf8(c.typed);
        if (c.sent) {
            EXPECT_EQ(m_tasks[0]->kind, 67);
            EXPECT_NE(m_tasks[0]->url.find("/client/emoticon/update"), std::string::npos);
            EXPECT_EQ(m_tasks[0]->fields, (std::map<std::string, std::string>{{"emoticonId", "42"},
                                                                               {"getFlag", "1"},
                                                                               {"title", Utf16ToUtf8(c.typed)},
                                                                               {"path", "emoticon/abc.gif"}}));
            // Replies come back to the dialog itself, and the form stays disabled until one
            // arrives.
            EXPECT_EQ(m_tasks[0]->replyWindow, m_hwnd);
            EXPECT_FALSE(Enabled());
        } else if (!c.status.empty()) {
            EXPECT_EQ(m_window->GetStatusText(), c.status);
            EXPECT_TRUE(IsWindow(m_hwnd));
        } else {
            EXPECT_FALSE(IsWindow(m_hwnd));
        }
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
            m_ui.PumpUntilIdle();
        }
    }
}

// A refusal puts the service text in the status, enables the form again and restores the save
// button's text, so a second save queues another task. OK then reaches the owner once and closes
// the dialog.
TEST_F(ModEmoticonWndTest, ARefusalStaysOpenWithItsTextAndAnAcceptanceTellsTheOwner) {
    Open(u"旧");
    Type(u"新");
    Save();
    auto refusal = std::make_unique<TaskReply>();
    refusal->message = u"关键词重复";
    PostMessage(m_hwnd, WM_MOD_EMOTICON_NG, 0, 0, std::move(refusal));
    m_ui.PumpUntilIdle();
    EXPECT_NE(m_window->GetStatusText().find(u"关键词重复"), std::u16string::npos);
    EXPECT_TRUE(Enabled());
    EXPECT_EQ(m_window->GetPaintManager().FindControl<CButtonUI>(u"save_image_btn")->GetText(), u"保存");

    Save();
    EXPECT_EQ(m_tasks.size(), 2u);
    // This post carries no reply object; the message alone is enough for the OK.
    PostMessage(m_hwnd, WM_MOD_EMOTICON_OK, 0, 0);
    m_ui.PumpUntilIdle();
    EXPECT_EQ(m_owner.Count(WM_MOD_EMOTICON_OK), 1u);
    EXPECT_FALSE(IsWindow(m_hwnd));
}

} // namespace
