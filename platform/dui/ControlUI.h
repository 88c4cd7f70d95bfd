#pragma once

#include "platform/dui/UIDefs.h"

#include <memory>
#include <string>
#include <string_view>

class CPaintManagerUI;
class IToolTipCallBack;

// The base of every control: a rectangle in the window, a name, a text, colours and images,
// visibility and enabled state, the sizes the layouts read, and the events and notifications it
// takes part in. Controls are not widgets: the paint manager lays them out, paints them into the
// window's one widget and hands them the window's input as events.
//
// Ownership: a container owns its children (Add takes a std::unique_ptr); the paint manager owns
// the root. Raw pointers to controls never own.
class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // The type name of the class without its "C" ("ControlUI", "LabelUI", ...).
    virtual std::u16string_view GetClass() const { return u"ControlUI"; }

    const std::u16string& GetName() const { return m_name; }
    void SetName(std::u16string_view name);

    CPaintManagerUI* GetManager() const { return m_manager; }
    CControlUI* GetParent() const { return m_parent; }
    // Called when the control enters a tree (or leaves it, with a null manager). Containers pass
    // it on to their children.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    // Runs once when the control has entered a window's tree.
    virtual void DoInit() {}
    void Init();

    // --- Children, for walking any tree (containers answer) ---
    virtual int GetChildCount() const { return 0; }
    virtual CControlUI* GetChildAt(int /*index*/) const { return nullptr; }
    // The first control of the subtree (this included) with the name.
    CControlUI* FindSubControl(std::u16string_view name);
    // The top-most visible, mouse-enabled control of the subtree at the point.
    virtual CControlUI* FindControlFromPoint(POINT pt);

    // --- Text ---
    virtual std::u16string GetText() const { return m_text; }
    virtual void SetText(std::u16string_view text);

    // --- Look ---
    ARGB GetBkColor() const { return m_bkColor; }
    void SetBkColor(ARGB color);
    ARGB GetBkColor2() const { return m_bkColor2; }
    void SetBkColor2(ARGB color);
    ARGB GetBorderColor() const { return m_borderColor; }
    void SetBorderColor(ARGB color);
    ARGB GetFocusBorderColor() const { return m_focusBorderColor; }
    void SetFocusBorderColor(ARGB color);
    int GetBorderSize() const; // scaled
    void SetBorderSize(int size);
    SIZE GetBorderRound() const; // scaled
    void SetBorderRound(SIZE round);
    const std::u16string& GetBkImage() const { return m_bkImage; }
    void SetBkImage(std::u16string_view image);
    // Draws an image attribute ("file='...' source='...' dest='...'", or a plain name) in the
    // control's rectangle; false when the image cannot be loaded.
    bool DrawImage(HDC hDC, std::u16string_view image, std::u16string_view modify = {});
    UICursor GetCursor() const { return m_cursor; }
    void SetCursor(UICursor cursor) { m_cursor = cursor; }

    // --- Position and size ---
    const RECT& GetPos() const { return m_rcItem; }
    // Places the control (pixels in the window); containers lay their children out.
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    // Takes the rectangle now and lays the children out only when the control is first painted or
    // hit: rows of a long list that lie outside its view.
    void SetPosDeferred(const RECT& rc);
    // Lays a deferred control out now.
    void EnsureLayout();
    int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
    int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
    int GetX() const { return m_rcItem.left; }
    int GetY() const { return m_rcItem.top; }
    virtual RECT GetPadding() const; // scaled
    virtual void SetPadding(RECT padding);
    virtual SIZE GetFixedXY() const; // scaled
    virtual void SetFixedXY(SIZE xy);
    virtual int GetFixedWidth() const; // scaled; 0 = takes what the layout gives
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const;
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const;
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const;
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const;
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const;
    virtual void SetMaxHeight(int cy);
    // Floating controls are placed by "pos" relative to their parent instead of by its layout.
    bool IsFloat() const { return m_float; }
    void SetFloat(bool isFloat);
    // "right"/"bottom" place a floating control from its parent's right or bottom edge.
    UINT GetFloatAlign() const { return m_floatAlign; }
    const RECT& GetFloatPos() const { return m_rcFloat; }
    // The size the control wants in the space available (scaled); 0 in a dimension = flexible.
    virtual SIZE EstimateSize(SIZE available);

    // --- Tooltip, menu, user data ---
    virtual std::u16string GetToolTip() const { return m_toolTip; }
    // "<n>" in a tooltip is a line break.
    virtual void SetToolTip(std::u16string_view text);
    // A user tooltip: a layout of the skin shown on hover with a text and images, both asked of
    // the callback (which by default answers the tooltip and the image text set here).
    void SetToolTipCallback(IToolTipCallBack* callback) { m_toolTipCallback = callback; }
    IToolTipCallBack* GetToolTipCallback() const { return m_toolTipCallback; }
    void SetUserToolTipXml(std::u16string_view layout) { m_userToolTipXml = layout; }
    const std::u16string& GetUserToolTipXml() const { return m_userToolTipXml; }
    void SetUserToolTipImage(std::u16string_view images) { m_userToolTipImage = images; }
    const std::u16string& GetUserToolTipImage() const { return m_userToolTipImage; }
    bool IsContextMenuUsed() const { return m_menuUsed; }
    void SetContextMenuUsed(bool used) { m_menuUsed = used; }
    const std::u16string& GetUserData() const { return m_userData; }
    void SetUserData(std::u16string_view data) { m_userData = data; }
    UINT_PTR GetTag() const { return m_tag; }
    void SetTag(UINT_PTR tag) { m_tag = tag; }

    // --- State ---
    // Visible: the own flag and every ancestor's.
    virtual bool IsVisible() const { return m_visible && m_internVisible; }
    bool IsOwnVisible() const { return m_visible; }
    virtual void SetVisible(bool visible = true);
    // The visibility an ancestor imposes.
    virtual void SetInternVisible(bool visible = true);
    // Enabled: the own flag and every ancestor's, so that a disabled body disables its content.
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool enabled = true);
    bool IsOwnEnabled() const { return m_enabled; }
    // The control or an ancestor was enabled or disabled (controls with Qt widgets follow).
    virtual void EnableChanged() {}
    virtual bool IsMouseEnabled() const { return m_mouseEnabled; }
    virtual void SetMouseEnabled(bool enabled = true) { m_mouseEnabled = enabled; }
    virtual bool IsKeyboardEnabled() const { return m_keyboardEnabled; }
    virtual void SetKeyboardEnabled(bool enabled = true) { m_keyboardEnabled = enabled; }
    virtual bool IsFocused() const { return m_focused; }
    virtual void SetFocus();
    // Static controls let a drag on the window's caption move the window.
    virtual bool IsStaticForCaption() const;

    // --- Events and attributes ---
    // OnEvent handlers first; DoEvent unless one of them answered false.
    void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);
    virtual void SetAttribute(std::u16string_view name, std::u16string_view value);
    // name="value" pairs, applied in order.
    CControlUI* ApplyAttributeList(std::u16string_view list);
    void SetAttributeList(std::u16string_view list) { ApplyAttributeList(list); }

    // --- Layout and painting ---
    void Invalidate();
    bool IsUpdateNeeded() const { return m_updateNeeded; }
    // The control's own size or content changed: its parent lays out again.
    void NeedUpdate();
    void NeedParentUpdate();
    // Paints the control within rcPaint. Containers paint their children.
    virtual bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl = nullptr);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);
    // After the whole window is painted, for controls registered with AddPostPaint.
    virtual void DoPostPaint(HDC hDC, const RECT& rcPaint);

    // A size at 100 % to the window's DPI.
    int Scale(int value) const;
    RECT Scale(const RECT& rc) const;

    CEventSource<TEventUI> OnEvent;
    CEventSource<TNotifyUI> OnNotify;
    CEventSource<CControlUI> OnSize;
    CEventSource<CControlUI> OnInit;
    CEventSource<CControlUI> OnDestroy;

protected:
    // For containers: the parent a child reports to without a manager.
    void SetParentOnly(CControlUI* parent) { m_parent = parent; }
    bool IsLayoutDeferred() const { return m_layoutDeferred; }

    CPaintManagerUI* m_manager = nullptr;
    CControlUI* m_parent = nullptr;
    std::u16string m_name;
    std::u16string m_text;
    std::u16string m_toolTip;
    std::u16string m_userData;
    std::u16string m_bkImage;
    std::u16string m_userToolTipXml;
    std::u16string m_userToolTipImage;
    IToolTipCallBack* m_toolTipCallback = nullptr;
    UINT_PTR m_tag = 0;

    RECT m_rcItem{};
    RECT m_rcPaint{}; // the part of the control being painted now
    RECT m_rcPadding{};
    RECT m_rcFloat{};
    SIZE m_cxyFixed{};
    SIZE m_cxyMin{};
    SIZE m_cxyMax{9999, 9999};
    UINT m_floatAlign = 0;

    ARGB m_bkColor = 0;
    ARGB m_bkColor2 = 0;
    ARGB m_borderColor = 0;
    ARGB m_focusBorderColor = 0;
    int m_borderSize = 0;
    SIZE m_borderRound{};
    UICursor m_cursor = UICursor::Arrow;

    bool m_visible = true;
    bool m_internVisible = true;
    bool m_enabled = true;
    bool m_mouseEnabled = true;
    bool m_keyboardEnabled = true;
    bool m_focused = false;
    bool m_float = false;
    bool m_menuUsed = false;
    bool m_updateNeeded = true;
    bool m_layoutDeferred = false;
    bool m_inited = false;
};
