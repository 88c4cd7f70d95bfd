#pragma once

#include "platform/dui/ContainerUI.h"

#include <functional>
#include <memory>
#include <vector>

// One piece of a rich edit's content: a run of text or an inline picture.
struct RichEditSegment {
    bool isImage = false;
    std::u16string text;      // the text of a text run
    std::u16string imagePath; // the file of a picture
    int width = 0;            // the picture's shown size in pixels at 100 % (0: its own)
    int height = 0;
    // What the picture stands for, as its inserter said (the reply editor: kind 1 an emoji with
    // its id, kind 2 an image with id -1); 0 and -1 for a plain picture.
    int objectId = -1;
    int objectKind = 0;

    bool operator==(const RichEditSegment& other) const = default;
};

// A multi-line text box with inline pictures (a Qt text edit placed over the control), for the
// reply editor: text and pictures in order, tip text while empty, "textchanged" on every change,
// "return" on Enter unless "wantreturn" is set.
class CRichEditUI : public CContainerUI {
public:
    CRichEditUI();
    ~CRichEditUI() override;

    std::u16string_view GetClass() const override { return u"RichEditUI"; }

    // The text with every picture as U+FFFC.
    std::u16string GetText() const override;
    void SetText(std::u16string_view text) override;
    std::vector<RichEditSegment> GetSegments() const;
    void SetSegments(const std::vector<RichEditSegment>& segments);
    void InsertText(std::u16string_view text);
    // A picture at the caret; false when the file is not a picture.
    bool InsertImage(std::u16string_view path, int width = 0, int height = 0);
    // A picture that carries an id and a kind at the caret; false when neither the file nor the
    // stand-in picture can be shown. With a stand-in, a file that is no picture (yet) keeps its
    // place and its path and shows the stand-in.
    bool InsertObject(std::u16string_view path, int objectId, int objectKind, int width = 0, int height = 0,
                      std::u16string_view standIn = {});
    int GetImageCount() const;
    int GetTextLength() const;
    void Clear();
    void SetSel(int start, int end);
    void SetSelAll();
    // The text in place of the selection; with canUndo false the undo history ends with it (for
    // filling a box before the agent edits it).
    void ReplaceSel(std::u16string_view text, bool canUndo = true);
    // Called before a paste from the clipboard (keys or context menu) reaches the text; true when
    // the call took the paste over, so the text pastes nothing itself.
    std::function<bool()> pasteFilter;

    const std::u16string& GetTipValue() const { return m_tipValue; }
    void SetTipValue(std::u16string_view tip);
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool IsWantReturn() const { return m_wantReturn; }
    void SetWantReturn(bool wantReturn) { m_wantReturn = wantReturn; }
    int GetFont() const { return m_font; }
    void SetFont(int font);
    void SetTextColor(ARGB color);
    UINT GetMaxChar() const { return m_maxChar; }
    void SetMaxChar(UINT maxChar) { m_maxChar = maxChar; }

    bool IsStaticForCaption() const override { return false; }
    void DoInit() override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void EnableChanged() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

protected:
    void LayoutChildren() override;

private:
    struct Impl;
    void EnsureWidget();
    void SyncWidget();

    std::unique_ptr<Impl> m_impl;
    std::vector<RichEditSegment> m_pending; // content set before the widget exists
    std::u16string m_tipValue;
    RECT m_rcTextPadding{};
    int m_font = -1;
    ARGB m_textColor = 0;
    UINT m_maxChar = 0;
    bool m_readOnly = false;
    bool m_wantReturn = false;
    bool m_autoSelAll = false;
};
