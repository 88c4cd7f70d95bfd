// The import mode chooser: each of a way's three controls tells the owner that way and closes.

#include "EditorTestSupport.h"

#include "bulk/dialogs/UploadModeWnd.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/ButtonUI.h"

namespace {

using namespace editortest;

// The fixture adds nothing; each case opens its own window.
class UploadModeWndTest : public EditorTest {};

// Each way has several controls, such as button, icon and tip, and each must post the same
// message.
TEST_F(UploadModeWndTest, EveryControlOfAWayPostsItToTheOwnerAndCloses) {
    const std::pair<std::u16string, UINT> cases[] = {
        {u"select_excel_btn", WM_IMPORT_MODE_EXCEL},  {u"select_excel_icon_btn", WM_IMPORT_MODE_EXCEL},
        {u"select_excel_tip_btn", WM_IMPORT_MODE_EXCEL}, {u"select_zip_btn", WM_IMPORT_MODE_PACKAGE},
        {u"select_zip_icon_btn", WM_IMPORT_MODE_PACKAGE}, {u"select_zip_tip_btn", WM_IMPORT_MODE_PACKAGE},
        {u"select_ai_btn", WM_IMPORT_MODE_AI},        {u"select_ai_tip_btn", WM_IMPORT_MODE_AI},
    };
    // Every press closes the window, so each case needs a new one.
    for (const auto& [control, message] : cases) {
        SCOPED_TRACE(Utf16ToUtf8(control));
        auto* window = WindowImplBase::New<CUploadModeWnd>(Owner());
        const HWND hwnd = window->Create(nullptr, u"导入话术", UI_WNDSTYLE_DIALOG, 0);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        // Messages to the owner build up across cases, so the count is taken before the press.
        const size_t before = OwnerGot().Of(message).size();
        window->GetPaintManager().FindControl<CButtonUI>(control)->Activate();
        // The window closes itself after posting; the test waits for that before counting.
        ASSERT_TRUE(RunUntil([&] { return Closed(hwnd); }));
        EXPECT_EQ(OwnerGot().Of(message).size(), before + 1);
    }
}

} // namespace
