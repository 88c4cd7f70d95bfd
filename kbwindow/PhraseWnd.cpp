/*
 * Manages the phrase list kept in GlobalData::phrases: its rows are shown, and phrases are added,
 * deleted and dragged into a new order. Each action disables the body and queues a service request
 * whose reply comes back to this window as an OK or NG custom message. HandleCustomMessage turns
 * the body back on, applies an OK to the shared list and rebuilds or renumbers the rows. The
 * phrase text or id chosen at request time waits in m_pendingText and m_pendingId for that reply.
 * Closing posts WM_REBUILD_PHRASE_BAR to the opener so it rebuilds its phrase bar.
 */
#include "kbwindow/PhraseWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/PanelMessages.h"
#include "kbwindow/PhraseListItemUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::u16string_view kBlanks = u" \t\r\n";
constexpr std::u16string_view kMsgPhraseExists = u"该短语已存在，请重新输入";
constexpr std::u16string_view kMsgDeletePhrase = u"确实要删除短语吗？\n\n短语：";
constexpr std::u16string_view kFailAdd = u"短语添加失败，请稍候再试";
constexpr std::u16string_view kFailDelete = u"短语删除失败，请稍候再试";
constexpr std::u16string_view kFailSort = u"短语排序失败，请稍候再试";
// One place in the list per row height of drag.
constexpr int kRowStep = 32;

void LogReceived(const char* name) {
    Logger::GetInstance().Info(std::string("(Phrase Wnd) RECV MSG : ") + name);
}

} // namespace

CPhraseWnd::CPhraseWnd(HWND opener, ManagerServices services) : m_opener(opener), m_services(std::move(services)) {}

CPhraseWnd::~CPhraseWnd() = default;

// Controls that are not found are skipped. The list is built from the current phrases, then the
// window is made topmost and shown.
void CPhraseWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitlePhrase);
    }
    m_edit = m_pm.FindControl<CEditUI>(u"addphraseedit");
    if (m_edit) {
        m_edit->SetSelAllOnFocus(true);
    }
    if (CControlUI* settings = m_pm.FindControl(u"set_phrase_btn")) {
        settings->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnSetPhrase();
            }
            return true;
        };
    }
    m_addButton = m_pm.FindControl<CButtonUI>(u"addphrasebtn");
    if (m_addButton) {
        m_addButton->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnAddPhrase();
            }
            return true;
        };
    }
    m_list = m_pm.FindControl<CListUI>(u"phraselist");
    BuildPhraseList();
    if (CControlUI* close = m_pm.FindControl(u"closebtn")) {
        close->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnClose();
            }
            return true;
        };
    }
    if (m_edit) {
        m_pm.SetFocus(m_edit);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Stopping here keeps the base class from also handling the click that the bound handler has
// already taken.
void CPhraseWnd::Notify(TNotifyUI& msg) {
    // The close button is bound to OnClose, which tells the opener first.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

LRESULT CPhraseWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
        bHandled = TRUE;
        // As a click on the add button, which cannot be clicked while a request runs: a second add
        // of the same text would otherwise go out before the first is answered.
        if (!IsBusy()) {
            OnAddPhrase();
        }
        return 0;
    }
    return CustomWindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

// A disabled body means a request is in flight. A missing body counts as not busy.
bool CPhraseWnd::IsBusy() const {
    const CControlUI* body = m_pm.FindControl(u"v_layout");
    return body && !body->IsEnabled();
}

// The rows are rebuilt from scratch in data order and numbered from 1. The list owns each row
// after Add, and the raw pointer captured by the handler lives only as long as that row.
void CPhraseWnd::BuildPhraseList() {
    if (!m_list) {
        return;
    }
    m_list->RemoveAll();
    int index = 0;
    for (const Phrase& phrase : GlobalData::GetInstance().phrases) {
        auto row = std::make_unique<CPhraseListItemUI>();
        row->CreateItem(++index, phrase.Id, phrase.Text, this);
        CPhraseListItemUI* raw = row.get();
        raw->OnNotify += [this, raw](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_DRAGEND) {
                OnPhraseDragEnd(raw);
            }
            return true;
        };
        m_list->Add(std::move(row));
    }
}

CPhraseListItemUI* CPhraseWnd::GetRow(int index) const {
    return m_list ? dynamic_cast<CPhraseListItemUI*>(m_list->GetItemAt(index)) : nullptr;
}

int CPhraseWnd::GetRowCount() const {
    return m_list ? m_list->GetCount() : 0;
}

// Replies go to this window. Without a task queue the request is dropped and the body is enabled
// again at once, so the window does not stay disabled.
void CPhraseWnd::Queue(int kind, std::u16string_view path, std::map<std::string, std::string> fields) {
    auto task = std::make_unique<HttpTask>(kind, 0, -1, Utf16ToUtf8(ServiceUrl(path)), std::move(fields));
    task->replyWindow = m_hWnd;
    if (m_services.queueTask) {
        m_services.queueTask(std::move(task));
    } else {
        Logger::GetInstance().Warn("(Phrase Wnd) no task queue: request " + std::to_string(kind) + " dropped");
        EndRequest();
    }
}

// The trimmed text is kept for WM_ADD_PHRASE_OK. An empty text does nothing, and an exact copy of
// a listed phrase shows an error without sending anything.
void CPhraseWnd::OnAddPhrase() {
    m_pendingText = m_edit ? TrimW(m_edit->GetText(), kBlanks) : std::u16string();
    if (m_pendingText.empty()) {
        return;
    }
    const std::vector<Phrase>& phrases = GlobalData::GetInstance().phrases;
    if (std::any_of(phrases.begin(), phrases.end(), [this](const Phrase& p) { return p.Text == m_pendingText; })) {
        ShowMessageBox(nullptr, kMsgPhraseExists, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    if (m_addButton) {
        m_addButton->SetText(kCaptionBusy);
    }
    EnableBody(false);
    Queue(31, kApiPhraseAdd, {{"phrase", Utf16ToUtf8(m_pendingText)}});
}

// The clicked button's tag picks the row. With no match, or without a yes answer, no request goes
// out.
void CPhraseWnd::OnDeletePhrase(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return;
    }
    const UINT_PTR tag = msg.pSender->GetTag();
    m_pendingText.clear();
    m_pendingId = 0;
    bool found = false;
    for (int i = 0; i < GetRowCount(); ++i) {
        CPhraseListItemUI* row = GetRow(i);
        if (row && row->GetDeleteButton() && row->GetDeleteButton()->GetTag() == tag) {
            m_pendingId = row->GetPhraseId();
            m_pendingText = row->GetPhraseText();
            found = true;
            break;
        }
    }
    if (!found) {
        return;
    }
    const std::u16string question = std::u16string(kMsgDeletePhrase) + m_pendingText;
    if (ShowMessageBox(nullptr, question, kProductCaption, MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    EnableBody(false);
    Queue(33, kApiPhraseDelete, {{"phraseId", std::to_string(m_pendingId)}});
}

// The number of places moved is the vertical drag distance divided by the step, rounded down.
// Example: with a step of 32, a press at y 10 and a last point at y 85 give 75 / 32 = 2, so the
// row moves two places down, and the target is then clamped to 0 through count - 1. A drag of 20
// pixels gives 0 places and changes nothing.
void CPhraseWnd::OnPhraseDragEnd(CPhraseListItemUI* row) {
    if (!m_list || !row) {
        return;
    }
    const int from = m_list->GetItemIndex(row);
    if (from < 0) {
        return;
    }
    const int step = std::max(1, GlobalData::GetInstance().ScaleToDpi(kRowStep));
    const int downY = row->GetDownPoint().y;
    const int lastY = row->GetLastPoint().y;
    const int rows = std::abs(downY - lastY) / step;
    const int delta = lastY > downY ? rows : -rows;
    const int count = GetRowCount();
    int to = std::max(0, from + delta);
    if (to >= count) {
        to = count - 1;
    }
    if (to == from) {
        return;
    }
    // The rows are renumbered and their ids are joined in the new order, but data.phrases keeps
    // the old order until WM_SORT_PHRASE_OK arrives.
    m_list->SetItemIndex(row, to);
    std::string ids;
    for (int i = 0; i < count; ++i) {
        CPhraseListItemUI* item = GetRow(i);
        if (!item) {
            continue;
        }
        item->SetItemIndex(i + 1);
        if (!ids.empty()) {
            ids += ',';
        }
        ids += std::to_string(item->GetPhraseId());
    }
    m_list->SelectItem(to, true);
    EnableBody(false);
    std::map<std::string, std::string> fields;
    ParseKeyValueList("phraseIds=" + ids, "&", "=", fields);
    Queue(30, kApiPhraseSort, std::move(fields));
}

// An open settings window is raised and shown page 2. Otherwise the service callback opens
// settings at that page.
void CPhraseWnd::OnSetPhrase() {
    if (const HWND settings = FindWindow(WindowClassNameOf(u"CSettingWnd"))) {
        SetForegroundWindow(settings);
        ::PostMessage(settings, WM_SETTING_SELECT_PAGE, 2, 0);
        return;
    }
    if (m_services.openSettings) {
        m_services.openSettings(2);
    } else {
        Logger::GetInstance().Info("(Phrase Wnd) the settings window is not in this build");
    }
}

void CPhraseWnd::OnClose() {
    if (m_opener) {
        ::PostMessage(m_opener, WM_REBUILD_PHRASE_BAR, 0, 0);
    }
    Close(1);
}

// Always restores the add caption, also after a delete or a sort.
void CPhraseWnd::EndRequest() {
    if (m_addButton) {
        m_addButton->SetText(kCaptionAddPhrase);
    }
    EnableBody(true);
}

// The reply may be missing or carry no message, and FormatOperationError is then given the
// fallback text.
void CPhraseWnd::ShowFailure(std::u16string_view fallback) {
    const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
    const std::u16string serviceMessage = reply ? reply->message : std::u16string();
    ShowMessageBox(nullptr, FormatOperationError(serviceMessage, fallback), kProductCaption,
                   MB_ICONERROR | MB_SYSTEMMODAL);
}

LRESULT CPhraseWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        GlobalData& data = GlobalData::GetInstance();
        switch (uMsg) {
        case WM_ADD_PHRASE_OK: {
            bHandled = TRUE;
            LogReceived("WM_ADD_PHRASE_OK");
            const std::unique_ptr<PhraseAddReply> reply = TakeMessageData<PhraseAddReply>();
            EndRequest();
            if (m_edit) {
                m_edit->SetText(u"");
            }
            // Example: show orders 1, 2 and 5 make the new phrase 6; on an empty list it gets 1.
            // The id is 0 when the reply carries no data.
            int highest = 0;
            for (const Phrase& phrase : data.phrases) {
                highest = std::max(highest, phrase.ShowOrder);
            }
            Phrase added;
            added.Id = reply ? reply->phraseId : 0;
            added.Text = m_pendingText;
            added.ShowOrder = highest + 1;
            data.phrases.push_back(std::move(added));
            BuildPhraseList();
            return 0;
        }
        case WM_DEL_PHRASE_OK: {
            bHandled = TRUE;
            LogReceived("WM_DEL_PHRASE_OK");
            EndRequest();
            // Only the first phrase with the pending id is removed. If none matches, the rows are
            // rebuilt anyway.
            const auto found = std::find_if(data.phrases.begin(), data.phrases.end(),
                                            [this](const Phrase& p) { return p.Id == m_pendingId; });
            if (found != data.phrases.end()) {
                data.phrases.erase(found);
            }
            BuildPhraseList();
            return 0;
        }
        case WM_SORT_PHRASE_OK: {
            bHandled = TRUE;
            LogReceived("WM_SORT_PHRASE_OK");
            EndRequest();
            // Each phrase takes its row's number as its show order. The stable sort then makes
            // data.phrases follow the rows, which already show the new order and are not rebuilt.
            for (int i = 0; i < GetRowCount(); ++i) {
                const CPhraseListItemUI* row = GetRow(i);
                for (Phrase& phrase : data.phrases) {
                    if (row && phrase.Id == row->GetPhraseId()) {
                        phrase.ShowOrder = row->GetItemIndex();
                    }
                }
            }
            std::stable_sort(data.phrases.begin(), data.phrases.end(),
                             [](const Phrase& a, const Phrase& b) { return a.ShowOrder < b.ShowOrder; });
            return 0;
        }
        case WM_ADD_PHRASE_NG:
            bHandled = TRUE;
            LogReceived("WM_ADD_PHRASE_NG");
            EndRequest();
            ShowFailure(kFailAdd);
            return 0;
        case WM_DEL_PHRASE_NG:
            bHandled = TRUE;
            LogReceived("WM_DEL_PHRASE_NG");
            EndRequest();
            ShowFailure(kFailDelete);
            return 0;
        case WM_SORT_PHRASE_NG:
            bHandled = TRUE;
            LogReceived("WM_SORT_PHRASE_NG");
            EndRequest();
            // The rows show what the service keeps: the last order it accepted.
            BuildPhraseList();
            ShowFailure(kFailSort);
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CPhraseWnd::HandleCustomMessage");
        return 0;
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CPhraseWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Only one manager is allowed: an open one is raised and -1 returned, and a failed Create also
// returns -1. Otherwise the call blocks and returns what ShowModal returns once the window closes.
int OpenPhraseWnd(HWND opener, HWND owner) {
    if (const HWND open = FindWindow(WindowClassNameOf(u"CPhraseWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CPhraseWnd>(opener);
    if (!window->Create(owner, kTitlePhrase, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
