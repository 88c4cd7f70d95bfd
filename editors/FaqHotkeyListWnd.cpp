/*
 * Lists each reply held in the reply hotkey registry as a row and keeps those rows in step with
 * the hotkey dialog. FillList walks the registry in its map order, looks each reply up in the FAQ
 * configuration and builds one CFaqListItemUI per match. A double-click on a row arrives as
 * WM_FAQ_DOUBLE_CLICK with the reply id in wParam and opens CFaqHotKeyWnd with the stored value.
 * The dialog's WM_FAQ_HOTKEY_CHANGED then updates or removes the row through FindRow, and the
 * message is posted on to the owner.
 */
#include "editors/FaqHotkeyListWnd.h"

#include "chatapp/HotkeyItem.h"
#include "chatapp/HotkeyManager.h"
#include "data/KnowledgeNode.h"
#include "editors/EditorSupport.h"
#include "editors/FaqHotKeyWnd.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"

namespace {

// The most UTF-16 units a row tooltip keeps before "..." is appended.
constexpr size_t kPreviewLimit = 500;

// Builds the tooltip as the question, a blank line, then the title text. For example, a 480-unit
// question and a 100-unit title make 582 units, which are cut to the first 500 and ended with
// "...".
std::u16string PreviewOf(const KnowledgeNode& reply) {
    std::u16string text = reply.GetTitleText();
    if (!reply.Question.empty()) {
        text = reply.Question + u"\n\n" + text;
    }
    return text.size() > kPreviewLimit ? text.substr(0, kPreviewLimit) + u"..." : text;
}

} // namespace

CFaqHotkeyListWnd::~CFaqHotkeyListWnd() = default;

void CFaqHotkeyListWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    // m_list can be null here; FillList and FindRow both check for that before touching it.
    m_list = m_pm.FindControl<CListUI>(u"faq_hotkey_list");
    // Cancel and the close button both end the modal loop with 2, and OpenFaqHotkeyListWnd returns
    // that value.
    BindClick(m_pm, u"cancelbtn", [this] { Close(2); });
    FillList();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CFaqHotkeyListWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

void CFaqHotkeyListWnd::FillList() {
    if (!m_list) {
        return;
    }
    m_list->RemoveAll();
    const GlobalData& data = GlobalData::GetInstance();
    // With DPI adaptation on, the width is scaled from DPI, and a list that has no width yet (0)
    // falls back to the client width. With adaptation off, the raw list width is used even when it
    // is 0.
    const int width = data.adaptDpi
                          ? data.ScaleFromDpi(m_list->GetWidth() > 0 ? m_list->GetWidth() : m_pm.GetClientSize().cx)
                          : m_list->GetWidth();
    int position = 0;
    // The registry is a map by hotkey text: ascending already.
    for (const auto& [text, item] : HotkeyManager::GetInstance().ReplyHotkeys()) {
        // A null registry item, or a reply id the configuration no longer knows, produces no row.
        const KnowledgeNode* reply = item ? data.faqConf.FindFaq(item->replyId) : nullptr;
        if (text.empty() || !reply) {
            continue;
        }
        FaqRowData row;
        // position only counts rows that are actually added, so it stays contiguous (0, 1, 2, ...)
        // even when registry entries are skipped.
        row.position = position++;
        row.id = reply->Id;
        row.parentId = reply->ParentId;
        row.order = reply->ShowOrder;
        row.scope = reply->Type;
        row.groupId = reply->GroupId;
        row.listKind = kFaqListHotkey;
        row.width = width;
        row.thumbnails = reply->GetImagePaths();
        row.answer = reply->GetTitleText();
        row.question = reply->Question;
        row.tooltip = PreviewOf(*reply);
        row.color = reply->QuestionColor;
        row.hotkeyText = item->displayText;
        row.hotkeyValue = item->storedValue;
        auto element = std::make_unique<CFaqListItemUI>();
        element->CreateItem(std::move(row));
        element->SetOwnerWindow(m_hWnd);
        m_list->Add(std::move(element))->UpdateLayout();
        Logger::GetInstance().Info("==========> faq " + std::to_string(reply->Id) + " hotkey " + Utf16ToUtf8(text) +
                                   " <==========");
    }
}

CFaqListItemUI* CFaqHotkeyListWnd::FindRow(int replyId) const {
    // Linear scan over all rows. Elements that are not CFaqListItemUI are skipped by the cast.
    // Returns the first row with this id, or null.
    for (int i = 0; m_list && i < m_list->GetCount(); ++i) {
        auto* row = dynamic_cast<CFaqListItemUI*>(m_list->GetItemAt(i));
        if (row && row->GetId() == replyId) {
            return row;
        }
    }
    return nullptr;
}

LRESULT CFaqHotkeyListWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        // Both messages handled here carry the reply id in wParam.
        const int replyId = static_cast<int>(static_cast<intptr_t>(wParam));
        if (uMsg == WM_FAQ_DOUBLE_CLICK) {
            bHandled = TRUE;
            // A reply that is no longer in the registry opens no dialog, but the message still
            // counts as handled.
            if (const HotkeyItem* item = HotkeyManager::GetInstance().FindByReplyId(replyId)) {
                OpenFaqHotKeyWnd(m_hWnd, replyId, item->storedValue);
            }
            return 0;
        }
        if (uMsg == WM_FAQ_HOTKEY_CHANGED) {
            bHandled = TRUE;
            // Rows are only touched while the reply still exists in the configuration; for a
            // deleted reply the row is left as it is.
            if (GlobalData::GetInstance().faqConf.FindFaq(replyId)) {
                CFaqListItemUI* row = FindRow(replyId);
                const HotkeyItem* item = HotkeyManager::GetInstance().FindByReplyId(replyId);
                // If the reply is still registered, its row shows the new display and stored
                // texts. If it is no longer registered (the hotkey was removed), the row is
                // dropped.
                if (row && item) {
                    row->SetHotkeyText(item->displayText, item->storedValue);
                } else if (row) {
                    m_list->Remove(row);
                }
            }
            // The owner is told in every case, even when no row changed, and gets the same wParam.
            if (m_owner) {
                ::PostMessage(m_owner, WM_FAQ_HOTKEY_CHANGED, wParam, 0);
            }
            return 0;
        }
    } catch (const std::exception& e) {
        // The exception is logged, and the message then falls through to the base handler.
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CFaqHotkeyListWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

int OpenFaqHotkeyListWnd(HWND owner) {
    // Only one list window exists at a time; an open one is found by its class name.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CFaqHotkeyListWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CFaqHotkeyListWnd>(owner);
    // A failed Create returns -1, the same value as when a list is already open.
    if (!window->Create(owner, kTitleFaqHotkeyList, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    // Returns the code given to Close; this window itself only closes with 2.
    return static_cast<int>(window->ShowModal());
}
