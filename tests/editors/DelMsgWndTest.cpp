// The delete confirmation against the stand-in: the request of each mode, the forwarded success
// with the deleted id, and a failure that keeps the dialog for another try.

#include "EditorTestSupport.h"

#include "editors/DelMsgWnd.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"

namespace {

using namespace editortest;
using Fields = std::map<std::string, std::string>;

class DelMsgWndTest : public EditorTest {
protected:
    // The owner is always the fixture's window, so the forwarded result is recorded; Make builds
    // the dialog and pumps it without a modal loop.
    CDelMsgWnd* Open(DelMsgFields fields) {
        fields.owner = Owner();
        m_window = Make<CDelMsgWnd>(fields, u"删除");
        m_hwnd = m_window->GetHWND();
        return m_window;
    }
    CPaintManagerUI& Pm() { return m_window->GetPaintManager(); }
    void Confirm() { Pm().FindControl<CButtonUI>(u"delBtn")->Activate(); }

    CDelMsgWnd* m_window = nullptr;
    HWND m_hwnd = nullptr;
};

TEST_F(DelMsgWndTest, EachModeSendsItsRequestAndForwardsTheDeletedId) {
    struct Case {
        int mode;
        int id;
        std::u16string caption;
        std::string path;
        Fields sent;
        UINT forwarded;
    };
    // The stand-in holds reply 7 and category 10.
    const Case cases[] = {
        {1, 7, u"删除话术", "/client/answer/delete", {{"getFlag", "1"}, {"answerId", "7"}}, WM_DELFAQ_OK},
        {2, 10, u"删除分类", "/client/category/delete", {{"getFlag", "1"}, {"categoryId", "10"}}, WM_DELCATE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Open({c.id, u"确实要删除吗？", c.mode});
        EXPECT_EQ(Pm().FindControl<CLabelUI>(u"windowcaption")->GetText(), c.caption);
        EXPECT_EQ(Pm().FindControl<CLabelUI>(u"delMsg")->GetText(), u"确实要删除吗？");
        Confirm();
        // This is checked right after Confirm, before any pumping: while the request runs, the
        // button reads 提交中 and the whole layout is disabled.
        EXPECT_EQ(Pm().FindControl<CButtonUI>(u"delBtn")->GetText(), u"提交中");
        EXPECT_FALSE(Pm().FindControl(u"v_layout")->IsEnabled());
        // RunUntil pumps until the dialog closes on the reply; each mode sends exactly one
        // request, carrying getFlag and the id.
        ASSERT_TRUE(RunUntil([&] { return Closed(m_hwnd); }));
        ASSERT_EQ(FieldsOf(c.path).size(), 1u);
        EXPECT_EQ(FieldsOf(c.path)[0], c.sent);
        ASSERT_EQ(OwnerGot().Of(c.forwarded).size(), 1u);
        // The forwarded message carries the deleted id in wParam.
        EXPECT_EQ(OwnerGot().Of(c.forwarded)[0].wParam, static_cast<WPARAM>(c.id));
    }
}

TEST_F(DelMsgWndTest, AFailureShowsItsTextAndASecondConfirmClearsItFirst) {
    // Another agent deleted category 3 meanwhile: the service refuses with its own message.
    DeleteAtService("categories", 3);
    Open({3, u"确实要删除分类吗？", 2});
    Confirm();
    // The service's refusal text appears in the status line, and the dialog is restored: red text
    // (0xFFFF0000), the button back to 删除, the layout enabled again, nothing forwarded.
    ASSERT_TRUE(RunUntil([&] { return !m_window->GetStatusText().empty(); }));
    EXPECT_THAT(Utf16ToUtf8(m_window->GetStatusText()), ::testing::HasSubstr("分类不存在"));
    EXPECT_EQ(Pm().FindControl<CLabelUI>(u"statusInfo")->GetTextColor(), 0xFFFF0000u);
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"delBtn")->GetText(), u"删除");
    EXPECT_TRUE(Pm().FindControl(u"v_layout")->IsEnabled());
    EXPECT_TRUE(OwnerGot().All().empty());

    // Now the service answers the same path with HTTP status 500.
    Server().SetFault("/client/category/delete", standin::Fault::Status(500));
    Confirm();
    // This is read at once, before the reply: a second confirm empties the old status first.
    EXPECT_EQ(m_window->GetStatusText(), u"");
    ASSERT_TRUE(RunUntil([&] { return !m_window->GetStatusText().empty(); }));
    // A status failure shows as the code "0-500", and the dialog stays open.
    EXPECT_THAT(Utf16ToUtf8(m_window->GetStatusText()), ::testing::HasSubstr("（错误码：0-500）"));
    EXPECT_FALSE(Closed(m_hwnd));
}

TEST_F(DelMsgWndTest, AnUnknownModeSendsNothingAndCloses) {
    // Mode 0 is neither 1 nor 2: the caption falls back to 删除确认, and confirming closes the dialog
    // without any request.
    Open({10, u"?", 0});
    EXPECT_EQ(Pm().FindControl<CLabelUI>(u"windowcaption")->GetText(), u"删除确认");
    Confirm();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed(m_hwnd));
    EXPECT_TRUE(Server().Requests().empty());
}

} // namespace
