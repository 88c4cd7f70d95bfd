/*
 * Plays a multi-frame image named by bkimage, one frame at a time. Each tick of the control's
 * single frame timer advances m_frame and re-arms the timer with the delay of the new frame, so
 * frames can last different times. PaintBkImage draws only the current frame.
 */
#include "platform/dui/GifAnimUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

namespace {

constexpr UINT kFrameTimer = 1;

} // namespace

CGifAnimUI::~CGifAnimUI() {
    if (m_manager) {
        m_manager->KillTimer(this, kFrameTimer);
    }
}

const TImageInfo* CGifAnimUI::Image() const {
    // The image is looked up by name on every call and never cached.
    return m_bkImage.empty() ? nullptr : CPaintManagerUI::GetImage(m_bkImage);
}

int CGifAnimUI::GetFrameCount() const {
    const TImageInfo* image = Image();
    return image ? static_cast<int>(image->frames.size()) : 0;
}

void CGifAnimUI::ArmTimer() {
    const TImageInfo* image = Image();
    // A missing image or a single frame never arms the timer, so a still image stays at frame 0.
    if (!m_manager || !image || image->frames.size() < 2) {
        return;
    }
    // The frame index wraps around the delay list's length.
    const size_t index = static_cast<size_t>(m_frame) % image->delaysMs.size();
    m_manager->SetTimer(this, kFrameTimer, static_cast<UINT>(image->delaysMs[index]));
}

void CGifAnimUI::PlayGif() {
    if (m_playing) {
        return;
    }
    m_playing = true;
    ArmTimer();
}

void CGifAnimUI::PauseGif() {
    m_playing = false;
    if (m_manager) {
        m_manager->KillTimer(this, kFrameTimer);
    }
}

void CGifAnimUI::StopGif() {
    PauseGif();
    m_frame = 0;
    Invalidate();
}

void CGifAnimUI::DoInit() {
    // Autosize fixes the control to the image's own width and height; autoplay is on unless turned
    // off.
    if (m_autoSize) {
        if (const TImageInfo* image = Image()) {
            SetFixedWidth(image->nX);
            SetFixedHeight(image->nY);
        }
    }
    if (m_autoPlay) {
        PlayGif();
    }
}

void CGifAnimUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kFrameTimer) {
        const int count = GetFrameCount();
        if (count > 1 && m_playing) {
            // With 3 frames, frame 2 is followed by frame 0.
            m_frame = (m_frame + 1) % count;
            Invalidate();
            ArmTimer();
        }
        return;
    }
    CControlUI::DoEvent(event);
}

void CGifAnimUI::PaintBkImage(HDC hDC) {
    const TImageInfo* image = Image();
    if (!image) {
        return;
    }
    // Uses the whole image as the source rectangle and draws the current frame.
    CRenderEngine::DrawImage(hDC, *image, m_rcItem, m_rcPaint, RECT{0, 0, image->nX, image->nY}, RECT{}, 255,
                             static_cast<size_t>(m_frame));
}

void CGifAnimUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"autoplay") {
        SetAutoPlay(ParseBoolAttr(value));
    } else if (name == u"autosize") {
        SetAutoSize(ParseBoolAttr(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}
