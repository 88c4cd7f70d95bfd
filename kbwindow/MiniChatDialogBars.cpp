// The docked search box's bars and menus: the phrase bar (one click sends a phrase), the
// search-history bar, the quick-reply and document menus of the two panel buttons, and their
// commands.
#include "kbwindow/MiniChatDialog.h"

#include "chatapp/FaqSender.h"
#include "chatapp/ReplyClipboard.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/PhraseWnd.h"
#include "kbwindow/SearchHistoryWords.h"
#include "kbwindow/ShortCutWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "foundation/UiHelpers.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace {

// Menu ids in fixed blocks: 2025 is the shortcut manager, 2026–3024 hold up to 999 quick replies,
// 3025 adds a local file, and 3026–4024 hold up to 999 documents.
constexpr UINT kCmdShortCutManager = 2025;
constexpr UINT kCmdQuickReplyFirst = 2026;
constexpr UINT kCmdQuickReplyLast = 3024;
constexpr UINT kCmdAddLocalFile = 3025;
constexpr UINT kCmdDocumentFirst = 3026;
constexpr UINT kCmdDocumentLast = 4024;
// Menu item texts longer than 50 UTF-16 units are cut.
constexpr size_t kMenuTextLimit = 50;
constexpr int kMenuGap = 3;
// x offset of the first word in the first row at 100% scale, leaving room for the head label and
// buttons. Later rows start at 1.
constexpr int kPhraseRowStart = 123;
constexpr int kHistoryRowStart = 95;
// Width added per word button beyond its text: textpadding 8+8 plus padding 2+2 in
// kWordButtonAttributes gives 20.
constexpr int kWordExtra = 20;

constexpr std::u16string_view kBarButtonAttributes =
    u"bordersize=\"1\" bordercolor=\"#ffd9d9d9\" hotbordercolor=\"#ff1883d7\" bkcolor=\"#fffafafa\" "
    u"padding=\"2,2,2,2\" height=\"28\" width=\"24\"";
constexpr std::u16string_view kWordButtonAttributes =
    u"autocalcwidth=\"true\" padding=\"2, 2, 2, 2\" textpadding=\"8,0,8,0\" bordersize=\"1\" "
    u"bordercolor=\"#ffd9d9d9\" hotbordercolor=\"#ff1883d7\" bkcolor=\"#fffafafa\" height=\"28\"";

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// Counts UTF-16 units. Example: "abcd" with limit 2 gives "ab...". Text exactly at the limit is
// kept whole.
std::u16string CutText(const std::u16string& text, size_t limit) {
    return text.size() > limit ? text.substr(0, limit) + u"..." : text;
}

} // namespace

// The two labels swap with layoutleft. Notify picks the menu by the label text, so each button's
// role follows its label while its name stays fixed.
void CMiniChatDialog::UpdatePanelButtons() {
    const bool left = Setting().layoutleft;
    if (m_quickButton) {
        m_quickButton->SetText(left ? u"快捷回复" : u"文档");
    }
    if (m_documentButton) {
        m_documentButton->SetText(left ? u"文档" : u"快捷回复");
    }
}

// The stored height is scaled back before comparing it with the 100%-scale argument. An equal
// height returns without logging. The history bar gets the same height, so swapping bars keeps the
// box the same size.
void CMiniChatDialog::SetPhraseBarHeight(int height) {
    if (!m_phraseBar) {
        return;
    }
    const int current = ScaledBack(m_phraseBar->GetFixedHeight());
    if (current == height) {
        return;
    }
    m_phraseBar->SetFixedHeight(height);
    if (m_historyBar) {
        m_historyBar->SetFixedHeight(height);
    }
    Logger::GetInstance().Info("set phrase height " + std::to_string(current) + " -> " + std::to_string(height));
}

// --- Phrase bar ---

void CMiniChatDialog::RebuildPhraseBar() {
    if (!m_phraseBar) {
        return;
    }
    const std::vector<Phrase>& phrases = GlobalData::GetInstance().phrases;
    // An empty phrase list with one row already holding four items (label, hide, plus, hint) is
    // the finished empty-state bar, so the rebuild is skipped.
    if (phrases.empty() && m_phraseBar->GetCount() == 1) {
        const auto* row = dynamic_cast<CContainerUI*>(m_phraseBar->GetItemAt(0));
        if (row && row->GetCount() == 4) {
            return;
        }
    }
    m_phraseBar->RemoveAll();
    m_phraseBar->SetScrollPos(SIZE{0, 0});
    // ShowMiniSearch reads m_phraseRows for its automatic height.
    m_phraseRows = 1;
    // Rows after the first get one pixel of left padding. The returned pointer is owned by the
    // bar.
    auto newRow = [this](bool first) {
        auto row = std::make_unique<CHorizontalLayoutUI>();
        row->SetFixedHeight(kBarRowHeight);
        if (!first) {
            row->SetPadding(RECT{1, 0, 0, 0});
        }
        return m_phraseBar->Add(std::move(row));
    };
    CHorizontalLayoutUI* row = newRow(true);
    auto head = std::make_unique<CLabelUI>();
    head->ApplyAttributeList(
        u"text=\"快捷短语\" textpadding=\"9, 0, 0, 0\" width=\"67\" textcolor=\"#ff999999\" height=\"28\"");
    row->Add(std::move(head));

    auto hide = std::make_unique<CButtonUI>();
    hide->SetName(u"hide_phrase_btn");
    hide->ApplyAttributeList(kBarButtonAttributes);
    hide->SetToolTip(u"隐藏短语");
    // The same image is set for all four states, so the button keeps its look on hover and press.
    for (auto set : {&CButtonUI::SetNormalImage, &CButtonUI::SetHotImage, &CButtonUI::SetPushedImage,
                     &CButtonUI::SetFocusedImage}) {
        (hide.get()->*set)(u"file='image/eye.png' dest='4,6,20,22'");
    }
    hide->OnNotify += [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            SetShowPhrase(false);
        }
        return true;
    };
    row->Add(std::move(hide));

    auto edit = std::make_unique<CButtonUI>();
    edit->SetName(u"edit_phrase_btn");
    edit->ApplyAttributeList(kBarButtonAttributes);
    edit->SetText(u"+");
    edit->SetFont(6);
    edit->SetToolTip(u"短语管理");
    edit->OnNotify += [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            OpenPhraseManager();
        }
        return true;
    };
    row->Add(std::move(edit));

    // With no phrases, a clickable hint also opens the phrase manager, and no words are laid out.
    if (phrases.empty()) {
        auto hint = std::make_unique<CLabelUI>();
        hint->SetName(u"phrase_hint_label");
        hint->ApplyAttributeList(u"text=\"点击加号创建常用短语\" textpadding=\"10, 0, 0, 0\" height=\"28\"");
        hint->SetMouseEnabled(true);
        hint->OnEvent += [this](TEventUI& event) {
            if (event.Type == UIEVENT_BUTTONUP) {
                OpenPhraseManager();
            }
            return true;
        };
        row->Add(std::move(hint));
        return;
    }
    // showphraselen is the most characters a word shows, at least 1. A longer text is cut and
    // carries the full text as its tooltip.
    const int limit = std::max(1, Setting().showphraselen);
    int x = kPhraseRowStart;
    for (const Phrase& phrase : phrases) {
        auto button = std::make_unique<CButtonUI>();
        button->SetName(u"phrase_item_btn");
        button->ApplyAttributeList(kWordButtonAttributes);
        const bool cut = phrase.Text.size() > static_cast<size_t>(limit);
        const std::u16string shown = cut ? phrase.Text.substr(0, static_cast<size_t>(limit)) + u"..." : phrase.Text;
        button->SetText(shown);
        if (cut) {
            button->SetToolTip(phrase.Text);
        }
        button->SetCursor(UICursor::Hand);
        button->SetTag(static_cast<UINT_PTR>(phrase.Id));
        const int id = phrase.Id;
        button->OnNotify += [this, id](TNotifyUI& msg) {
            // Clicks on phrases whose id is 0 or less do nothing.
            if (msg.sType == DUI_MSGTYPE_CLICK && id > 0) {
                OnPhraseClick(id);
            }
            return true;
        };
        // Wrapping: the measured width is scaled back and kWordExtra added. Example: m_boxWidth
        // 400, x 350, width 40 gives 350+40+20 = 410 > 400, so a new row starts and x ends at 1+60
        // = 61. With m_boxWidth 0 nothing wraps.
        const SIZE size = CRenderEngine::GetTextSize(&m_pm, shown, 0, DT_SINGLELINE | DT_NOPREFIX);
        const int width = ScaledBack(size.cx);
        if (x + width + kWordExtra > m_boxWidth && m_boxWidth > 0) {
            row = newRow(false);
            ++m_phraseRows;
            x = 1;
        }
        row->Add(std::move(button));
        x += width + kWordExtra;
    }
}

// The id is looked up in the current phrase list, since it may have changed after the bar was
// built. When not logged in, the main window gets WM_KICK_OFF and nothing is sent. A send
// increments the phrase's count in T_Phrase_Info.
void CMiniChatDialog::OnPhraseClick(int phraseId) {
    GlobalData& data = GlobalData::GetInstance();
    const auto it = std::find_if(data.phrases.begin(), data.phrases.end(),
                                 [phraseId](const Phrase& phrase) { return phrase.Id == phraseId; });
    if (it == data.phrases.end()) {
        ShowMessageBox(nullptr, u"短语不存在 或 已删除，请关闭短语管理窗口后再尝试", kProductCaption,
                       MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    if (!data.loggedIn) {
        if (data.systemConf.mainWnd) {
            ::PostMessage(data.systemConf.mainWnd, WM_KICK_OFF, 0, 0);
        }
        return;
    }
    FaqSender::GetInstance().SendToIMQueued({it->Text}, {}, {}, true);
    DatabaseManager::GetInstance().IncSendCountById(phraseId, "T_Phrase_Info");
}

// The setting is saved, and the bars are redone through NotifyPhraseBarLayoutChanged rather than
// toggled here.
void CMiniChatDialog::SetShowPhrase(bool show) {
    Setting().showphrase = show;
    ConfigManager::GetInstance().SaveLoginConfig();
    NotifyPhraseBarLayoutChanged();
}

// Only one phrase manager at a time: an open one is brought to the front instead.
void CMiniChatDialog::OpenPhraseManager() {
    if (const HWND open = FindWindow(u"parlavox_PhraseWnd")) {
        ::SetForegroundWindow(open);
        return;
    }
    OpenPhraseWnd(m_hWnd, m_hWnd);
}

// --- Search-history bar ---

void CMiniChatDialog::RebuildHistoryBar() {
    if (!m_historyBar) {
        return;
    }
    const std::vector<SearchHistoryItem>& history = GlobalData::GetInstance().searchHistory;
    // An empty history with one row of two items (label, trash) is already the empty-state bar.
    if (history.empty() && m_historyBar->GetCount() == 1) {
        const auto* row = dynamic_cast<CContainerUI*>(m_historyBar->GetItemAt(0));
        if (row && row->GetCount() == 2) {
            return;
        }
    }
    m_historyBar->RemoveAll();
    m_historyBar->SetScrollPos(SIZE{0, 0});
    auto newRow = [this](bool first) {
        auto row = std::make_unique<CHorizontalLayoutUI>();
        row->SetFixedHeight(kBarRowHeight);
        if (!first) {
            row->SetPadding(RECT{1, 0, 0, 0});
        }
        return m_historyBar->Add(std::move(row));
    };
    CHorizontalLayoutUI* row = newRow(true);
    auto head = std::make_unique<CLabelUI>();
    head->ApplyAttributeList(
        u"text=\"搜索历史\" textpadding=\"9, 0, 0, 0\" width=\"67\" textcolor=\"#ff999999\" height=\"28\"");
    row->Add(std::move(head));
    auto trash = std::make_unique<CButtonUI>();
    trash->SetName(u"hide_phrase_btn");
    trash->ApplyAttributeList(kBarButtonAttributes);
    trash->SetToolTip(u"清空搜索历史");
    for (auto set : {&CButtonUI::SetNormalImage, &CButtonUI::SetHotImage, &CButtonUI::SetPushedImage,
                     &CButtonUI::SetFocusedImage}) {
        (trash.get()->*set)(u"file='image/trash.png' dest='4,6,20,22'");
    }
    trash->SetCursor(UICursor::Hand);
    trash->OnNotify += [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            OnHistoryClear();
        }
        return true;
    };
    row->Add(std::move(trash));
    // Same cutting and wrapping as the phrase bar, but rows are not counted here.
    const int limit = std::max(1, Setting().showphraselen);
    int x = kHistoryRowStart;
    for (const SearchHistoryItem& entry : history) {
        auto button = std::make_unique<CButtonUI>();
        button->SetName(u"history_item_btn");
        button->ApplyAttributeList(kWordButtonAttributes);
        const bool cut = entry.Word.size() > static_cast<size_t>(limit);
        const std::u16string shown = cut ? entry.Word.substr(0, static_cast<size_t>(limit)) + u"..." : entry.Word;
        button->SetText(shown);
        if (cut) {
            button->SetToolTip(entry.Word);
        }
        button->SetCursor(UICursor::Hand);
        button->SetTag(static_cast<UINT_PTR>(entry.Id));
        CButtonUI* raw = button.get();
        // The clicked button itself is handed to OnHistoryWord.
        button->OnNotify += [this, raw](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnHistoryWord(raw);
            }
            return true;
        };
        const SIZE size = CRenderEngine::GetTextSize(&m_pm, shown, 0, DT_SINGLELINE | DT_NOPREFIX);
        const int width = ScaledBack(size.cx);
        if (x + width + kWordExtra > m_boxWidth && m_boxWidth > 0) {
            row = newRow(false);
            x = 1;
        }
        row->Add(std::move(button));
        x += width + kWordExtra;
    }
}

void CMiniChatDialog::OnHistoryWord(CControlUI* word) {
    if (!m_edit || !word) {
        return;
    }
    // A word that was applied sends TEXTCHANGED by hand, so it takes the same path as typing,
    // which arms the search timer.
    if (ApplySearchHistoryWord(*m_edit, *word)) {
        m_pm.SendNotify(m_edit, DUI_MSGTYPE_TEXTCHANGED);
    }
}

// Listeners are notified only when the history was actually cleared.
void CMiniChatDialog::OnHistoryClear() {
    if (AskAndClearSearchHistory()) {
        NotifySearchHistoryChanged();
    }
}

// --- Panel menus and commands ---

void CMiniChatDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const std::u16string& name = msg.pSender->GetName();
        if (name == u"hot_question_btn" || name == u"document_btn") {
            // The button that reads "快捷回复" opens the quick replies, whichever side it stands on.
            if (msg.pSender->GetText() == u"快捷回复") {
                ShowQuickReplyMenu(msg.pSender);
            } else {
                ShowDocumentMenu(msg.pSender);
            }
            return;
        }
        if (name == u"show_phrase_btn") {
            SetShowPhrase(true);
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

void CMiniChatDialog::ShowQuickReplyMenu(CControlUI* button) {
    PopupMenu menu;
    const auto& quick = GlobalData::GetInstance().faqConf.quickReplies;
    // Menu ids map to m_menuReplyIds by position. The list is cleared first so no mapping from an
    // earlier menu survives. Replies beyond 999 are left out.
    m_menuReplyIds.clear();
    if (quick.empty()) {
        AppendMenu(menu, MF_STRING, kCmdShortCutManager, u"您目前还没有设置过快捷回复，点击进入快捷回复管理");
    } else {
        UINT id = kCmdQuickReplyFirst;
        for (const KnowledgeNode* reply : quick) {
            if (id > kCmdQuickReplyLast) {
                break;
            }
            AppendMenu(menu, MF_STRING, id++, CutText(ReplaceFaqPlaceholders(reply->AnswerOrName), kMenuTextLimit));
            m_menuReplyIds.push_back(reply->Id);
        }
        // The separator and manager entry appear only below a non-empty list.
        AppendMenu(menu, MF_SEPARATOR, 0, u"");
        AppendMenu(menu, MF_STRING, kCmdShortCutManager, u"点击进入快捷回复管理");
    }
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const RECT& pos = button->GetPos();
    // The menu opens in screen coordinates: window origin plus the button's position plus
    // kMenuGap. Without TPM_RETURNCMD, the choice arrives as WM_COMMAND to m_hWnd.
    TrackPopupMenuEx(menu, TPM_LEFTBUTTON, window.left + pos.left, window.top + pos.bottom + kMenuGap, m_hWnd, nullptr);
}

void CMiniChatDialog::ShowDocumentMenu(CControlUI* button) {
    PopupMenu menu;
    const DocumentConf& cache = GlobalData::GetInstance().documentConf;
    const std::vector<std::u16string> names = cache.GetDocumentNames();
    const std::vector<const DocumentInfo*> documents = cache.GetDocumentsInOrder();
    m_menuDocumentPaths.clear();
    if (names.empty()) {
        AppendMenu(menu, MF_STRING, kCmdAddLocalFile, u"您目前还没有添加过文档，点击添加本地文档");
    } else {
        UINT id = kCmdDocumentFirst;
        for (size_t i = 0; i < names.size(); ++i) {
            if (id > kCmdDocumentLast) {
                break;
            }
            AppendMenu(menu, MF_STRING, id++, CutText(names[i], kMenuTextLimit));
            // Each name gets one path. An empty path is stored when documents has fewer entries
            // than names.
            m_menuDocumentPaths.push_back(i < documents.size() ? documents[i]->AbsolutePath : std::u16string());
        }
    }
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const RECT& pos = button->GetPos();
    TrackPopupMenuEx(menu, TPM_LEFTBUTTON, window.left + pos.left, window.top + pos.bottom + kMenuGap, m_hWnd, nullptr);
}

void CMiniChatDialog::OnCommand(UINT id) {
    GlobalData& data = GlobalData::GetInstance();
    const HWND faqSort = data.faqSortWindow.load();
    if (id == kCmdShortCutManager) {
        if (const HWND open = FindWindow(u"parlavox_ShortCutWnd")) {
            ::SetForegroundWindow(open);
            return;
        }
        OpenShortCutWnd(m_hWnd);
        return;
    }
    if (id >= kCmdQuickReplyFirst && id <= kCmdQuickReplyLast) {
        // Example: id 2028 gives index 2, the third reply the last menu listed. Indexes past that
        // list are ignored.
        const size_t index = id - kCmdQuickReplyFirst;
        if (index < m_menuReplyIds.size()) {
            // Gone meanwhile: the send tells the agent so.
            SendFaq2IM(data.faqConf.FindFaq(m_menuReplyIds[index]), Setting().senddirect);
        }
        return;
    }
    if (id == kCmdAddLocalFile) {
        if (faqSort) {
            ::PostMessage(faqSort, WM_SHOW_ADD_LOCAL_FILE, 0, 0);
        }
        return;
    }
    if (id >= kCmdDocumentFirst && id <= kCmdDocumentLast) {
        const size_t index = id - kCmdDocumentFirst;
        if (index >= m_menuDocumentPaths.size()) {
            return;
        }
        // The chosen document is found again by its stored path, in the cache as it is now.
        const DocumentInfo* chosen = data.documentConf.FindDocumentByLocalPath(m_menuDocumentPaths[index]);
        if (!chosen) {
            ShowMessageBox(nullptr, kTextDocumentMissing, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
            return;
        }
        const DocumentInfo& document = *chosen;
        // A cloud document with no local file is passed to the knowledge-base window as a one-item
        // list.
        if (document.IsCloud && !FileExists(document.AbsolutePath)) {
            // Downloaded first; the knowledge-base window takes the list and sends nothing yet.
            if (faqSort) {
                ::PostMessage(faqSort, WM_SHOW_DOWNLOAD_CLOUD_FILE, 0, 0,
                              MakeMessageData(std::vector<DocumentInfo>{document}));
            }
            return;
        }
        // A present file is sent by its server id and path, following the senddirect setting.
        FaqSender::GetInstance().SendDocument(document.ServerId, Setting().senddirect, document.AbsolutePath);
    }
}
