/*
 * Pages through the guide pictures. Next moves forward and closes with IDOK after the last page;
 * previous moves back and closes with IDOK before the first. ShowPage sets both captions and the
 * background picture.
 */
#include "shell/GuideWnd.h"

#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"

#include <string>

namespace {

constexpr std::u16string_view kStart = u"开始";
constexpr std::u16string_view kContinue = u"继续";
constexpr std::u16string_view kDone = u"我知道了";
constexpr std::u16string_view kSkip = u"跳过，直接用";
constexpr std::u16string_view kPrevious = u"上一个";

} // namespace

// Page 3 gives "image/guide_3.png".
std::u16string CGuideWnd::PageImage(int page) {
    const std::string number = std::to_string(page);
    return u"image/guide_" + std::u16string(number.begin(), number.end()) + u".png";
}

void CGuideWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleGuide);
    }
    m_layout = m_pm.FindControl(u"v_layout");
    m_next = m_pm.FindControl<CButtonUI>(u"nextbtn");
    m_last = m_pm.FindControl<CButtonUI>(u"lastbtn");
    auto onClick = [](auto handler) {
        return [handler](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                handler();
            }
            return true;
        };
    };
    if (m_next) {
        m_next->OnNotify += onClick([this] { OnNext(); });
    }
    if (m_last) {
        m_last->OnNotify += onClick([this] { OnPrevious(); });
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// From page 14 the page becomes 15 and the window closes instead of showing a page.
void CGuideWnd::OnNext() {
    ++m_page;
    if (m_page > kPageCount) {
        Close(IDOK);
        return;
    }
    ShowPage();
}

// On page 1 this is the skip button: the page drops to 0 and the guide closes.
void CGuideWnd::OnPrevious() {
    --m_page;
    if (m_page < 1) {
        Close(IDOK);
        return;
    }
    ShowPage();
}

// Page 1 shows start and skip, pages 2 to 13 continue and previous, and page 14 done and previous.
void CGuideWnd::ShowPage() {
    if (m_next) {
        m_next->SetText(m_page == kPageCount ? kDone : m_page == 1 ? kStart : kContinue);
    }
    if (m_last) {
        m_last->SetText(m_page == 1 ? kSkip : kPrevious);
    }
    if (m_layout) {
        m_layout->SetBkImage(PageImage(m_page));
    }
}
