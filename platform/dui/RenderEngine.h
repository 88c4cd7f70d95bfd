#pragma once

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/UIDefs.h"

#include <memory>
#include <string_view>

// Drawing for controls and custom rows, in the toolkit's vocabulary: fills, borders, plain and
// mark-up text in the fonts of the window's table, and images named by image attributes. Every
// rectangle is in window pixels; text styles are the DT_ flags.
class CRenderEngine {
public:
    static void DrawColor(HDC hDC, const RECT& rc, ARGB color);
    static void DrawGradient(HDC hDC, const RECT& rc, ARGB first, ARGB second, bool vertical);
    // A border of size pixels inside rc.
    static void DrawRect(HDC hDC, const RECT& rc, int size, ARGB color);
    static void DrawRoundRect(HDC hDC, const RECT& rc, int size, int radiusX, int radiusY, ARGB color);
    static void FillRoundRect(HDC hDC, const RECT& rc, int radiusX, int radiusY, ARGB color);
    static void DrawLine(HDC hDC, POINT from, POINT to, int size, ARGB color);

    // Plain text. Without DT_NOPREFIX an "&" marks the next character ("&&" is one "&"). Without
    // DT_WORDBREAK the text is one line (line breaks shown as blanks). With DT_CALCRECT nothing is
    // drawn and rc's right and bottom become the extent of the text.
    static void DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, std::u16string_view text, ARGB color, int font,
                         UINT style);
    // Text with the mark-up of UIMarkup.h.
    static void DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, std::u16string_view text, ARGB color,
                             int font, UINT style);
    // Mark-up text keeps its lines laid out between paints, by text, font, style and rectangle
    // size, so a repainted list row costs only the drawing. Forgetting makes every text be laid
    // out afresh on its next paint. Without reuse (for tests that compare the two) every paint
    // lays its text out whole.
    static void ForgetTextLayouts();
    static void SetTextLayoutReuse(bool reuse);
    // The size of the text in pixels, wrapped at maxWidth with DT_WORDBREAK.
    static SIZE GetTextSize(CPaintManagerUI* manager, std::u16string_view text, int font, UINT style, bool html = false,
                            int maxWidth = 9999);

    // An image attribute: a plain name or "file='x' source='l,t,r,b' dest='l,t,r,b' corner='l,t,r,b'
    // fade='0..255'". dest is relative to rcItem at 100 %; source and corner are in the image's
    // pixels at 100 % (both follow the DPI). modify adds or overrides keys.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& rcItem, const RECT& rcPaint,
                                std::u16string_view image, std::u16string_view modify = {});
    static bool DrawImage(HDC hDC, const TImageInfo& image, const RECT& dest, const RECT& rcPaint, const RECT& source,
                          const RECT& corner, uint8_t fade = 255, size_t frame = 0);

    // A picture from the skin or the disk, for code that needs its pixels (the clipboard). Null
    // when it cannot be read.
    static std::unique_ptr<TImageInfo> LoadImage(std::u16string_view nameOrPath);
    static void FreeImage(std::unique_ptr<TImageInfo>& image) { image.reset(); }
    // Decodes every frame of an encoded picture; null when it is not a picture Qt reads.
    static std::unique_ptr<TImageInfo> DecodeImage(std::string_view bytes);
};

// Limits painting to a rectangle while it lives.
class CRenderClip {
public:
    CRenderClip(HDC hDC, const RECT& rc);
    ~CRenderClip();
    CRenderClip(const CRenderClip&) = delete;
    CRenderClip& operator=(const CRenderClip&) = delete;

private:
    HDC m_hDC;
};
