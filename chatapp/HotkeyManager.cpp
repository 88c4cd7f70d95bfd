#include "chatapp/HotkeyManager.h"

#include "foundation/Constants.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"

namespace {

constexpr std::u16string_view kHotkeyTitleFocusMini = u"聚焦底部搜索框";
constexpr std::u16string_view kHotkeyTitleFocusSide = u"聚焦主窗口";
constexpr std::u16string_view kHotkeyTitleShowHide = u"显示/隐藏主窗口";
constexpr std::u16string_view kHotkeyTitleGlobalSearch = u"全局搜索";
constexpr std::u16string_view kHotkeyTitleSendReply = u"发送话术";
constexpr std::u16string_view kConflictHeading = u"检测到以下快捷键与其他应用冲突\n";

HWND MainWindow() {
    return GlobalData::GetInstance().systemConf.mainWnd;
}

void LogItem(const HotkeyItem& item, bool succeeded, bool registering) {
    Logger::GetInstance().Info(item.LogText(succeeded, registering));
}

} // namespace

HotkeyManager& HotkeyManager::GetInstance() {
    static HotkeyManager manager;
    return manager;
}

HotkeyManager::HotkeyManager() {
    EnsureGlobalSearchItem();
}

HotkeyItem& HotkeyManager::EnsureGlobalSearchItem() {
    if (!m_globalSearch) {
        m_globalSearch = std::make_unique<HotkeyItem>();
        m_globalSearch->title = kHotkeyTitleGlobalSearch;
        m_globalSearch->Parse(kDefaultGlobalSearchHotkey);
    }
    return *m_globalSearch;
}

bool HotkeyManager::RegisterFixed(std::unique_ptr<HotkeyItem>& item, bool enabled, char16_t letter,
                                  std::u16string_view title, std::u16string_view atomName) {
    if (!item) {
        item = std::make_unique<HotkeyItem>();
        item->window = MainWindow();
        item->modifiers = HotkeyItem::kModAlt;
        item->key = letter;
        item->modifierText = kModAlt;
        item->keyName = std::u16string(1, letter);
        item->displayText = std::u16string(kModAlt) + u"+" + letter;
        item->storedValue = std::u16string(kModAlt) + u"_" + letter;
        item->title = title;
        item->atomName = atomName;
    }
    if (!enabled) {
        return false;
    }
    if (item->registered) {
        return true;
    }
    const bool ok = item->Register();
    if (!ok) {
        m_conflicts.push_back(item->ConflictText());
    }
    LogItem(*item, ok, true);
    return ok;
}

bool HotkeyManager::RegisterFocusMini() {
    return RegisterFixed(m_focusMini, enableFocusMini, u'Z', kHotkeyTitleFocusMini, kHotkeyFocusMini);
}

bool HotkeyManager::RegisterFocusSide() {
    return RegisterFixed(m_focusSide, enableFocusSide, u'W', kHotkeyTitleFocusSide, kHotkeyFocusSide);
}

bool HotkeyManager::RegisterShowHideSide() {
    return RegisterFixed(m_showHideSide, enableShowHideSide, u'X', kHotkeyTitleShowHide, kHotkeyShowHideSide);
}

void HotkeyManager::UnregisterItem(HotkeyItem* item) {
    if (item) {
        LogItem(*item, item->Unregister(), false);
    }
}

void HotkeyManager::UnregisterFocusMini() {
    UnregisterItem(m_focusMini.get());
}

void HotkeyManager::UnregisterFocusSide() {
    UnregisterItem(m_focusSide.get());
}

void HotkeyManager::UnregisterShowHideSide() {
    UnregisterItem(m_showHideSide.get());
}

void HotkeyManager::UnregisterGlobalSearch() {
    UnregisterItem(m_globalSearch.get());
}

bool HotkeyManager::ReplyExists(int replyId) const {
    return !m_replyExists || m_replyExists(replyId);
}

void HotkeyManager::RegisterAll() {
    m_conflicts.clear();
    RegisterFocusMini();
    RegisterFocusSide();
    RegisterShowHideSide();
    if (m_globalSearch && !m_globalSearch->storedValue.empty() && !m_globalSearch->registered) {
        if (!m_globalSearch->window) {
            m_globalSearch->window = MainWindow();
        }
        const bool ok = m_globalSearch->Register();
        if (!ok) {
            m_conflicts.push_back(m_globalSearch->ConflictText());
        }
        LogItem(*m_globalSearch, ok, true);
    }
    for (auto& [text, item] : m_replyHotkeys) {
        item->window = MainWindow();
    }
    RegisterReplyHotkeys();
    ReportConflicts();
}

void HotkeyManager::RegisterReplyHotkeys() {
    for (auto it = m_replyHotkeys.begin(); it != m_replyHotkeys.end();) {
        HotkeyItem& item = *it->second;
        const bool keep = item.replyId > 0 && (item.registered || ReplyExists(item.replyId));
        if (!keep) {
            if (item.registered) {
                LogItem(item, item.Unregister(), false);
            }
            it = m_replyHotkeys.erase(it);
            continue;
        }
        if (!item.registered) {
            if (!item.window) {
                item.window = MainWindow();
            }
            const bool ok = item.Register();
            if (!ok) {
                m_conflicts.push_back(item.ConflictText());
            }
            LogItem(item, ok, true);
        }
        ++it;
    }
}

void HotkeyManager::ReportConflicts() {
    if (m_conflicts.empty()) {
        return;
    }
    std::u16string text(kConflictHeading);
    for (const std::u16string& conflict : m_conflicts) {
        text += u"\n" + conflict;
    }
    m_conflicts.clear();
    ShowMessageBox(nullptr, text, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
}

void HotkeyManager::LoadReplyHotkeys(const std::vector<ReplyHotkeyEntry>& entries) {
    for (const ReplyHotkeyEntry& entry : entries) {
        if (m_replyHotkeys.contains(entry.hotkey)) {
            continue;
        }
        auto item = std::make_unique<HotkeyItem>();
        item->replyId = entry.faqId;
        item->title = kHotkeyTitleSendReply;
        item->Parse(entry.hotkey);
        m_replyHotkeys.emplace(entry.hotkey, std::move(item));
    }
}

HotkeyItem* HotkeyManager::FindByReplyId(int replyId) {
    for (auto& [text, item] : m_replyHotkeys) {
        if (item->replyId == replyId) {
            return item.get();
        }
    }
    return nullptr;
}

HotkeyItem* HotkeyManager::FindByText(std::u16string_view text) {
    const auto it = m_replyHotkeys.find(std::u16string(text));
    return it == m_replyHotkeys.end() ? nullptr : it->second.get();
}

int HotkeyManager::AssignReplyHotkey(std::u16string_view oldText, std::u16string_view newText, int replyId,
                                     HWND window) {
    if (HotkeyItem* old = oldText.empty() ? nullptr : FindByText(oldText)) {
        old->replyId = 0;
    }
    if (newText.empty()) {
        return 0;
    }
    if (HotkeyItem* held = FindByText(newText)) {
        const int previous = held->replyId;
        held->replyId = replyId;
        return previous;
    }
    auto item = std::make_unique<HotkeyItem>();
    item->Parse(newText);
    item->window = window;
    item->replyId = replyId;
    item->title = kHotkeyTitleSendReply;
    m_replyHotkeys.emplace(std::u16string(newText), std::move(item));
    return 0;
}

HotkeyCommand HotkeyManager::CommandOf(uintptr_t hotkeyId) const {
    HotkeyCommand command;
    const auto matches = [hotkeyId](const std::unique_ptr<HotkeyItem>& item) {
        return item && item->id > 0 && static_cast<uintptr_t>(item->id) == hotkeyId;
    };
    if (matches(m_focusMini)) {
        command.kind = HotkeyCommand::FocusMini;
    } else if (matches(m_focusSide)) {
        command.kind = HotkeyCommand::FocusSide;
    } else if (matches(m_showHideSide)) {
        command.kind = HotkeyCommand::ShowHideSide;
    } else if (matches(m_globalSearch)) {
        command.kind = HotkeyCommand::GlobalSearch;
    } else {
        for (const auto& [text, item] : m_replyHotkeys) {
            if (matches(item)) {
                command.kind = HotkeyCommand::SendReply;
                command.replyId = item->replyId;
                command.key = item->key;
                break;
            }
        }
    }
    return command;
}

void HotkeyManager::UnregisterAll() {
    for (std::unique_ptr<HotkeyItem>* item : {&m_focusMini, &m_focusSide, &m_showHideSide, &m_globalSearch}) {
        UnregisterItem(item->get());
        item->reset();
    }
    for (auto& [text, item] : m_replyHotkeys) {
        LogItem(*item, item->Unregister(), false);
    }
    m_replyHotkeys.clear();
}

void HotkeyManager::ReleaseAll() {
    UnregisterFocusMini();
    UnregisterFocusSide();
    UnregisterShowHideSide();
    for (auto& [text, item] : m_replyHotkeys) {
        if (item->registered) {
            LogItem(*item, item->Unregister(), false);
        }
    }
    UnregisterGlobalSearch();
    m_conflicts.clear();
    m_replyHotkeys.clear();
}

void HotkeyManager::ResetForTest() {
    UnregisterAll();
    m_conflicts.clear();
    m_replyExists = nullptr;
    enableFocusMini = enableFocusSide = enableShowHideSide = true;
    EnsureGlobalSearchItem();
}
