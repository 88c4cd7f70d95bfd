/*
 * The first-run guide window: its page runs from 1 to kPageCount, and stepping past either end
 * closes it.
 */
#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

class CButtonUI;

// The first-run guide: 14 full-window pictures, paged with two buttons.
class CGuideWnd : public CustomWindowImplBase {
public:
    static constexpr int kPageCount = 14;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CGuideWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CGuideWnd"); }
    void InitWindow() override;

    int GetPage() const { return m_page; }
    // "image/guide_<page>.png"
    static std::u16string PageImage(int page);

private:
    void OnNext();
    void OnPrevious();
    void ShowPage();

    // Starts at 1; once the window has closed from an end, GetPage reads 0 or kPageCount + 1.
    int m_page = 1;
    CControlUI* m_layout = nullptr;
    CButtonUI* m_next = nullptr;
    CButtonUI* m_last = nullptr;
};
