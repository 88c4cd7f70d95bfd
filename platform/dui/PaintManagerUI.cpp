/*
 * Owns one window's control tree and runs it: layout, painting, routing of raw window messages
 * into control events, focus, hover, pointer capture, timers, tooltips and notifications. Event
 * handlers can remove controls while code of those controls is still running, so every entry point
 * holds a DepthGuard on m_depth. Removed subtrees are first stripped from the manager's state by
 * ReapObjects, then queued by AddDelayedCleanup and destroyed when the outermost guard ends.
 * IsValidControl is the check used after any call that may run handlers. Fonts are cached per
 * manager, while images and resource paths are shared by all managers through function-local
 * statics.
 */
#include "platform/dui/PaintManagerUI.h"

#include "platform/dui/ContainerUI.h"
#include "platform/dui/ControlUI.h"
#include "platform/dui/HostWidget.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/ToolTipWindow.h"
#include "platform/dui/UIResource.h"
#include "platform/win/Clock.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"
#include "platform/win/Window.h"

#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace {

// Cache key under which every id without a registered font shares the one default QFont.
constexpr int kDefaultFontKey = INT_MIN;
// Used when a font name is empty, and added behind every family so text in CJK scripts still finds
// glyphs.
constexpr std::u16string_view kDefaultFamily = u"Noto Sans CJK SC";

// One cache for the whole process. Generation records the resource state the images were read
// from.
struct ImageCache {
    uint64_t generation = 0;
    std::unordered_map<std::string, std::unique_ptr<TImageInfo>> images;
};

ImageCache& Images() {
    static ImageCache cache;
    return cache;
}

// Any shape without a mapping gets the arrow cursor.
Qt::CursorShape ToQtCursor(UICursor cursor) {
    switch (cursor) {
    case UICursor::Hand:
        return Qt::PointingHandCursor;
    case UICursor::IBeam:
        return Qt::IBeamCursor;
    case UICursor::SizeWE:
        return Qt::SizeHorCursor;
    case UICursor::SizeNS:
        return Qt::SizeVerCursor;
    case UICursor::Arrow:
        break;
    }
    return Qt::ArrowCursor;
}

// GET_X_LPARAM and GET_Y_LPARAM sign-extend, so positions left of or above the window come out
// negative.
POINT PointOf(LPARAM lParam) {
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Ordered from the control up to the root; a null control gives an empty chain.
std::vector<CControlUI*> Chain(CControlUI* control) {
    std::vector<CControlUI*> chain;
    for (CControlUI* c = control; c; c = c->GetParent()) {
        chain.push_back(c);
    }
    return chain;
}

// Pre-order walk: each container is visited, then its scroll bars, then its children. The scroll
// bars are reached here even when they are not listed among the children.
template <class Fn> void WalkSubtree(CControlUI* control, const Fn& fn) {
    fn(control);
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
        if (CScrollBarUI* bar = container->GetVerticalScrollBar()) {
            fn(bar);
        }
        if (CScrollBarUI* bar = container->GetHorizontalScrollBar()) {
            fn(bar);
        }
    }
    const int count = control->GetChildCount();
    for (int i = 0; i < count; ++i) {
        if (CControlUI* child = control->GetChildAt(i)) {
            WalkSubtree(child, fn);
        }
    }
}

} // namespace

// The QPointer turns null by itself when the host widget is destroyed, so every use reads it
// through data() and tests it.
struct CPaintManagerUI::Impl {
    QPointer<QWidget> host;
    std::unordered_map<int, QFont> fonts;
    std::unique_ptr<ToolTipWindow> toolTip;
};

// Marks a stretch of event handling: removed controls die when the outermost stretch ends.
class DepthGuard {
public:
    // Only the outermost guard runs atEnd. Paint enters at depth 1 and UpdateLayout nests at 2;
    // leaving UpdateLayout drops to 1 and runs nothing, and leaving Paint reaches 0 and starts the
    // cleanup.
    DepthGuard(int& depth, std::function<void()> atEnd) : m_depth(depth), m_atEnd(std::move(atEnd)) { ++m_depth; }
    ~DepthGuard() {
        if (--m_depth == 0) {
            m_atEnd();
        }
    }

private:
    int& m_depth;
    std::function<void()> m_atEnd;
};

CPaintManagerUI::CPaintManagerUI() : m_impl(std::make_unique<Impl>()) {
    m_defaultFont.sFontName = kDefaultFamily;
    m_defaultFont.iSize = 12;
}

// Detach first stops timers and unhooks the host, so no message reaches a half-destroyed tree.
CPaintManagerUI::~CPaintManagerUI() {
    Detach();
    // Keeping the depth above zero means guards entered by dying controls never reach zero and
    // never start a cleanup; anything they queue is freed by the clear below.
    ++m_depth; // everything below dies now, not later
    m_root.reset();
    m_delayedCleanup.clear();
}

void CPaintManagerUI::Init(HWND hWnd, QWidget* host) {
    m_hWndPaint = hWnd;
    m_impl->host = host;
    // Mouse tracking makes the widget deliver moves without a button held, which hover and
    // tooltips need.
    if (host) {
        host->setMouseTracking(true);
    }
}

void CPaintManagerUI::Detach() {
    HideToolTip();
    m_impl->toolTip.reset();
    // Window timers can only be killed while the window handle is still set.
    if (m_hWndPaint) {
        for (const ControlTimer& timer : m_timers) {
            ::KillTimer(m_hWndPaint, timer.windowId);
        }
        if (m_hoverTimerId) {
            ::KillTimer(m_hWndPaint, m_hoverTimerId);
        }
    }
    m_timers.clear();
    // The host is cut loose only if it still points back at this manager.
    if (auto* host = dynamic_cast<HostWidget*>(m_impl->host.data()); host && host->GetManager() == this) {
        host->DetachManager();
    }
    m_impl->host = nullptr;
    m_hWndPaint = nullptr;
}

QWidget* CPaintManagerUI::GetHostWidget() const {
    return m_impl->host.data();
}

bool CPaintManagerUI::AttachDialog(std::unique_ptr<CControlUI> root) {
    if (!root) {
        return false;
    }
    // The old tree is stripped from focus, hover, timer and name state first, then freed now or
    // after the current event if a handler of it is still running.
    if (m_root) {
        ReapObjects(m_root.get());
        AddDelayedCleanup(std::move(m_root));
    }
    m_root = std::move(root);
    InitControls(m_root.get(), nullptr);
    m_root->Init();
    NeedUpdate();
    return true;
}

void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) {
        return;
    }
    // A null parent falls back to the control's current parent, so a subtree can be re-initialised
    // in place.
    control->SetManager(this, parent ? parent : control->GetParent(), true);
    WalkSubtree(control, [this](CControlUI* c) { RegisterName(c); });
}

void CPaintManagerUI::RegisterName(CControlUI* control) {
    const std::u16string& name = control->GetName();
    // Unnamed controls are not indexed; FindControl searches the tree for them instead.
    if (!name.empty()) {
        m_names.emplace(name, control);
    }
}

// Strips every pointer the manager holds to the subtree, so it can be destroyed afterwards.
void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (!control) {
        return;
    }
    WalkSubtree(control, [this](CControlUI* c) {
        if (m_focus == c) {
            m_focus = nullptr;
        }
        if (m_eventHover == c) {
            m_eventHover = nullptr;
        }
        if (m_eventClick == c) {
            m_eventClick = nullptr;
        }
        if (m_toolTip.control == c) {
            HideToolTip();
        }
        if (!c->GetName().empty()) {
            auto it = m_names.find(c->GetName());
            // The name entry is dropped only if it points at this control, since another live
            // control may hold the same name.
            if (it != m_names.end() && it->second == c) {
                m_names.erase(it);
            }
        }
        if (!m_postPaint.empty()) {
            m_postPaint.erase(std::remove(m_postPaint.begin(), m_postPaint.end(), c), m_postPaint.end());
        }
        if (!m_timers.empty()) {
            KillTimer(c);
        }
        // Queued asynchronous notifications from these controls are dropped, so delivery never
        // reaches a destroyed sender.
        if (!m_asyncNotify.empty()) {
            m_asyncNotify.erase(std::remove_if(m_asyncNotify.begin(), m_asyncNotify.end(),
                                               [c](const TNotifyUI& msg) { return msg.pSender == c; }),
                                m_asyncNotify.end());
        }
    });
}

void CPaintManagerUI::AddDelayedCleanup(std::unique_ptr<CControlUI> control) {
    if (!control) {
        return;
    }
    // Outside any event handling the control is destroyed at once.
    if (m_depth == 0) {
        control.reset();
        return;
    }
    m_delayedCleanup.push_back(std::move(control));
}

// Each batch is swapped out, so controls queued by destructors land in the fresh vector and are
// freed by the next pass of the loop.
void CPaintManagerUI::RunDelayedCleanup() {
    while (!m_delayedCleanup.empty()) {
        std::vector<std::unique_ptr<CControlUI>> doomed;
        doomed.swap(m_delayedCleanup);
        // Raising the depth during the clear keeps destructors from starting a nested cleanup;
        // whatever they queue waits for the next pass.
        ++m_depth;
        doomed.clear();
        --m_depth;
    }
}

CControlUI* CPaintManagerUI::FindControl(std::u16string_view name) const {
    if (name.empty() || !m_root) {
        return nullptr;
    }
    // A cached hit is checked against the control's current name. If "ok" was renamed to "cancel",
    // looking up "ok" drops the stale entry, searches the tree and caches whatever it finds.
    const std::u16string key(name);
    auto it = m_names.find(key);
    if (it != m_names.end()) {
        if (it->second->GetName() == name) {
            return it->second;
        }
        m_names.erase(it);
    }
    CControlUI* found = m_root->FindSubControl(name);
    if (found) {
        m_names.emplace(key, found);
    }
    return found;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    return m_root ? m_root->FindControlFromPoint(pt) : nullptr;
}

// A null parent searches from the root; with no root either, the result is null.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::u16string_view name) const {
    if (!parent) {
        parent = m_root.get();
    }
    return parent ? parent->FindSubControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
    if (!parent) {
        parent = m_root.get();
    }
    return parent ? parent->FindControlFromPoint(pt) : nullptr;
}

void CPaintManagerUI::SetClientSize(int cx, int cy) {
    // Only a real change of size triggers a new layout.
    if (m_clientSize.cx != cx || m_clientSize.cy != cy) {
        m_clientSize = SIZE{cx, cy};
        NeedUpdate();
    }
}

void CPaintManagerUI::NeedUpdate() {
    // Layout itself waits for the next UpdateLayout, which paint and pointer messages call first.
    m_updateNeeded = true;
    Invalidate();
}

void CPaintManagerUI::Invalidate() {
    if (QWidget* host = m_impl->host.data()) {
        host->update();
    }
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (QWidget* host = m_impl->host.data()) {
        // RECT edges become a QRect origin and size; empty rectangles repaint nothing.
        if (!RectIsEmpty(rc)) {
            host->update(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
        }
    }
}

void CPaintManagerUI::UpdateLayout() {
    // Re-entry is refused, so a handler that calls UpdateLayout during SetPos cannot start a
    // nested layout.
    if (!m_root || m_layoutRunning) {
        return;
    }
    // The host's real size is read each time, so a resize that arrived without WM_SIZE still lays
    // out again.
    if (QWidget* host = m_impl->host.data()) {
        const SIZE size{host->width(), host->height()};
        if (size.cx != m_clientSize.cx || size.cy != m_clientSize.cy) {
            m_clientSize = size;
            m_updateNeeded = true;
        }
    }
    if (!m_updateNeeded) {
        return;
    }
    DepthGuard guard(m_depth, [this] { RunDelayedCleanup(); });
    m_layoutRunning = true;
    // A size handler may change sizes again; a few rounds settle it.
    for (int round = 0; round < 3 && m_updateNeeded; ++round) {
        m_updateNeeded = false;
        m_root->SetPos(RECT{0, 0, m_clientSize.cx, m_clientSize.cy}, false);
    }
    m_layoutRunning = false;
    Invalidate();
}

void CPaintManagerUI::Paint(HDC hDC, const RECT& rcPaint) {
    if (!m_root || !hDC) {
        return;
    }
    DepthGuard guard(m_depth, [this] { RunDelayedCleanup(); });
    // Layout runs first so that painting uses current positions.
    UpdateLayout();
    m_root->DoPaint(hDC, rcPaint);
    // Overlays are walked from a copy, since DoPostPaint may add or remove entries.
    const std::vector<CControlUI*> overlays = m_postPaint;
    for (CControlUI* control : overlays) {
        control->DoPostPaint(hDC, rcPaint);
    }
}

bool CPaintManagerUI::AddPostPaint(CControlUI* control) {
    // Null and duplicate entries are rejected, so each overlay paints once.
    if (!control || std::find(m_postPaint.begin(), m_postPaint.end(), control) != m_postPaint.end()) {
        return false;
    }
    m_postPaint.push_back(control);
    return true;
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* control) {
    auto it = std::find(m_postPaint.begin(), m_postPaint.end(), control);
    if (it == m_postPaint.end()) {
        return false;
    }
    m_postPaint.erase(it);
    // Repaints so the removed overlay disappears.
    Invalidate();
    return true;
}

void CPaintManagerUI::SetDPI(int dpi) {
    const int oldScale = m_dpi.GetScale();
    m_dpi.SetDPI(dpi);
    // Only a change of scale matters; a new DPI with the same scale keeps fonts and layout as they
    // are.
    if (m_dpi.GetScale() == oldScale) {
        return;
    }
    // Every cached QFont was sized for the old scale, so all are rebuilt on demand.
    m_impl->fonts.clear();
    if (m_root) {
        // Cached text sizes were measured in the old fonts.
        WalkSubtree(m_root.get(), [](CControlUI* c) { c->NeedUpdate(); });
    }
    ApplyDpiToWindow(oldScale);
    NeedUpdate();
}

void CPaintManagerUI::ApplyDpiToWindow(int oldScale) {
    if (!m_hWndPaint || !::IsWindow(m_hWndPaint)) {
        return;
    }
    RECT rc{};
    if (!::GetWindowRect(m_hWndPaint, &rc)) {
        return;
    }
    const int scale = m_dpi.GetScale();
    // The multiplication runs in 64 bits before dividing. With old scale 100 and new scale 150, a
    // width of 800 becomes 1200.
    const int cx = static_cast<int>(static_cast<int64_t>(RectWidth(rc)) * scale / oldScale);
    const int cy = static_cast<int>(static_cast<int64_t>(RectHeight(rc)) * scale / oldScale);
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPaintManagerUI::AddFont(int id, std::u16string_view name, int size, bool bold, bool underline, bool italic) {
    TFontInfo info;
    // An empty name gets the fallback family and a size of 0 or less becomes 12; the cached QFont
    // for this id is dropped so the next GetFont rebuilds it.
    info.sFontName = name.empty() ? std::u16string(kDefaultFamily) : std::u16string(name);
    info.iSize = size > 0 ? size : 12;
    info.bBold = bold;
    info.bUnderline = underline;
    info.bItalic = italic;
    m_fonts[id] = info;
    m_impl->fonts.erase(id);
}

void CPaintManagerUI::SetDefaultFont(std::u16string_view name, int size, bool bold, bool underline, bool italic) {
    // Same defaults as AddFont; only the shared default QFont is rebuilt.
    m_defaultFont.sFontName = name.empty() ? std::u16string(kDefaultFamily) : std::u16string(name);
    m_defaultFont.iSize = size > 0 ? size : 12;
    m_defaultFont.bBold = bold;
    m_defaultFont.bUnderline = underline;
    m_defaultFont.bItalic = italic;
    m_impl->fonts.erase(kDefaultFontKey);
}

const TFontInfo& CPaintManagerUI::GetFontInfo(int id) const {
    // Unknown ids get the default font info.
    auto it = m_fonts.find(id);
    return it == m_fonts.end() ? m_defaultFont : it->second;
}

// Builds each QFont on first use. The returned reference stays valid until that entry is erased by
// AddFont or SetDefaultFont, or all entries by SetDPI.
const QFont& CPaintManagerUI::GetFont(int id) const {
    const int key = m_fonts.count(id) ? id : kDefaultFontKey;
    auto it = m_impl->fonts.find(key);
    if (it != m_impl->fonts.end()) {
        return it->second;
    }
    const TFontInfo& info = GetFontInfo(id);
    QFont font(ToQString(info.sFontName));
    // Layout fonts may name families of the first platform; CJK text needs a family that has it.
    font.setFamilies({ToQString(info.sFontName), ToQString(kDefaultFamily)});
    // Sizes are scaled to the current DPI and kept at least one pixel.
    font.setPixelSize(std::max(1, m_dpi.Scale(info.iSize)));
    font.setBold(info.bBold);
    font.setUnderline(info.bUnderline);
    font.setItalic(info.bItalic);
    return m_impl->fonts.emplace(key, font).first->second;
}

// Resource paths and archives live in one process-wide store shared by every manager.
void CPaintManagerUI::SetResourcePath(std::u16string_view folder) {
    UIResources::Get().SetFolder(folder);
}

const std::u16string& CPaintManagerUI::GetResourcePath() {
    return UIResources::Get().GetFolder();
}

namespace {

// Process-wide, like the resource store: setting it from one manager changes it for all.
std::u16string& InstancePath() {
    static std::u16string path;
    return path;
}

} // namespace

void CPaintManagerUI::SetInstancePath(std::u16string_view folder) {
    InstancePath() = folder;
}

const std::u16string& CPaintManagerUI::GetInstancePath() {
    return InstancePath();
}

bool CPaintManagerUI::SetResourceZip(std::u16string_view zipPath) {
    return UIResources::Get().OpenArchiveFile(zipPath);
}

bool CPaintManagerUI::SetResourceZip(const void* data, size_t size) {
    return UIResources::Get().OpenArchive(std::string_view(static_cast<const char*>(data), size));
}

void CPaintManagerUI::ClearResourceZip() {
    UIResources::Get().CloseArchive();
}

bool CPaintManagerUI::IsResourceZip() {
    return UIResources::Get().HasArchive();
}

std::optional<std::string> CPaintManagerUI::LoadResource(std::u16string_view name) {
    return UIResources::Get().Read(name);
}

bool CPaintManagerUI::HasResource(std::u16string_view name) {
    return UIResources::Get().Exists(name);
}

const TImageInfo* CPaintManagerUI::GetImage(std::u16string_view name) {
    ImageCache& cache = Images();
    const uint64_t generation = UIResources::Get().GetGeneration();
    // Opening or closing an archive changes the generation, and every cached image is dropped
    // before the next lookup.
    if (cache.generation != generation) {
        cache.images.clear();
        cache.generation = generation;
    }
    // Names starting with '/' are used as given; all others are normalised first, so equivalent
    // resource names share one cache entry.
    const std::string key = name.empty() || name.front() != u'/' ? NormaliseResourceName(name) : ToUtf8Text(name);
    auto it = cache.images.find(key);
    if (it != cache.images.end()) {
        return it->second.get();
    }
    // A picture that cannot be read is asked for again next time: it may be downloading.
    std::unique_ptr<TImageInfo> image = CRenderEngine::LoadImage(name);
    if (!image) {
        return nullptr;
    }
    // Returned pointers stay valid until the cache is cleared, because each image sits in its own
    // unique_ptr.
    return cache.images.emplace(key, std::move(image)).first->second.get();
}

void CPaintManagerUI::FlushImageCache() {
    Images().images.clear();
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // Null and duplicate notifiers are rejected, so each one is called at most once per message.
    if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) {
        return false;
    }
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) {
        return false;
    }
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control, std::u16string_view type, WPARAM wParam, LPARAM lParam,
                                 bool async) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

// Stamps the message with the last pointer position and the current tick count before delivery or
// queuing.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
    msg.ptMouse = m_lastMouse;
    msg.dwTimestamp = GetTickCount();
    if (async) {
        m_asyncNotify.push_back(msg);
        // Only one window message is posted while a batch is pending; without a window the
        // messages wait in the queue until DeliverAsyncNotifications runs.
        if (!m_asyncPosted && m_hWndPaint) {
            m_asyncPosted = ::PostMessage(m_hWndPaint, WM_DUI_ASYNCNOTIFY, 0, 0) != FALSE;
        }
        return;
    }
    DepthGuard guard(m_depth, [this] { RunDelayedCleanup(); });
    // The sender sees the message before any registered notifier.
    if (msg.pSender) {
        msg.pSender->OnNotify(msg);
    }
    // Notifiers are walked from a copy, and each is checked again, so one removed by an earlier
    // notifier is not called.
    const std::vector<INotifyUI*> notifiers = m_notifiers;
    for (INotifyUI* notifier : notifiers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) {
            notifier->Notify(msg);
        }
    }
}

void CPaintManagerUI::DeliverAsyncNotifications() {
    // Cleared first, so a message queued during delivery posts again; the loop below also drains
    // it.
    m_asyncPosted = false;
    while (!m_asyncNotify.empty()) {
        TNotifyUI msg = m_asyncNotify.front();
        m_asyncNotify.pop_front();
        const POINT kept = m_lastMouse;
        // The synchronous path stamps the message again, so handlers see the pointer and time of
        // delivery, not of queuing.
        SendNotify(msg, false);
        m_lastMouse = kept;
    }
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(m_preFilters.begin(), m_preFilters.end(), filter) != m_preFilters.end()) {
        return false;
    }
    m_preFilters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
    auto it = std::find(m_preFilters.begin(), m_preFilters.end(), filter);
    if (it == m_preFilters.end()) {
        return false;
    }
    m_preFilters.erase(it);
    return true;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end()) {
        return false;
    }
    m_filters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
    auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it == m_filters.end()) {
        return false;
    }
    m_filters.erase(it);
    return true;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // The first filter that sets handled ends the search, and its result goes to lRes.
    const std::vector<IMessageFilterUI*> filters = m_preFilters;
    for (IMessageFilterUI* filter : filters) {
        BOOL handled = FALSE;
        const LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = result;
            return true;
        }
    }
    return false;
}

// Returns true only when a pre-filter consumed the message. Otherwise the message goes through the
// live window's procedure, or straight to MessageHandler when there is no window.
bool CPaintManagerUI::DispatchInput(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    if (PreMessageHandler(uMsg, wParam, lParam, lRes)) {
        return true;
    }
    if (m_hWndPaint && ::IsWindow(m_hWndPaint)) {
        ::SendMessage(m_hWndPaint, uMsg, wParam, lParam);
    } else {
        MessageHandler(uMsg, wParam, lParam, lRes);
    }
    return false;
}

void CPaintManagerUI::SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam, LPARAM lParam, char16_t key) {
    if (!control) {
        return;
    }
    // For mouse messages, the low word of wParam carries the button and modifier key flags.
    TEventUI event;
    event.Type = type;
    event.pSender = control;
    event.dwTimestamp = GetTickCount();
    event.ptMouse = pt;
    event.chKey = key;
    event.wKeyState = static_cast<UINT>(wParam & 0xFFFF);
    event.wParam = wParam;
    event.lParam = lParam;
    control->Event(event);
}

// Outside the window the hover control is null, so every control in the old chain is left.
void CPaintManagerUI::UpdateHover(POINT pt) {
    CControlUI* hover = m_mouseInside ? FindControl(pt) : nullptr;
    if (hover == m_eventHover) {
        return;
    }
    const std::vector<CControlUI*> oldChain = Chain(m_eventHover);
    const std::vector<CControlUI*> newChain = Chain(hover);
    // Set before any event goes out, so enter and leave handlers already see the new hover
    // control.
    m_eventHover = hover;
    if (m_toolTip.visible && m_toolTip.control != hover) {
        HideToolTip();
    }
    // Leave events run from the innermost control outward and enter events from the outermost
    // inward. Moving from button B to button C in the same panel sends leave to B and enter to C,
    // and nothing to the panel.
    for (CControlUI* c : oldChain) {
        if (std::find(newChain.begin(), newChain.end(), c) == newChain.end()) {
            SendEvent(c, UIEVENT_MOUSELEAVE, pt);
        }
    }
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
        if (std::find(oldChain.begin(), oldChain.end(), *it) == oldChain.end()) {
            SendEvent(*it, UIEVENT_MOUSEENTER, pt);
        }
    }
    if (QWidget* host = m_impl->host.data()) {
        host->setCursor(ToQtCursor(m_eventHover ? m_eventHover->GetCursor() : UICursor::Arrow));
    }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // Filters run first and can swallow any message before the built-in handling below.
    DepthGuard guard(m_depth, [this] { RunDelayedCleanup(); });
    const std::vector<IMessageFilterUI*> filters = m_filters;
    for (IMessageFilterUI* filter : filters) {
        BOOL handled = FALSE;
        const LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = result;
            return true;
        }
    }
    switch (uMsg) {
    case WM_DUI_ASYNCNOTIFY:
        DeliverAsyncNotifications();
        return true;
    case WM_SIZE:
        SetClientSize(LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
        // Returns false so the window's default handling still runs.
        return false;
    case WM_TIMER: {
        // The hover timer fires once. Hover events are skipped while a button is held, and the
        // tooltip is shown only if the hover handler left the control alive.
        if (m_hoverTimerId != 0 && wParam == m_hoverTimerId) {
            ::KillTimer(m_hWndPaint, m_hoverTimerId);
            if (m_eventHover && !m_eventClick) {
                CControlUI* hover = m_eventHover;
                SendEvent(hover, UIEVENT_MOUSEHOVER, m_lastMouse);
                if (IsValidControl(hover)) {
                    ShowToolTipFor(hover);
                }
            }
            return true;
        }
        for (const ControlTimer& timer : m_timers) {
            if (timer.windowId == wParam) {
                // Copied because the timer handler may kill its own timer, which erases the entry
                // being read.
                const ControlTimer copy = timer;
                SendEvent(copy.control, UIEVENT_TIMER, m_lastMouse, copy.localId, lParam);
                return true;
            }
        }
        return false;
    }
    case WM_MOUSEMOVE: {
        UpdateLayout();
        const POINT pt = PointOf(lParam);
        const bool moved = pt.x != m_lastMouse.x || pt.y != m_lastMouse.y;
        m_lastMouse = pt;
        m_mouseInside = true;
        UpdateHover(pt);
        // Each real move re-arms the same timer, so hover fires only after the pointer rests for
        // m_hoverTime.
        if (moved && m_hWndPaint && !m_eventClick && m_eventHover) {
            if (m_hoverTimerId == 0) {
                m_hoverTimerId = kDuiTimerBase;
            }
            ::SetTimer(m_hWndPaint, m_hoverTimerId, m_hoverTime);
        }
        // While a button is held, moves go to the pressed control even when the pointer has left
        // it.
        CControlUI* target = m_eventClick ? m_eventClick : m_eventHover;
        SendEvent(target, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
        return false;
    }
    case WM_MOUSELEAVE:
        // With m_mouseInside false, UpdateHover sends leave to the whole hover chain.
        m_mouseInside = false;
        UpdateHover(m_lastMouse);
        HideToolTip();
        if (m_hWndPaint && m_hoverTimerId) {
            ::KillTimer(m_hWndPaint, m_hoverTimerId);
        }
        return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        UpdateLayout();
        HideToolTip();
        const POINT pt = PointOf(lParam);
        m_lastMouse = pt;
        CControlUI* control = FindControl(pt);
        if (!control) {
            return false;
        }
        // Recorded before focus moves, so moves and the button-up reach this control. The event is
        // sent only if focus handlers left the control alive.
        m_eventClick = control;
        SetFocus(control);
        if (IsValidControl(control)) {
            SendEvent(control, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam, lParam);
        }
        return false;
    }
    case WM_LBUTTONUP: {
        const POINT pt = PointOf(lParam);
        m_lastMouse = pt;
        // Cleared before the event, so handlers of the button-up see no pressed control; without
        // an earlier press SendEvent gets null and does nothing.
        CControlUI* control = m_eventClick;
        m_eventClick = nullptr;
        SendEvent(control, UIEVENT_BUTTONUP, pt, wParam, lParam);
        return false;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
        UpdateLayout();
        HideToolTip();
        const POINT pt = PointOf(lParam);
        m_lastMouse = pt;
        CControlUI* control = FindControl(pt);
        if (!control) {
            return false;
        }
        int type = UIEVENT_RBUTTONDOWN;
        // Only a right-button press moves focus; releases and middle-button presses leave it where
        // it is.
        if (uMsg == WM_RBUTTONDOWN) {
            SetFocus(control);
        } else if (uMsg == WM_RBUTTONUP) {
            type = UIEVENT_RBUTTONUP;
        } else {
            type = uMsg == WM_MBUTTONDOWN ? UIEVENT_MBUTTONDOWN : UIEVENT_MBUTTONUP;
        }
        if (IsValidControl(control)) {
            SendEvent(control, type, pt, wParam, lParam);
        }
        return false;
    }
    case WM_CONTEXTMENU: {
        UpdateLayout();
        POINT pt = m_lastMouse;
        // An lParam of -1 marks a menu request from the keyboard. It goes to the focused control
        // at the last pointer position; otherwise the screen point is mapped into the host.
        if (lParam != -1) {
            pt = PointOf(lParam);
            if (QWidget* host = m_impl->host.data()) {
                const QPoint local = host->mapFromGlobal(QPoint(pt.x, pt.y));
                pt = POINT{local.x(), local.y()};
            }
        }
        CControlUI* control = lParam == -1 && m_focus ? m_focus : FindControl(pt);
        SendEvent(control, UIEVENT_CONTEXTMENU, pt, wParam,
                  MAKELPARAM(static_cast<unsigned>(pt.x), static_cast<unsigned>(pt.y)));
        return control != nullptr;
    }
    case WM_MOUSEWHEEL: {
        UpdateLayout();
        // Wheel positions arrive in screen coordinates and are mapped into the host first.
        POINT pt = PointOf(lParam);
        if (QWidget* host = m_impl->host.data()) {
            const QPoint local = host->mapFromGlobal(QPoint(pt.x, pt.y));
            pt = POINT{local.x(), local.y()};
        }
        HideToolTip();
        SendEvent(FindControl(pt), UIEVENT_SCROLLWHEEL, pt, wParam, lParam);
        return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // Keys go only to the focused control; with no focus, nothing is sent.
        if (!m_focus) {
            return false;
        }
        SendEvent(m_focus,
                  uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN
                  : uMsg == WM_KEYUP ? UIEVENT_KEYUP
                                     : UIEVENT_CHAR,
                  m_lastMouse, wParam, lParam, static_cast<char16_t>(wParam));
        return false;
    default:
        break;
    }
    return false;
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
    // Invisible, disabled and foreign controls are refused and the current focus stays; null
    // clears focus.
    if (control == m_focus) {
        return;
    }
    if (control && (!control->IsVisible() || !control->IsEnabled() || control->GetManager() != this)) {
        return;
    }
    DepthGuard guard(m_depth, [this] { RunDelayedCleanup(); });
    CControlUI* old = m_focus;
    // Cleared before the kill-focus event, so its handlers see no focused control.
    m_focus = nullptr;
    if (old) {
        SendEvent(old, UIEVENT_KILLFOCUS, m_lastMouse);
        if (IsValidControl(old)) {
            SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
        }
    }
    // The new control is focused only if the old control's handlers left it alive. Its
    // notification is sent only if its own handler did not move focus elsewhere.
    if (control && IsValidControl(control)) {
        m_focus = control;
        SendEvent(control, UIEVENT_SETFOCUS, m_lastMouse);
        if (m_focus == control) {
            SendNotify(control, DUI_MSGTYPE_SETFOCUS);
        }
    }
}

// False for null, for controls of another manager, and for any control inside a queued subtree. A
// button whose panel was queued is found by walking up from the button to the panel.
bool CPaintManagerUI::IsValidControl(const CControlUI* control) const {
    if (!control || control->GetManager() != this) {
        return false;
    }
    for (const auto& doomed : m_delayedCleanup) {
        const CControlUI* d = doomed.get();
        for (const CControlUI* c = control; c; c = c->GetParent()) {
            if (c == d) {
                return false;
            }
        }
    }
    return true;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapseMs) {
    if (!control || !m_hWndPaint) {
        return false;
    }
    // Setting the same control and id again re-arms the existing window timer.
    for (ControlTimer& timer : m_timers) {
        if (timer.control == control && timer.localId == timerId) {
            return ::SetTimer(m_hWndPaint, timer.windowId, elapseMs) != 0;
        }
    }
    // New window ids count up from kDuiTimerBase + 1, above the hover timer's id. A timer the
    // window refuses is not recorded.
    ControlTimer timer{control, timerId, kDuiTimerBase + 1 + m_nextTimerId++};
    if (::SetTimer(m_hWndPaint, timer.windowId, elapseMs) == 0) {
        return false;
    }
    m_timers.push_back(timer);
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->control == control && it->localId == timerId) {
            if (m_hWndPaint) {
                ::KillTimer(m_hWndPaint, it->windowId);
            }
            // Only one entry can match, since SetTimer never stores a control and id pair twice.
            m_timers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->control == control) {
            if (m_hWndPaint) {
                ::KillTimer(m_hWndPaint, it->windowId);
            }
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

bool CPaintManagerUI::HasTimer(CControlUI* control, UINT timerId) const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const ControlTimer& timer) { return timer.control == control && timer.localId == timerId; });
}

void CPaintManagerUI::AddDefaultAttributeList(std::u16string_view className, std::u16string_view list) {
    // A later list for the same class replaces the earlier one.
    m_defaultAttributes[std::u16string(className)] = list;
}

// The returned view points into the stored string and lasts until that class's list is replaced;
// an unknown class gives an empty view.
std::u16string_view CPaintManagerUI::GetDefaultAttributeList(std::u16string_view className) const {
    auto it = m_defaultAttributes.find(className);
    return it == m_defaultAttributes.end() ? std::u16string_view() : std::u16string_view(it->second);
}

void CPaintManagerUI::AddOptionGroup(std::u16string_view group, CControlUI* control) {
    std::vector<CControlUI*>& members = m_optionGroups[std::u16string(group)];
    if (std::find(members.begin(), members.end(), control) == members.end()) {
        members.push_back(control);
    }
}

// The pointer is invalidated when the group changes or is erased.
const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(std::u16string_view group) const {
    auto it = m_optionGroups.find(group);
    return it == m_optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(std::u16string_view group, CControlUI* control) {
    auto it = m_optionGroups.find(group);
    if (it == m_optionGroups.end()) {
        return;
    }
    it->second.erase(std::remove(it->second.begin(), it->second.end(), control), it->second.end());
    // A group whose last member leaves is erased, so lookups for it return null.
    if (it->second.empty()) {
        m_optionGroups.erase(it);
    }
}

void CPaintManagerUI::HideToolTip() {
    // Only a tooltip this manager marked visible is hidden. Both the custom window and any Qt
    // tooltip are closed.
    if (!m_toolTip.visible) {
        return;
    }
    m_toolTip = TToolTipInfo();
    if (m_impl->toolTip) {
        m_impl->toolTip->Hide();
    }
    if (QToolTip::isVisible()) {
        QToolTip::hideText();
    }
}

void CPaintManagerUI::ShowToolTipFor(CControlUI* control) {
    if (!control) {
        return;
    }
    QWidget* host = m_impl->host.data();
    const std::u16string& layout = control->GetUserToolTipXml();
    TToolTipInfo info;
    info.control = control;
    // A control with a custom layout gets its text and images from its callback, or from a default
    // IToolTipCallBack when it has none.
    if (!layout.empty()) {
        IToolTipCallBack fallback;
        IToolTipCallBack* callback = control->GetToolTipCallback() ? control->GetToolTipCallback() : &fallback;
        info.text = callback->GetCustomToolTip(control);
        const std::u16string images = callback->GetCustomToolTipImage(control);
        size_t start = 0;
        // Images are comma-separated, and empty pieces are skipped: "a.png,,b.png," yields a.png
        // and b.png, and an empty string yields none.
        while (start <= images.size()) {
            const size_t comma = images.find(u',', start);
            std::u16string one =
                images.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
            if (!one.empty()) {
                info.images.push_back(std::move(one));
            }
            if (comma == std::u16string::npos) {
                break;
            }
            start = comma + 1;
        }
        if (info.text.empty() && info.images.empty()) {
            return;
        }
        if (!m_impl->toolTip) {
            m_impl->toolTip = std::make_unique<ToolTipWindow>();
        }
        const QPoint at = host ? host->mapToGlobal(QPoint(m_lastMouse.x, m_lastMouse.y)) : QPoint(0, 0);
        // The custom window opens 12 pixels right of and 20 below the pointer, in screen
        // coordinates.
        m_impl->toolTip->Show(layout, info.text, info.images, m_dpi.GetDPI(), QPoint(at.x() + 12, at.y() + 20));
    } else {
        info.text = control->GetToolTip();
        if (info.text.empty()) {
            return;
        }
        if (host) {
            QToolTip::showText(host->mapToGlobal(QPoint(m_lastMouse.x, m_lastMouse.y)), ToQString(info.text), host);
        }
    }
    // Recorded only when something was shown, so HideToolTip treats an empty tip as already
    // hidden.
    info.visible = true;
    m_toolTip = info;
}
