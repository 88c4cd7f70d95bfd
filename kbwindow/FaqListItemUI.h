#pragma once

#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

// Which list a reply row lives in; the row behaves a little differently in each.
enum FaqListKind : int {
    kFaqListCategory = 0,      // a category's replies in the knowledge-base window
    kFaqListKeywordSearch = 1, // keyword-search results (also placeholder rows)
    kFaqListHotkey = 2,        // the reply-hotkey list
    kFaqListAiSearch = 3,      // AI-search results
    kFaqListGlobalSearch = 4,  // the global search window
    kFaqListCategorySearch = 5 // category-search results
};

// What a row shows and knows of its reply (or sub-category). Texts of the kinds that show mark-up
// (the search lists) arrive marked and escaped by their list; the row escapes nothing itself but
// the texts of its drag ghost.
struct FaqRowData {
    int position = 0; // 0-based place among the list's replies; shown as position + 1
    int id = 0;       // reply id, or category id for a category row; -1 for a placeholder
    int parentId = 0; // category of the reply, parent of the category
    int order = 0;
    int scope = 0; // 1 public, 2 private, 3 group
    int groupId = 0;
    int listKind = kFaqListCategory;
    int width = 0; // available to the row, at 100 %
    bool draggable = false;
    bool categoryRow = false;
    bool folded = true;
    // The answer and tooltip are left empty and taken from the cached reply when the row needs them:
    // a category's list of thousands of replies keeps no copy of their texts.
    bool textsOfReply = false;
    std::vector<std::u16string> thumbnails;
    std::u16string answer;
    std::u16string question;
    std::u16string tooltip; // the reply's preview; its part after the first "\n\n" is the answer
    std::u16string color;   // six hexadecimal digits
    std::u16string imageList;
    std::string media;
    std::u16string hotkeyText;
    std::u16string hotkeyValue;
};

// The row of every reply list: a position number, the question on a coloured badge, a one-line
// answer with an attachment icon, the hotkey, the reply's image tiles and, on hover, a send button.
// It reports clicks, double clicks, right clicks, hovering and drags to the window that owns its
// list, by posted messages and notifications; it never sends or edits anything itself.
// A list may hold tens of thousands of rows: a row makes its controls only when it is first laid
// out in view, or when one of them is asked for; until then it keeps its data and its height.
class CFaqListItemUI : public CListContainerElementUI {
public:
    CFaqListItemUI();
    ~CFaqListItemUI() override;

    std::u16string_view GetClass() const override { return u"FaqListItemUI"; }

    // Takes the row's data and its height; the controls and tiles come when first needed. The
    // creator then sets the owner window, adds the row to its list and calls UpdateLayout.
    void CreateItem(FaqRowData data);
    // Position text and label widths; after the row is in a list and whenever position or width change.
    void UpdateLayout();
    void SetHotkeyText(const std::u16string& text, const std::u16string& value);
    // Gives the three text labels a user tooltip showing these images (joined by ",").
    void SetCustomToolTip(IToolTipCallBack* callback, const std::u16string& images);
    void ShowImages(bool show);
    void ShowSendButton(bool show);

    void SetOwnerWindow(HWND owner) { m_ownerWindow = owner; }
    HWND GetOwnerWindow() const { return m_ownerWindow; }
    const FaqRowData& Data() const { return m_data; }
    int GetId() const { return m_data.id; }
    int GetParentId() const { return m_data.parentId; }
    // A reply moved to another category by a drag.
    void SetParentId(int parentId) { m_data.parentId = parentId; }
    bool IsCategoryRow() const { return m_data.categoryRow; }
    int GetPosition() const { return m_data.position; }
    void SetPosition(int position);
    bool IsFolded() const { return m_data.folded; }
    // A category row's folded flag and its arrow glyph.
    void SetFolded(bool folded);
    const std::u16string& GetPositionText() const { return m_positionText; }
    // Where the last drag was pressed and dropped (window pixels).
    POINT GetPressPoint() const { return m_pressPoint; }
    POINT GetDropPoint() const { return m_dropPoint; }
    bool IsDragging() const { return m_dragging; }

    // The controls, built on the first call if the row has not been in view yet.
    CButtonUI* GetSendButton() const { return Built().m_sendButton; }
    CButtonUI* GetArrowButton() const { return Built().m_arrowButton; }
    CLabelUI* GetPositionLabel() const { return Built().m_positionLabel; }
    CLabelUI* GetQuestionLabel() const { return Built().m_questionLabel; }
    CLabelUI* GetAnswerLabel() const { return Built().m_answerLabel; }
    CLabelUI* GetHotkeyLabel() const { return Built().m_hotkeyLabel; }
    CTileLayoutUI* GetTileLayout() const { return Built().m_tileLayout; }
    bool HasControls() const { return m_body != nullptr; }
    int GetTileAreaHeight() const { return m_tileAreaHeight; }
    int GetHeaderHeight() const { return m_headerHeight; }
    // The one-line answer and the preview of the tooltips.
    std::u16string AnswerText() const;
    std::u16string ToolTipText() const;
    // The text the drag ghost shows (mark-up).
    std::u16string GhostText() const;

    void SetPos(RECT rc, bool needInvalidate = true) override;
    bool Select(bool select = true, bool sendNotify = true) override;
    bool SelectMulti(bool select = true) override;
    void DoEvent(TEventUI& event) override;
    void DoPostPaint(HDC hDC, const RECT& rcPaint) override;

private:
    CFaqListItemUI& Built() const;
    void BuildChildren();
    void ApplyCustomToolTip();
    bool TilesClickable() const;
    void BuildTiles();
    bool OnImageTileEvent(TEventUI& event);
    void Post(UINT message, WPARAM wParam, LPARAM lParam) const;
    // The label's text width at 100 %, padding included.
    int MeasureLabelWidth(CLabelUI* label) const;
    // The widths of the number, question and hotkey labels, measured when the row is laid out.
    void NeedWidths();
    void ApplyWidths();
    void EndDrag();

    FaqRowData m_data;
    HWND m_ownerWindow = nullptr;
    std::u16string m_positionText;
    int m_headerHeight = 25;
    int m_buttonSize = 25;
    int m_lineHeight = 25; // at the window's DPI
    int m_tileAreaHeight = 0;
    bool m_created = false;
    bool m_imagesShown = false;
    bool m_sendShown = false;
    bool m_widthsPending = false;
    IToolTipCallBack* m_toolTipCallback = nullptr;
    std::u16string m_toolTipImages;

    CVerticalLayoutUI* m_body = nullptr;
    CHorizontalLayoutUI* m_header = nullptr;
    CButtonUI* m_sendButton = nullptr;
    CControlUI* m_spacer = nullptr;
    CButtonUI* m_arrowButton = nullptr;
    CLabelUI* m_positionLabel = nullptr;
    CLabelUI* m_questionLabel = nullptr;
    CLabelUI* m_answerLabel = nullptr;
    CLabelUI* m_hotkeyLabel = nullptr;
    CTileLayoutUI* m_tileLayout = nullptr;

    bool m_pressed = false;
    bool m_dragging = false;
    POINT m_pressPoint{};
    POINT m_lastPoint{};
    POINT m_dropPoint{};
    RECT m_ghost{};
};

class KnowledgeNode;

// What a row shows of a reply: its texts, pictures, colour and reply hotkey; the list sets the
// position, width and kind. Without texts, the answer and tooltip are the reply's, taken when needed.
FaqRowData ReplyRowData(const KnowledgeNode& reply, bool texts = true);

// The skin picture that marks a reply's attachments: documents, videos, or only pictures; empty
// for none.
std::u16string GetAttachmentIcon(const std::u16string& imageList, const std::string& media);
// The centred square of a w by h picture as an image source "'l,t,r,b'"; w and h are the picture's
// pixels, taken back to 100 % when the window scales.
std::u16string CenteredSquareSource(int width, int height);
// "01. " for position 0; empty for rows without an id.
std::u16string FormatPositionText(int position, int id);
