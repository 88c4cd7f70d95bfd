/*
 * Helpers shared by the search-history bars: building the word buttons, recording a searched
 * keyword once per search, toggling the bar, putting a clicked word into the search edit and
 * emptying the history after asking. History changes go to DatabaseManager first and are then
 * reloaded into GlobalData, which is what BuildSearchHistoryWords reads. A reload must therefore
 * follow each database change before a bar is rebuilt.
 */
#include "kbwindow/SearchHistoryWords.h"

#include "chatapp/FaqSender.h"
#include "data/DatabaseManager.h"
#include "data/SearchEngine.h"
#include "foundation/GlobalData.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/MessageBox.h"

#include <algorithm>

namespace {

constexpr int kHistoryRowHeight = 28;
constexpr size_t kHistoryWords = 10;
// Text padding and border of a word button.
constexpr int kWordExtra = 24;

constexpr std::u16string_view kWordButtonAttributes =
    u"autocalcwidth=\"true\" padding=\"2, 2, 2, 2\" textpadding=\"8,0,8,0\" bordersize=\"1\" "
    u"bordercolor=\"#ffd9d9d9\" hotbordercolor=\"#ff1883d7\" bkcolor=\"#fffafafa\" normalimage=\"\" "
    u"hotimage=\"\" focusedimage=\"\" pushedimage=\"\" disabledimage=\"\" height=\"28\"";

constexpr std::u16string_view kArrowDown = u"file='image/arrow_down.png' dest='50,6,62,18'";
constexpr std::u16string_view kArrowUp = u"file='image/arrow_up.png' dest='50,6,62,18'";

} // namespace

int BuildSearchHistoryWords(CVerticalLayoutUI& words, CPaintManagerUI& pm, int available,
                            const std::function<void(TNotifyUI&)>& onWord) {
    words.RemoveAll();
    const GlobalData& data = GlobalData::GetInstance();
    // At most ten words, taken in order from the front of GlobalData's history. An empty history
    // leaves the bar emptied and returns zero rows.
    const size_t count = std::min(data.searchHistory.size(), kHistoryWords);
    if (count == 0) {
        return 0;
    }
    words.SetScrollPos(SIZE{0, 0});
    int rows = 0;
    auto newRow = [&words, &rows] {
        auto row = std::make_unique<CHorizontalLayoutUI>();
        row->SetFixedHeight(kHistoryRowHeight);
        ++rows;
        return words.Add(std::move(row));
    };
    CHorizontalLayoutUI* row = newRow();
    int x = 0;
    for (size_t i = 0; i < count; ++i) {
        const SearchHistoryItem& entry = data.searchHistory[i];
        auto button = std::make_unique<CButtonUI>();
        button->ApplyAttributeList(kWordButtonAttributes);
        // A word is the agent's own text, but the button's text is plain: nothing to escape.
        button->SetText(entry.Word);
        button->SetCursor(UICursor::Hand);
        button->SetTag(static_cast<UINT_PTR>(entry.Id));
        // Every notification of the button goes to onWord, which finds the word through the button
        // passed in the message.
        button->OnNotify += [onWord](TNotifyUI& msg) {
            onWord(msg);
            return true;
        };
        const SIZE size = CRenderEngine::GetTextSize(&pm, entry.Word, 0, DT_SINGLELINE | DT_NOPREFIX);
        // The text is measured in device pixels and converted to 100 %, so it compares with
        // available, which is also at 100 %.
        const int width = data.ScaleFromDpi(size.cx);
        // x is the width used in the current row, and a word that would cross available starts a
        // new row. Example: available 300 with words 100 wide (124 with the extra): x goes 0, 124,
        // 248, and the third word gives 372 > 300, so it opens a row where x restarts at 1 and
        // becomes 125.
        if (x + width + kWordExtra > available) {
            row = newRow();
            x = 1;
        }
        row->Add(std::move(button));
        x += width + kWordExtra;
    }
    return rows;
}

void RecordSearchKeyword(SearchEngine& engine) {
    // The flag makes this happen once per search; Search in the result popup clears it for each
    // new reply search. A search with no reply result or an empty keyword records nothing.
    if (engine.HistoryRecorded || !engine.FaqResult || engine.FaqKeyword.empty()) {
        return;
    }
    engine.HistoryRecorded = true;
    DatabaseManager::GetInstance().AddSearchHistory(engine.FaqKeyword);
    GlobalData::GetInstance().ReloadSearchHistory();
    NotifySearchHistoryChanged();
}

void ToggleSearchHistoryWords(CVerticalLayoutUI& words, CButtonUI* expand) {
    // The arrow and tooltip describe the next click. Right after hiding the words, the button
    // shows the down arrow and an expand tooltip; right after showing them, the up arrow and a
    // collapse tooltip.
    const bool wasVisible = words.IsOwnVisible();
    words.SetVisible(!wasVisible);
    if (!expand) {
        return;
    }
    const std::u16string_view image = wasVisible ? kArrowDown : kArrowUp;
    expand->SetToolTip(wasVisible ? u"展开搜索历史" : u"收起搜索历史");
    expand->SetNormalImage(image);
    expand->SetHotImage(image);
    expand->SetPushedImage(image);
    expand->SetFocusedImage(image);
}

bool ApplySearchHistoryWord(CEditUI& edit, const CControlUI& button) {
    const std::u16string& tip = button.GetToolTip();
    // A tooltip, when the button has one, wins over its text.
    const std::u16string word = tip.empty() ? button.GetText() : tip;
    // The edit is rewritten only on a real change, so the caller can skip a repeated search. The
    // focus moves to the edit either way.
    const bool changed = word != edit.GetText();
    if (changed) {
        edit.SetText(word);
    }
    edit.SetFocus();
    return changed;
}

bool AskAndClearSearchHistory() {
    // Any answer but Yes, including closing the box, leaves the history untouched. The box has no
    // owner and is system modal.
    if (ShowMessageBox(nullptr, u"确实要清空搜索历史吗？", kProductCaption,
                       MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return false;
    }
    // The table is emptied first and GlobalData reloads it afterwards, so the application data
    // mirrors the database. Notifying the windows is left to the caller.
    DatabaseManager::GetInstance().ClearSearchHistory();
    GlobalData::GetInstance().ReloadSearchHistory();
    return true;
}
