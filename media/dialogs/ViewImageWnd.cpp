/*
 * Shows a list of picture paths one at a time: SetImages stores the list and start index, and
 * Refresh draws the current picture and sets the previous and next buttons and the counter.
 * ShowCurrentImage reads the picture's size, fits it into m_box, the image control's skin size,
 * and shows it in either the plain control or the GIF control. Buttons, arrow keys and Esc move or
 * close, and losing focus closes too. OpenViewImageWnd keeps a single viewer open at a time.
 */
#include "media/dialogs/ViewImageWnd.h"

#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "media/ImageUtils.h"
#include "platform/dui/GifAnimUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace {
// Used when the skin gives the image control no fixed size.
constexpr SIZE kDefaultBox{520, 768};
constexpr DWORD kViewerStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
} // namespace

CViewImageWnd::~CViewImageWnd() {
    if (m_image) {
        // Drops the picture and stops the animation before the controls go away with the window.
        m_image->SetBkImage(u"");
    }
    if (m_gif) {
        m_gif->StopGif();
    }
}

void CViewImageWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"caption_label")) {
        caption->SetText(kProductCaption);
    }
    m_image = m_pm.FindControl(u"image_ctrl");
    m_gif = m_pm.FindControl<CGifAnimUI>(u"image_gif");
    m_previous = m_pm.FindControl(u"previous_btn");
    m_next = m_pm.FindControl(u"next_btn");
    m_counter = m_pm.FindControl<CLabelUI>(u"image_label");
    // The toolkit hands out fixed sizes already scaled to the screen.
    m_box = m_image ? SIZE{m_image->GetFixedWidth(), m_image->GetFixedHeight()} : SIZE{};
    if (m_box.cx <= 0 || m_box.cy <= 0) {
        m_box = kDefaultBox;
    }
    // Draws whatever SetImages stored before the window existed.
    Refresh();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CViewImageWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const std::u16string& name = msg.pSender->GetName();
        if (name == u"previous_btn") {
            ShowPrevious();
            return;
        }
        if (name == u"next_btn") {
            ShowNext();
            return;
        }
        if (name == u"closebtn") {
            Close(1);
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

LRESULT CViewImageWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        // Losing focus closes the viewer with 1, the same code as Esc and the close box.
        if (uMsg == WM_KILLFOCUS) {
            bHandled = TRUE;
            Close(1);
            return 0;
        }
        if (uMsg == WM_KEYDOWN) {
            // Every key press is taken as handled, including keys other than Esc and the arrows.
            bHandled = TRUE;
            if (wParam == VK_ESCAPE) {
                Close(1);
            } else if (wParam == VK_LEFT) {
                ShowPrevious();
            } else if (wParam == VK_RIGHT) {
                ShowNext();
            }
            return 0;
        }
    } catch (const std::exception& e) {
        // A throw is logged and the message then passes on to the base handler.
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CViewImageWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CViewImageWnd::SetImages(const std::vector<std::u16string>& images, int index) {
    m_images = images;
    // Out-of-range indexes start at 0; with an empty list the index is 0 and ShowCurrentImage
    // draws nothing.
    m_index = index < 0 || index >= static_cast<int>(m_images.size()) ? 0 : index;
    // Before Create there are no controls; InitWindow draws instead.
    if (m_hWnd) {
        Refresh();
    }
}

void CViewImageWnd::ShowPrevious() {
    const int count = static_cast<int>(m_images.size());
    if (count < 2) {
        return;
    }
    // Wraps around: with 3 pictures, previous from index 0 goes to 2.
    m_index = m_index == 0 ? count - 1 : m_index - 1;
    Refresh();
}

void CViewImageWnd::ShowNext() {
    const int count = static_cast<int>(m_images.size());
    if (count < 2) {
        return;
    }
    // With 3 pictures, next from index 2 goes back to 0.
    m_index = m_index + 1 >= count ? 0 : m_index + 1;
    Refresh();
}

bool CViewImageWnd::ShowsGif() const {
    return m_gif && m_gif->IsOwnVisible();
}

void CViewImageWnd::Refresh() {
    ShowCurrentImage();
    const int count = static_cast<int>(m_images.size());
    if (m_previous) {
        m_previous->SetVisible(count > 1);
    }
    if (m_next) {
        m_next->SetVisible(count > 1);
    }
    if (m_counter) {
        // A single picture gets no counter; the second of five reads "2 / 5".
        m_counter->SetText(count < 2 ? std::u16string()
                                     : AsciiToUtf16(std::to_string(m_index + 1) + " / " + std::to_string(count)));
    }
}

SIZE CViewImageWnd::FitIntoBox(SIZE image, bool gif) const {
    // A GIF that already fits keeps its own size, so its frames are not rescaled.
    if (gif && image.cx <= m_box.cx && image.cy <= m_box.cy) {
        return image;
    }
    // The smaller ratio keeps the aspect: in a 520×768 box, 1040×600 gives min(0.5, 1.28) = 0.5,
    // so 520×300. A still 260×384 is enlarged by 2 to 520×768. Both image sides are at least 1, as
    // ShowCurrentImage ensures.
    const double factor = std::min(static_cast<double>(m_box.cx) / image.cx, static_cast<double>(m_box.cy) / image.cy);
    return SIZE{static_cast<int>(image.cx * factor), static_cast<int>(image.cy * factor)};
}

void CViewImageWnd::ShowCurrentImage() {
    if (!m_image || m_images.empty() || m_index < 0 || m_index >= static_cast<int>(m_images.size())) {
        return;
    }
    const std::u16string& path = m_images[m_index];
    const ImageSize size = GetImageSize(path);
    SIZE image{size.width, size.height};
    // An unreadable size falls back to the box, which then fits exactly.
    if (image.cx < 1 || image.cy < 1) {
        image = m_box;
        Logger::GetInstance().Warn("fail to load image, use default dimensions. image is " + Utf16ToUtf8(path));
    }
    // A GIF file with no GIF control in the skin is shown as a still picture.
    const bool gif = IsGifFile(path) && m_gif;
    m_shown = FitIntoBox(image, gif);
    // Fixed sizes are given at 100 %: the toolkit scales them to the screen.
    const GlobalData& data = GlobalData::GetInstance();
    const int width = data.adaptDpi ? data.ScaleFromDpi(m_shown.cx) : m_shown.cx;
    const int height = data.adaptDpi ? data.ScaleFromDpi(m_shown.cy) : m_shown.cy;
    if (gif) {
        // Only one of the two controls is visible at a time, and the hidden one is emptied or
        // stopped.
        m_image->SetVisible(false);
        m_image->SetBkImage(u"");
        m_gif->SetVisible(true);
        m_gif->SetFixedWidth(width);
        m_gif->SetFixedHeight(height);
        m_gif->SetBkImage(path);
    } else {
        if (m_gif) {
            m_gif->SetVisible(false);
            m_gif->StopGif();
        }
        m_image->SetVisible(true);
        m_image->SetFixedWidth(width);
        m_image->SetFixedHeight(height);
        m_image->SetBkImage(path);
    }
}

int OpenViewImageWnd(HWND parent, const std::vector<std::u16string>& images, int index) {
    // Any open viewer with the same class and title comes to the front instead, and the caller
    // gets -1.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CViewImageWnd"), kTitleViewImage)) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CViewImageWnd>();
    window->SetImages(images, index);
    if (!window->Create(parent, kTitleViewImage, kViewerStyle, 0)) {
        return -1;
    }
    window->CenterWindow();
    // Returns the close code, which is 1 on every close path in this window.
    return static_cast<int>(window->ShowModal());
}
