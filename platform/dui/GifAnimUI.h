#pragma once

#include "platform/dui/ControlUI.h"

struct TImageInfo;

// An animated picture ("bkimage" names a GIF of the skin or the disk). Frames advance on the
// window's timers, so a test clock drives them.
class CGifAnimUI : public CControlUI {
public:
    ~CGifAnimUI() override;

    std::u16string_view GetClass() const override { return u"GifAnimUI"; }

    void PlayGif();
    void PauseGif();
    void StopGif();
    bool IsPlaying() const { return m_playing; }
    int GetFrameCount() const;
    int GetFrameIndex() const { return m_frame; }
    void SetAutoPlay(bool autoPlay) { m_autoPlay = autoPlay; }
    void SetAutoSize(bool autoSize) { m_autoSize = autoSize; }

    void DoInit() override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(HDC hDC) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

private:
    const TImageInfo* Image() const;
    void ArmTimer();

    int m_frame = 0;
    bool m_playing = false;
    bool m_autoPlay = true;
    bool m_autoSize = false;
};
