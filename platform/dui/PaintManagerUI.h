#pragma once

#include "platform/dui/DPI.h"
#include "platform/dui/UIDefs.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QFont;
class QImage;
class QWidget;
class CControlUI;

// A font of the window's table; sizes are pixels at 100 %.
struct TFontInfo {
    std::u16string sFontName;
    int iSize = 12;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

// A decoded image of the skin or the disk. Animated images keep every frame with its delay.
struct TImageInfo {
    int nX = 0;
    int nY = 0;
    bool bAlpha = false;
    std::vector<std::shared_ptr<const QImage>> frames;
    std::vector<int> delaysMs;
    const QImage& Frame(size_t index = 0) const;
};

// What the user tooltip shows now (tests read it; the toolkit draws it).
struct TToolTipInfo {
    bool visible = false;
    CControlUI* control = nullptr;
    std::u16string text;
    std::vector<std::u16string> images;
};

// The manager of one window's controls: it owns the root of the control tree, lays it out and
// paints it, turns the window's input messages into control events, sends notifications to the
// window, finds controls by name, keeps the fonts, the DPI and the control timers, and reads the
// skin (folder or archive) that every window shares.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // The window and the widget it is drawn into (both may be null for a tree laid out alone).
    void Init(HWND hWnd, QWidget* host);
    // Forgets the widget (it is going away) and every control timer.
    void Detach();
    HWND GetPaintWindow() const { return m_hWndPaint; }
    QWidget* GetHostWidget() const;

    // --- The control tree ---
    bool AttachDialog(std::unique_ptr<CControlUI> root);
    CControlUI* GetRoot() const { return m_root.get(); }
    // Registers a subtree that was added to the tree (names, option groups, default attributes).
    void InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Forgets every reference to a subtree that leaves the tree.
    void ReapObjects(CControlUI* control);
    // A removed subtree is destroyed when the event that removed it has been handled, so that a
    // handler may remove the very control that notified it.
    void AddDelayedCleanup(std::unique_ptr<CControlUI> control);

    CControlUI* FindControl(std::u16string_view name) const;
    template <class T> T* FindControl(std::u16string_view name) const { return dynamic_cast<T*>(FindControl(name)); }
    // The top-most visible, mouse-enabled control at a client point.
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, std::u16string_view name) const;
    CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;

    // --- Layout and paint ---
    void SetClientSize(int cx, int cy); // for a manager without a widget
    SIZE GetClientSize() const { return m_clientSize; }
    void NeedUpdate();
    bool IsUpdateNeeded() const { return m_updateNeeded; }
    void Invalidate();
    void Invalidate(const RECT& rc);
    // Lays the tree out now when something changed since the last layout.
    void UpdateLayout();
    // Paints the tree and the post-paint overlays with the painter of the widget's paint.
    void Paint(HDC hDC, const RECT& rcPaint);

    // Controls whose DoPostPaint runs after everything else is painted (drag ghosts).
    bool AddPostPaint(CControlUI* control);
    bool RemovePostPaint(CControlUI* control);
    int GetPostPaintCount() const { return static_cast<int>(m_postPaint.size()); }

    // --- DPI and fonts ---
    CDPI* GetDPIObj() { return &m_dpi; }
    const CDPI* GetDPIObj() const { return &m_dpi; }
    // Scales every size of the window from now on and resizes the window by the same factor.
    void SetDPI(int dpi);
    int GetDPI() const { return m_dpi.GetDPI(); }

    void AddFont(int id, std::u16string_view name, int size, bool bold, bool underline, bool italic);
    void SetDefaultFont(std::u16string_view name, int size, bool bold, bool underline, bool italic);
    bool HasFont(int id) const { return m_fonts.count(id) > 0; }
    // The font of id (the default font for an unknown id or -1), scaled to the DPI.
    const TFontInfo& GetFontInfo(int id) const;
    const QFont& GetFont(int id) const;
    ARGB GetDefaultFontColor() const { return m_defaultFontColor; }
    void SetDefaultFontColor(ARGB color) { m_defaultFontColor = color; }
    ARGB GetDefaultDisabledColor() const { return m_defaultDisabledColor; }
    void SetDefaultDisabledColor(ARGB color) { m_defaultDisabledColor = color; }

    // --- Skin resources (shared by every window) ---
    // The folder layouts and images are read from when no archive is set.
    static void SetResourcePath(std::u16string_view folder);
    static const std::u16string& GetResourcePath();
    // The program folder: without an archive, a window reads its layouts from the program folder
    // plus its GetSkinFolder.
    static void SetInstancePath(std::u16string_view folder);
    static const std::u16string& GetInstancePath();
    // A plain zip, as a file or in memory; layouts and images are read from it from now on.
    static bool SetResourceZip(std::u16string_view zipPath);
    static bool SetResourceZip(const void* data, size_t size);
    static void ClearResourceZip();
    static bool IsResourceZip();
    static std::optional<std::string> LoadResource(std::u16string_view name);
    static bool HasResource(std::u16string_view name);
    // Decoded images by name, cached for every window until the resources change.
    static const TImageInfo* GetImage(std::u16string_view name);
    static void FlushImageCache();

    // --- Notifications and messages ---
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, std::u16string_view type, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool async = false);

    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);
    // The input filters: true when one of them handled the message.
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    // Control events for the window's messages; true when the message was consumed.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    // Input from the widget: the pre-filters, then the window procedure (or MessageHandler when
    // the manager has no window). True when a pre-filter took it.
    bool DispatchInput(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // --- Focus, pointer and timers ---
    CControlUI* GetFocus() const { return m_focus; }
    void SetFocus(CControlUI* control);
    CControlUI* GetHover() const { return m_eventHover; }
    POINT GetMousePos() const { return m_lastMouse; }
    bool SetTimer(CControlUI* control, UINT timerId, UINT elapseMs);
    bool KillTimer(CControlUI* control, UINT timerId);
    void KillTimer(CControlUI* control);
    bool HasTimer(CControlUI* control, UINT timerId) const;

    // --- Window description from the layout ---
    SIZE GetInitSize() const { return m_initSize; }
    void SetInitSize(int cx, int cy) { m_initSize = SIZE{cx, cy}; }
    const RECT& GetSizeBox() const { return m_sizeBox; }
    void SetSizeBox(const RECT& rc) { m_sizeBox = rc; }
    const RECT& GetCaptionRect() const { return m_caption; }
    void SetCaptionRect(const RECT& rc) { m_caption = rc; }
    SIZE GetMinInfo() const { return m_minInfo; }
    void SetMinInfo(int cx, int cy) { m_minInfo = SIZE{cx, cy}; }
    SIZE GetMaxInfo() const { return m_maxInfo; }
    void SetMaxInfo(int cx, int cy) { m_maxInfo = SIZE{cx, cy}; }

    // Attribute lists applied to every control of a class before its own attributes.
    void AddDefaultAttributeList(std::u16string_view className, std::u16string_view list);
    std::u16string_view GetDefaultAttributeList(std::u16string_view className) const;

    // Radio groups of options.
    void AddOptionGroup(std::u16string_view group, CControlUI* control);
    const std::vector<CControlUI*>* GetOptionGroup(std::u16string_view group) const;
    void RemoveOptionGroup(std::u16string_view group, CControlUI* control);

    // --- Tooltips ---
    void SetHoverTime(UINT ms) { m_hoverTime = ms; }
    UINT GetHoverTime() const { return m_hoverTime; }
    TToolTipInfo GetShownToolTip() const { return m_toolTip; }
    void HideToolTip();

    // A control's interest in the window's size (scrollbars of a list shown only on hover...).
    bool IsValidControl(const CControlUI* control) const;

private:
    struct Impl;
    struct ControlTimer {
        CControlUI* control = nullptr;
        UINT localId = 0;
        UINT_PTR windowId = 0;
    };

    void DeliverAsyncNotifications();
    void SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam = 0, LPARAM lParam = 0, char16_t key = 0);
    void UpdateHover(POINT pt);
    void ShowToolTipFor(CControlUI* control);
    void RunDelayedCleanup();
    void RegisterName(CControlUI* control);
    void ApplyDpiToWindow(int oldScale);

    std::unique_ptr<Impl> m_impl;
    HWND m_hWndPaint = nullptr;
    std::unique_ptr<CControlUI> m_root;
    CDPI m_dpi;
    SIZE m_clientSize{};
    bool m_updateNeeded = false;
    bool m_layoutRunning = false;
    int m_depth = 0; // nesting of event and paint handling

    std::map<int, TFontInfo> m_fonts;
    TFontInfo m_defaultFont;
    ARGB m_defaultFontColor = 0xFF000000;
    ARGB m_defaultDisabledColor = 0xFFA7A6AA;

    mutable std::unordered_map<std::u16string, CControlUI*> m_names;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_preFilters;
    std::vector<IMessageFilterUI*> m_filters;
    std::deque<TNotifyUI> m_asyncNotify;
    bool m_asyncPosted = false;
    std::vector<CControlUI*> m_postPaint;
    std::vector<std::unique_ptr<CControlUI>> m_delayedCleanup;
    std::vector<ControlTimer> m_timers;
    UINT_PTR m_nextTimerId = 0;
    std::map<std::u16string, std::vector<CControlUI*>, std::less<>> m_optionGroups;
    std::map<std::u16string, std::u16string, std::less<>> m_defaultAttributes;

    CControlUI* m_focus = nullptr;
    CControlUI* m_eventHover = nullptr;
    CControlUI* m_eventClick = nullptr;
    POINT m_lastMouse{-1, -1};
    bool m_mouseInside = false;

    SIZE m_initSize{};
    RECT m_sizeBox{};
    RECT m_caption{};
    SIZE m_minInfo{};
    SIZE m_maxInfo{};

    UINT m_hoverTime = 400;
    UINT_PTR m_hoverTimerId = 0;
    TToolTipInfo m_toolTip;
};

// Private message ids of the toolkit (above the system's own WM_USER/WM_APP ranges).
enum : UINT {
    WM_DUI_ASYNCNOTIFY = 0xBF00,
};
// Timer ids of control timers and of the tooltip (the windows' own timers stay far below).
inline constexpr UINT_PTR kDuiTimerBase = 0x7F000000;
