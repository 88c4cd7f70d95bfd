#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>
#include <vector>

class CGifAnimUI;
class CLabelUI;

// Shows the pictures of a reply one at a time, fitted into a fixed box, with previous and next,
// a counter, the arrow keys, and GIF animation. It closes on Esc and as soon as it loses the focus.
class CViewImageWnd : public CustomWindowImplBase {
public:
    CViewImageWnd() = default;
    ~CViewImageWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CViewImageWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CViewImageWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Copies the list; an index outside it starts on the first picture.
    void SetImages(const std::vector<std::u16string>& images, int index);
    void ShowPrevious();
    void ShowNext();

    int GetIndex() const { return m_index; }
    SIZE GetBox() const { return m_box; }
    // The size the current picture is shown at, in pixels of the screen.
    SIZE GetShownSize() const { return m_shown; }
    bool ShowsGif() const;

private:
    void Refresh();
    void ShowCurrentImage();
    SIZE FitIntoBox(SIZE image, bool gif) const;

    std::vector<std::u16string> m_images;
    int m_index = 0;
    SIZE m_box{};
    SIZE m_shown{};
    CControlUI* m_image = nullptr;
    CGifAnimUI* m_gif = nullptr;
    CControlUI* m_previous = nullptr;
    CControlUI* m_next = nullptr;
    CLabelUI* m_counter = nullptr;
};

// The knowledge-base window's preview: an open viewer comes to the front; otherwise one runs
// modally over the parent, centred.
int OpenViewImageWnd(HWND parent, const std::vector<std::u16string>& images, int index);
