#pragma once

#include "platform/win/WinMessages.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class CControlUI;

// The vocabulary every window of the system is written in: events of controls, notifications to
// windows, the interfaces a window implements, text styles and the parsing of attribute values.
// Controls are drawn with Qt, so a device context is the painter of the paint in progress.
using HDC = QPainter*;

// Sizes and positions given to the toolkit (attributes, SetFixedWidth, SetPadding, ...) are at 100 %;
// the getters of sizes (GetFixedWidth, GetPadding, ...) and GetPos answer in pixels at the window's
// DPI. A window that needs such a size at 100 % again scales it back with GlobalData::ScaleFromDpi.

// Events that the paint manager hands to a control (TEventUI::Type). Right and middle buttons have
// events of their own.
enum UIEVENT : int {
    UIEVENT__FIRST = 1,
    UIEVENT_MOUSEMOVE,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSEHOVER,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_KILLFOCUS,
    UIEVENT_SETFOCUS,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_RBUTTONUP,
    UIEVENT_MBUTTONDOWN,
    UIEVENT_MBUTTONUP,
    UIEVENT_CONTEXTMENU,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_TIMER,
    UIEVENT_SETCURSOR,
    UIEVENT__LAST,
};

// Key-state bits of mouse messages (wParam) and of TEventUI::wKeyState.
enum : UINT {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_ALT = 0x0020,
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse{};
    char16_t chKey = 0;
    UINT wKeyState = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Notification type names (TNotifyUI::sType).
inline constexpr std::u16string_view DUI_MSGTYPE_CLICK = u"click";
inline constexpr std::u16string_view DUI_MSGTYPE_SELECTCHANGED = u"selectchanged";
inline constexpr std::u16string_view DUI_MSGTYPE_ITEMCLICK = u"itemclick";
inline constexpr std::u16string_view DUI_MSGTYPE_ITEMDBCLICK = u"itemdbclick";
inline constexpr std::u16string_view DUI_MSGTYPE_ITEMRCLICK = u"itemrclick";
inline constexpr std::u16string_view DUI_MSGTYPE_ITEMSELECT = u"itemselect";
inline constexpr std::u16string_view DUI_MSGTYPE_ITEMEXPAND = u"itemexpand";
inline constexpr std::u16string_view DUI_MSGTYPE_ITEMCHECK = u"itemcheck";
inline constexpr std::u16string_view DUI_MSGTYPE_MENU = u"menu";
inline constexpr std::u16string_view DUI_MSGTYPE_TEXTCHANGED = u"textchanged";
inline constexpr std::u16string_view DUI_MSGTYPE_RETURN = u"return";
inline constexpr std::u16string_view DUI_MSGTYPE_SETFOCUS = u"setfocus";
inline constexpr std::u16string_view DUI_MSGTYPE_KILLFOCUS = u"killfocus";
inline constexpr std::u16string_view DUI_MSGTYPE_SCROLLSTATE = u"scrollstate";
inline constexpr std::u16string_view DUI_MSGTYPE_SCROLL = u"scroll";
inline constexpr std::u16string_view DUI_MSGTYPE_TABSELECT = u"tabselect";
inline constexpr std::u16string_view DUI_MSGTYPE_DROPDOWN = u"dropdown";
inline constexpr std::u16string_view DUI_MSGTYPE_TIMER = u"timer";
inline constexpr std::u16string_view DUI_MSGTYPE_WINDOWINIT = u"windowinit";
inline constexpr std::u16string_view DUI_MSGTYPE_DRAGBEGIN = u"dragbegin";
inline constexpr std::u16string_view DUI_MSGTYPE_DRAGGING = u"dragging";
inline constexpr std::u16string_view DUI_MSGTYPE_DRAGEND = u"dragend";

// A notification from a control to the window (and to the control's own OnNotify handlers).
struct TNotifyUI {
    std::u16string sType;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse{};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees the window's input messages before any control does (keys of focused edits included).
class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) = 0;
};

// Makes the controls of a layout whose type the toolkit does not know ("tagUIContainer", ...).
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual std::unique_ptr<CControlUI> CreateControl(std::u16string_view className) = 0;
};

// Answers what a user tooltip shows: a text and a list of image paths joined by ",".
class IToolTipCallBack {
public:
    virtual ~IToolTipCallBack() = default;
    virtual std::u16string GetCustomToolTip(CControlUI* control);
    virtual std::u16string GetCustomToolTipImage(CControlUI* control);
};

// Texts of layouts written as "%{key}" are asked of the window.
class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    virtual std::u16string QueryControlText(std::u16string_view key, std::u16string_view className) = 0;
};

// Handlers attached to a control (OnNotify, OnEvent, OnSize, ...). Each answers whether the rest
// should run: a handler returning false stops the handlers after it (and, for OnEvent, the
// control's own handling).
template <class Arg> class CEventSource {
public:
    using Handler = std::function<bool(Arg&)>;

    void operator+=(Handler handler) { m_handlers.push_back(std::move(handler)); }
    void Clear() { m_handlers.clear(); }
    bool IsEmpty() const { return m_handlers.empty(); }
    explicit operator bool() const { return !m_handlers.empty(); }
    bool operator()(Arg& arg) const {
        // A handler may add handlers; the copy keeps the walk valid.
        const std::vector<Handler> handlers = m_handlers;
        for (const Handler& handler : handlers) {
            if (handler && !handler(arg)) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<Handler> m_handlers;
};

// Text styles (the DrawText flags of the design).
enum : UINT {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
    DT_END_ELLIPSIS = 0x8000,
};

// Hit-test answers of WM_NCHITTEST.
enum : LRESULT {
    HTERROR = -2,
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
};

// Colours are 0xAARRGGBB; 0 means "none".
using ARGB = DWORD;

// Cursor shapes of the "cursor" attribute.
enum class UICursor { Arrow, Hand, IBeam, SizeWE, SizeNS };

// --- Attribute values ---

// "l,t,r,b" (missing numbers are 0).
RECT ParseRectAttr(std::u16string_view value);
// "cx,cy".
SIZE ParseSizeAttr(std::u16string_view value);
// "#AARRGGBB", "#RRGGBB" (opaque) or "0xAARRGGBB"; 0 when unreadable.
ARGB ParseColorAttr(std::u16string_view value);
// "true"/"1" (any case); everything else is false.
bool ParseBoolAttr(std::u16string_view value);
int ParseIntAttr(std::u16string_view value, int fallback = 0);
// name="value" pairs separated by blanks; value quotes may be " or '. Pairs that do not parse end
// the list.
std::vector<std::pair<std::u16string, std::u16string>> ParseAttributeList(std::u16string_view list);

bool RectIsEmpty(const RECT& rc);
bool RectContains(const RECT& rc, POINT pt);
bool RectIntersects(const RECT& a, const RECT& b);
RECT RectIntersect(const RECT& a, const RECT& b);
RECT RectUnion(const RECT& a, const RECT& b);
RECT RectInflate(const RECT& rc, int dx, int dy);
// rc less the four margins of inset.
RECT RectDeflate(const RECT& rc, const RECT& inset);
RECT RectOffset(const RECT& rc, int dx, int dy);
