/*
 * Builds the emoji picker popup: a grid of all the program's emoji under a recent row read from
 * the "usedemoji" system setting. A button click moves the id to the front of the recent list,
 * saves the setting, posts the id to the owner and posts the popup a rebuild. The rebuild reparses
 * the saved setting, so the row shows the new order cut to the limit. On losing the focus the
 * popup hides instead of closing, so its owner can show the same window again.
 */
#include "editors/EmojiWnd.h"

#include "data/ConfigManager.h"
#include "editors/EditorMessages.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ContainerUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <charconv>

namespace {

// Buttons are 40 pixels square, and the grid also scrolls by one row of this height.
constexpr int kButtonSide = 40;
constexpr size_t kPerRow = 10;
// To itself after a choice: the recent row is built again.
constexpr UINT kRebuildRecent = WM_USER + 0x134;

// Writes at most limit ids joined by commas; this is what cuts AddRecentEmoji's list to the first
// eight when saved.
std::u16string JoinIds(const std::vector<int>& ids, size_t limit) {
    std::u16string out;
    for (size_t i = 0; i < ids.size() && i < limit; ++i) {
        if (i > 0) {
            out += u",";
        }
        out += Utf8ToUtf16(std::to_string(ids[i]));
    }
    return out;
}

} // namespace

std::vector<int> ParseRecentEmoji(std::u16string_view setting) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    // The <= test lets an empty setting, or one ending in a comma, run once more for the final
    // empty piece, which is then dropped.
    while (start <= setting.size()) {
        const size_t comma = setting.find(u',', start);
        const size_t end = comma == std::u16string_view::npos ? setting.size() : comma;
        std::u16string piece = TrimW(setting.substr(start, end - start), u" ");
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
        if (comma == std::u16string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    const GlobalData& data = GlobalData::GetInstance();
    std::vector<int> ids;
    // The limit counts trimmed pieces, not accepted ids, so rejected pieces use up slots. Example:
    // "3, x,3,5" with emoji 3 and 5 known gives [3, 5]; "x" fails to parse and the second 3 is a
    // duplicate.
    for (size_t i = 0; i < pieces.size() && i < CEmojiWnd::kRecentLimit; ++i) {
        const std::string digits = Utf16ToUtf8(pieces[i]);
        int id = 0;
        // from_chars must consume the whole piece, so a sign, a fraction or trailing letters
        // reject it. Ids of 0 or below, and ids with no emoji in the table, are skipped too.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (error != std::errc() || end != digits.data() + digits.size() || id <= 0 || !data.FindEmoji(id) ||
            std::find(ids.begin(), ids.end(), id) != ids.end()) {
            continue;
        }
        ids.push_back(id);
    }
    return ids;
}

CEmojiWnd::~CEmojiWnd() = default;

void CEmojiWnd::InitWindow() {
    // The base init runs first, so the layout's controls exist before they are looked up; a
    // missing container leaves that part unbuilt.
    CustomWindowImplBase::InitWindow();
    m_recent = m_pm.FindControl<CContainerUI>(u"used_emoji_layout");
    if (m_recent) {
        BuildRecentEmoji();
    }
    m_grid = m_pm.FindControl<CContainerUI>(u"emojicontainer");
    if (m_grid) {
        BuildAllEmoji();
        m_grid->SetScrollStepSize(kButtonSide);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

CButtonUI* CEmojiWnd::AddEmojiButton(CContainerUI& row, const Emoji* emoji) {
    // A null emoji or an id below 1 adds nothing and returns nullptr. In the grid such an entry
    // still takes its position, leaving its row one button short.
    if (!emoji || emoji->id < 1) {
        return nullptr;
    }
    auto button = std::make_unique<CButtonUI>();
    button->ApplyAttributeList(u"keyboard=\"false\" font=\"91\" normalimage=\"\" hotimage=\"\" focusedimage=\"\" "
                               u"pushedimage=\"\" disabledimage=\"\"");
    button->SetFixedWidth(kButtonSide);
    // A picture found on this computer is drawn inset 8 pixels inside the 40-pixel button;
    // otherwise the emoji's code is shown as the button's text.
    if (!emoji->filePath.empty() && FileExists(emoji->filePath)) {
        button->SetText(u"");
        button->SetAttribute(u"normalimage", u"file='" + emoji->filePath + u"' dest='8,8,32,32'");
    } else {
        button->SetText(emoji->code);
        button->SetAttribute(u"normalimage", u"");
    }
    button->SetToolTip(emoji->name);
    button->SetTag(static_cast<UINT_PTR>(emoji->id));
    button->SetCursor(UICursor::Hand);
    CButtonUI* added = row.Add(std::move(button));
    const int id = emoji->id;
    // The id is captured by value, so the click reports the emoji this button was built for,
    // whatever happens to the row list later.
    added->OnNotify += [this, id](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            OnClickEmoji(id);
        }
        return true;
    };
    return added;
}

void CEmojiWnd::BuildAllEmoji() {
    const std::vector<Emoji>& emojis = GlobalData::GetInstance().emojis;
    auto newRow = [this] {
        auto row = std::make_unique<CHorizontalLayoutUI>();
        row->SetFixedHeight(kButtonSide);
        return m_grid->Add(std::move(row));
    };
    CContainerUI* row = newRow();
    // A new row begins at every tenth index, so 25 emoji give rows of 10, 10 and 5. An empty table
    // leaves one empty row.
    for (size_t i = 0; i < emojis.size(); ++i) {
        if (i > 0 && i % kPerRow == 0) {
            row = newRow();
        }
        AddEmojiButton(*row, &emojis[i]);
    }
}

void CEmojiWnd::BuildRecentEmoji() {
    // Clears both the id list and the buttons, so the two stay in step with the parsed setting.
    m_recentIds.clear();
    m_recent->RemoveAll();
    const GlobalData& data = GlobalData::GetInstance();
    for (const int id : ParseRecentEmoji(ConfigManager::GetInstance().GetSystemSetting().usedemoji)) {
        m_recentIds.push_back(id);
        AddEmojiButton(*m_recent, data.FindEmoji(id));
    }
}

void CEmojiWnd::AddRecentEmoji(int id) {
    // Moves the id to the front and drops any earlier copy. The list in memory may grow past
    // eight, but only the first eight are saved, and the posted rebuild reloads from that saved
    // setting.
    m_recentIds.erase(std::remove(m_recentIds.begin(), m_recentIds.end(), id), m_recentIds.end());
    m_recentIds.insert(m_recentIds.begin(), id);
    ConfigManager& config = ConfigManager::GetInstance();
    config.GetSystemSetting().usedemoji = JoinIds(m_recentIds, kRecentLimit);
    // Each choice writes the login config at once.
    config.SaveLoginConfig();
}

void CEmojiWnd::OnClickEmoji(int id) {
    AddRecentEmoji(id);
    Logger::GetInstance().Info("(Emoji Item) POST MSG : WM_CLICK_EMOJI (TO Add/Update Faq Wnd)");
    if (m_owner) {
        ::PostMessage(m_owner, WM_CLICK_EMOJI, static_cast<WPARAM>(id), 0);
    }
    // The row is rebuilt on the next turn: the clicked button may be one of the recent row's.
    ::PostMessage(m_hWnd, kRebuildRecent, 0, 0);
}

LRESULT CEmojiWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        // Losing the focus hides the popup without activating, moving or resizing it; the window
        // stays alive for the next show.
        if (uMsg == WM_KILLFOCUS) {
            Logger& log = Logger::GetInstance();
            log.Info("CEmojiWnd::HandleCustomMessage : WM_KILLFOCUS " + std::to_string(WM_KILLFOCUS));
            if (::IsWindowVisible(m_hWnd)) {
                log.Info("hide...Emoji Wnd");
                ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                               SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
            }
            bHandled = TRUE;
            return 0;
        }
        // This is the rebuild that OnClickEmoji posts. Running it from the queue means the clicked
        // button's handler has already returned when RemoveAll destroys that button.
        if (uMsg == kRebuildRecent) {
            if (m_recent) {
                BuildRecentEmoji();
            }
            bHandled = TRUE;
            return 0;
        }
    } catch (const std::exception& e) {
        // An exception is logged, and the message then goes on to the base handler.
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CEmojiWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
