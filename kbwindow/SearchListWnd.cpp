/*
 * The search result popup, with three tabs (replies, documents, emoticons) fed by a SearchEngine
 * it owns. Search runs the engine only for the current tab and remembers the text in m_searched,
 * so switching tabs searches again only when the keyword moved on. LoadMore and LoadMoreFiles add
 * reply and document rows a page at a time, using the engine's FaqShown and FileShown as cursors,
 * when the selection or the wheel reaches the end. Keys, clicks and the row menu move the
 * selection and send what is selected; Hide clears every result. Messages about changed replies
 * renew or drop rows in place, keeping the selection on the same reply by its id.
 */
#include "kbwindow/SearchListWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/ReplyClipboard.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/SearchEngine.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/PanelMessages.h"
#include "kbwindow/ReplyDialogRequest.h"
#include "kbwindow/SearchListItemUI.h"
#include "platform/dui/GifAnimUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// The reply row menu.
constexpr UINT kCmdModify = 2027;
constexpr UINT kCmdDelete = 2028;
constexpr UINT kCmdLocate = 2029;
constexpr ARGB kTileSelected = 0xFF1883D7;
constexpr ARGB kTileNormal = 0xFFFFFFFF;
constexpr std::u16string_view kLoadingImage = u"image/loading.png";
// SendSelected sends a tile's first child only when its name starts with this prefix.
constexpr std::u16string_view kTileLabelPrefix = u"emoticon_label_";

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

std::u16string Number(size_t n) {
    return AsciiToUtf16(std::to_string(n));
}

// "file='image/x.png'" or a plain path: the picture file named.
std::u16string ImageFileOf(std::u16string_view image) {
    // Example: "file='image/a.png' dest='0,0,1,1'" gives "image/a.png". A string without "file='"
    // comes back whole, and a missing closing quote takes the rest of the string.
    const size_t start = image.find(u"file='");
    if (start == std::u16string_view::npos) {
        return std::u16string(image);
    }
    // 6 is the length of "file='".
    const size_t from = start + 6;
    const size_t end = image.find(u'\'', from);
    return std::u16string(image.substr(from, end == std::u16string_view::npos ? end : end - from));
}

} // namespace

CSearchListWnd::CSearchListWnd() : m_search(std::make_unique<SearchEngine>()) {}

CSearchListWnd::~CSearchListWnd() = default;

void CSearchListWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_tabs = m_pm.FindControl<CTabLayoutUI>(u"searchresulttabs");
    const char16_t* options[] = {u"faq_option", u"file_option", u"emoticon_option"};
    const char16_t* empties[] = {u"faq_empty", u"file_empty", u"emoticon_empty"};
    // Index i of the options and of the empty views is the tab index that SelectTab takes.
    for (int i = 0; i < 3; ++i) {
        m_options[i] = m_pm.FindControl<COptionUI>(options[i]);
        m_empty[i] = m_pm.FindControl(empties[i]);
        if (m_options[i]) {
            m_options[i]->OnNotify += [this, i](TNotifyUI& msg) {
                // Only the option that turned on selects its tab; the one turning off is ignored.
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_options[i]->IsSelected()) {
                    SelectTab(i);
                }
                return true;
            };
        }
    }
    m_faqList = m_pm.FindControl<CListUI>(u"faq_list");
    m_fileList = m_pm.FindControl<CListUI>(u"file_list");
    m_emoticonList = m_pm.FindControl<CTileLayoutUI>(u"emoticon_list");
    m_resultNum = m_pm.FindControl<CLabelUI>(u"result_num");
}

// The emoticon tab has no list and gets null, which every caller checks.
CListUI* CSearchListWnd::CurrentList() const {
    switch (m_currentTab) {
    case kTabReplies:
        return m_faqList;
    case kTabDocuments:
        return m_fileList;
    default:
        return nullptr;
    }
}

bool CSearchListWnd::Search(const std::u16string& text) {
    // The keyword is stored even when the search is skipped, so that SelectTab can compare it with
    // each tab's last search.
    m_keyword = text;
    // Same text as this tab's last search: nothing runs, and false tells the caller that nothing
    // changed.
    if (text == m_searched[m_currentTab]) {
        return false;
    }
    m_searched[m_currentTab] = text;
    SearchEngine& engine = *m_search;
    if (m_currentTab == kTabReplies) {
        if (m_faqList) {
            m_faqList->RemoveAll();
        }
        engine.SearchFaq(text, true, true, true, 0, 0);
        // The page cursor and the once-per-search history flag restart with each new reply search.
        engine.FaqShown = 0;
        engine.HistoryRecorded = false;
    } else if (m_currentTab == kTabDocuments) {
        if (m_fileList) {
            m_fileList->RemoveAll();
        }
        engine.SearchFiles(text);
        engine.FileShown = 0;
    } else {
        engine.SearchEmoticons(text);
    }
    if (m_currentTab != kTabEmoticons) {
        // Highlight tokens are split only for the list tabs, since tiles show no matched text.
        m_tokens.clear();
        SplitKeywordTokens(text, m_tokens);
        CListUI* list = CurrentList();
        if (m_currentTab == kTabReplies) {
            LoadMore();
        } else {
            LoadMoreFiles();
        }
        // A freshly filled list has no selection yet, so its first row is selected and the list
        // scrolls to the top.
        if (list && list->GetCurSel() < 0) {
            SelectRow(0);
            list->SetScrollPos(SIZE{0, 0});
        }
    } else {
        const bool any = !engine.EmoticonResult.empty();
        if (m_empty[kTabEmoticons]) {
            m_empty[kTabEmoticons]->SetVisible(!any);
        }
        if (m_emoticonList) {
            m_emoticonList->SetVisible(any);
            if (any) {
                Logger::GetInstance().Info("mini, search result emoticon=" +
                                           std::to_string(engine.EmoticonResult.size()));
                BuildTiles();
                // With -1, SelectTileAt sees no earlier row and puts the view on the first tile.
                m_selectedTile = -1;
                SelectTileAt(0);
            }
            m_emoticonList->SetScrollPos(SIZE{0, 0});
        }
    }
    if (m_place) {
        m_place();
    }
    UpdateResultCount();
    return true;
}

int CSearchListWnd::LoadMore() {
    SearchEngine& engine = *m_search;
    const int hits = static_cast<int>(engine.FaqHitCount());
    Logger::GetInstance().Info("mini, search result faq=" + std::to_string(hits) +
                               ", offset=" + std::to_string(engine.FaqShown));
    // The empty view shows only when the search found no hit at all.
    const bool empty = hits == 0;
    if (m_empty[kTabReplies]) {
        m_empty[kTabReplies]->SetVisible(empty);
    }
    if (m_faqList) {
        m_faqList->SetVisible(!empty);
    }
    if (empty || !m_faqList) {
        return 0;
    }
    // end stops at hits, so once FaqShown reaches hits, further calls add no row. FaqShown moves
    // to end even past skipped hits, so the return can be less than the range's length.
    const int end = std::min(engine.FaqShown + kPage, hits);
    int added = 0;
    for (int i = engine.FaqShown; i < end; ++i) {
        // A hit whose reply left the cache before its first row has no copy and shows no row.
        if (const KnowledgeNode* hit = engine.GetFaqHit(static_cast<size_t>(i))) {
            // Rows are appended at the list's count, not at i, because skipped hits leave gaps in
            // i.
            AddFaqRow(*hit, m_faqList->GetCount());
            ++added;
        }
    }
    engine.FaqShown = end;
    return added;
}

CSearchListItemUI* CSearchListWnd::AddFaqRow(const KnowledgeNode& reply, int index) {
    SearchRowData data;
    data.kind = 0;
    data.type = reply.Type;
    data.id = reply.Id;
    data.categoryId = reply.ParentId;
    data.groupId = reply.GroupId;
    data.sendTag = reply.Id;
    data.hasTitle = !reply.Question.empty();
    data.title = HighlightKeyword(reply.Question, m_tokens);
    // Placeholders are replaced before highlighting, so the marks fall on the text as it is shown.
    data.content = HighlightKeyword(ReplaceFaqPlaceholders(reply.AnswerOrName), m_tokens);
    data.tooltip = reply.GetPreviewText();
    data.icon = GetAttachmentIcon(reply.Image, reply.Media);
    auto row = std::make_unique<CSearchListItemUI>();
    row->CreateItem(std::move(data));
    // AddAt takes an index so that RefreshReply can put a renewed row back where the old one was.
    auto* placed = static_cast<CSearchListItemUI*>(m_faqList->AddAt(std::move(row), index));
    // The picture tooltip is set once the row is in the list. A reply without images joins to an
    // empty string, which SetCustomToolTip ignores.
    placed->SetCustomToolTip(this, JoinW(reply.GetImagePaths(), u","));
    return placed;
}

int CSearchListWnd::LoadMoreFiles() {
    SearchEngine& engine = *m_search;
    const int count = static_cast<int>(engine.FileResult.size());
    Logger::GetInstance().Info("mini, search result file=" + std::to_string(count) +
                               ", offset=" + std::to_string(engine.FileShown));
    // The empty view needs both no documents and nothing shown so far.
    const bool empty = count == 0 && engine.FileShown == 0;
    if (m_empty[kTabDocuments]) {
        m_empty[kTabDocuments]->SetVisible(empty);
    }
    if (m_fileList) {
        m_fileList->SetVisible(!empty);
    }
    if (empty || !m_fileList) {
        return 0;
    }
    const std::u16string cloudFolder = GlobalData::GetInstance().systemConf.GetCloudFilePath();
    const int end = std::min(engine.FileShown + kPage, count);
    for (int i = engine.FileShown; i < end; ++i) {
        const DocumentInfo& document = engine.FileResult[static_cast<size_t>(i)];
        // A document counts as cloud when its path starts with the cloud folder; an empty folder
        // setting marks no document as cloud.
        const bool cloud = !cloudFolder.empty() && document.AbsolutePath.starts_with(cloudFolder);
        SearchRowData data;
        data.kind = 1;
        data.type = document.ServerType;
        data.id = document.ServerId;
        data.categoryId = document.CategoryId;
        // sendTag is the document's index in FileResult, which SendDocumentAt reads back; it holds
        // only while FileResult stays as searched.
        data.sendTag = i;
        data.content = (cloud ? u"【云】" : u"") + HighlightKeyword(document.FileName, m_tokens);
        // A cloud document's tooltip names the cloud instead of its local path.
        data.tooltip = document.FileName + u"\n\n" + (cloud ? std::u16string(u"云文档") : document.AbsolutePath);
        data.icon = document.Icon;
        auto row = std::make_unique<CSearchListItemUI>();
        row->CreateItem(std::move(data));
        m_fileList->Add(std::move(row));
    }
    // Every document in the range gets a row, so added is exactly the range's length.
    const int added = end - engine.FileShown;
    engine.FileShown = end;
    return added;
}

void CSearchListWnd::BuildTiles() {
    if (!m_emoticonList) {
        return;
    }
    // m_playingGif points into the tiles about to be removed, so it is cleared first.
    m_playingGif = nullptr;
    m_emoticonList->RemoveAll();
    for (const auto& emoticon : m_search->EmoticonResult) {
        auto tile = std::make_unique<CVerticalLayoutUI>();
        tile->SetFixedWidth(80);
        tile->SetFixedHeight(80);
        tile->SetInset(RECT{2, 2, 2, 2});
        tile->SetBkColor(kTileNormal);
        auto label = std::make_unique<CLabelUI>();
        label->SetName(std::u16string(kTileLabelPrefix) + AsciiToUtf16(std::to_string(emoticon->Id)));
        label->SetFixedWidth(76);
        label->SetFixedHeight(76);
        label->SetToolTip(emoticon->Title);
        // The tag is the emoticon id: SendTile sends it, and AnimateTile names the animated
        // picture after it.
        label->SetTag(static_cast<UINT_PTR>(emoticon->Id));
        const bool present = !emoticon->LocalFile.empty() && FileExists(emoticon->LocalFile);
        // A tile whose local file is missing shows the loading picture, and SendTile refuses to
        // send that picture.
        label->SetBkImage(present ? emoticon->LocalFile : std::u16string(kLoadingImage));
        label->SetMouseEnabled(true);
        label->OnEvent += [this](TEventUI& event) { return OnTileEvent(event); };
        tile->Add(std::move(label));
        m_emoticonList->Add(std::move(tile));
    }
}

bool CSearchListWnd::OnTileEvent(TEventUI& event) {
    CControlUI* control = event.pSender;
    if (!control || !m_emoticonList) {
        return true;
    }
    switch (event.Type) {
    case UIEVENT_BUTTONUP:
        // A click selects the tile whose container is the clicked control's parent, found by a
        // linear search.
        for (int i = 0; i < m_emoticonList->GetCount(); ++i) {
            if (m_emoticonList->GetItemAt(i) == control->GetParent()) {
                SelectTileAt(i);
                break;
            }
        }
        break;
    case UIEVENT_DBLCLICK:
        SendTile(control);
        break;
    case UIEVENT_MOUSEENTER:
        AnimateTile(control);
        break;
    case UIEVENT_MOUSELEAVE:
        // Only leaving the playing picture stops it; a leave from the still label it covers is
        // ignored.
        if (control == m_playingGif) {
            AnimateTile(nullptr);
        }
        break;
    default:
        break;
    }
    return true;
}

void CSearchListWnd::AnimateTile(CControlUI* hovered) {
    // Only the hovered tile animates: its animated picture, made on first need, stands in for
    // its still one.
    CGifAnimUI* gif = nullptr;
    if (hovered) {
        // Re-entering the animated picture itself makes gif that control, so no second one is
        // made.
        gif = dynamic_cast<CGifAnimUI*>(hovered);
        auto* tile = dynamic_cast<CContainerUI*>(hovered->GetParent());
        const std::u16string path = ImageFileOf(hovered->GetBkImage());
        // Only a file that ends in ".gif" (in any case) and exists on disk gets an animated
        // picture. Anything else leaves gif null, which stops whatever is playing.
        const bool animated = path.size() > 4 && ToLowerW(path.substr(path.size() - 4)) == u".gif" && FileExists(path);
        if (!gif && tile && animated) {
            // The name comes from the tag, so a picture made on an earlier hover is found in the
            // tile and reused.
            const std::u16string name = u"emoticon_gif_" + AsciiToUtf16(std::to_string(hovered->GetTag()));
            for (int i = 0; i < tile->GetCount() && !gif; ++i) {
                if (tile->GetItemAt(i)->GetName() == name) {
                    gif = dynamic_cast<CGifAnimUI*>(tile->GetItemAt(i));
                }
            }
            if (!gif) {
                auto made = std::make_unique<CGifAnimUI>();
                made->SetName(name);
                made->SetFixedWidth(hovered->GetFixedWidth());
                made->SetFixedHeight(hovered->GetFixedHeight());
                made->SetToolTip(hovered->GetToolTip());
                made->SetTag(hovered->GetTag());
                made->SetBkImage(path);
                made->SetMouseEnabled(true);
                // Made hidden and paused; the block below shows it and starts it.
                made->SetAutoPlay(false);
                made->SetVisible(false);
                made->OnEvent += [this](TEventUI& event) { return OnTileEvent(event); };
                gif = made.get();
                // Put first in the tile, ahead of the still label.
                tile->AddAt(std::move(made), 0);
            }
        }
    }
    // A different tile, or none, is hovered: the old picture stops and hides, and its tile's other
    // children show again.
    if (m_playingGif && m_playingGif != gif) {
        m_playingGif->StopGif();
        m_playingGif->SetVisible(false);
        if (auto* tile = dynamic_cast<CContainerUI*>(m_playingGif->GetParent())) {
            for (int i = 0; i < tile->GetCount(); ++i) {
                if (tile->GetItemAt(i) != m_playingGif) {
                    tile->GetItemAt(i)->SetVisible(true);
                }
            }
        }
    }
    m_playingGif = gif;
    // Starting a picture hides every other child of its tile. A picture already playing is left as
    // it is.
    if (gif && !gif->IsPlaying()) {
        if (auto* tile = dynamic_cast<CContainerUI*>(gif->GetParent())) {
            for (int i = 0; i < tile->GetCount(); ++i) {
                tile->GetItemAt(i)->SetVisible(tile->GetItemAt(i) == gif);
            }
        }
        gif->PlayGif();
    }
}

void CSearchListWnd::SelectTileAt(int index) {
    if (!m_emoticonList || m_emoticonList->GetCount() == 0) {
        return;
    }
    index = std::clamp(index, 0, m_emoticonList->GetCount() - 1);
    // Uses the laid-out column count, or the configured one before the first layout, and at least
    // 1 so the divisions below never divide by zero.
    const int columns = std::max(1, m_emoticonList->GetLaidColumns() > 0 ? m_emoticonList->GetLaidColumns()
                                                                         : m_emoticonList->GetColumns());
    const int oldRow = m_selectedTile < 0 ? -1 : m_selectedTile / columns;
    m_selectedTile = index;
    for (int i = 0; i < m_emoticonList->GetCount(); ++i) {
        m_emoticonList->GetItemAt(i)->SetBkColor(i == index ? kTileSelected : kTileNormal);
    }
    const int newRow = index / columns;
    const int rows = (m_emoticonList->GetCount() + columns - 1) / columns;
    if (newRow != oldRow && rows > 1) {
        const SIZE range = m_emoticonList->GetScrollRange();
        // Scrolls so the row above the selected one sits at the top, scaled across the range.
        // Example: 10 rows with a range of 900, selecting row 5 gives (5-1)*900/9 = 400; rows 0
        // and 1 both give 0. Scrolling happens only when the row changed.
        m_emoticonList->SetScrollPos(SIZE{0, std::max(0, (newRow - 1) * range.cy / (rows - 1))});
    }
}

bool CSearchListWnd::ShowsEmptyView() const {
    const CControlUI* empty = m_empty[m_currentTab];
    return empty && empty->IsOwnVisible();
}

void CSearchListWnd::SelectRow(int index) {
    CListUI* list = CurrentList();
    if (!list || list->GetCount() == 0) {
        return;
    }
    // Out-of-range indexes are clamped. Example: row 2 with PageUp (5) asks for -3 and lands on
    // row 0; the -1 of an unknown row also lands on row 0.
    index = std::clamp(index, 0, list->GetCount() - 1);
    if (list->GetCurSel() != index) {
        list->SelectItem(index, false, false);
    }
    list->EnsureVisible(index);
    // Only the selected row shows its send button; every other row hides it, even one under the
    // mouse.
    for (int i = 0; i < list->GetCount(); ++i) {
        if (auto* row = dynamic_cast<CSearchListItemUI*>(list->GetItemAt(i))) {
            row->ShowSendButton(i == index);
        }
    }
}

void CSearchListWnd::SelectPrev(int step) {
    if (ShowsEmptyView()) {
        return;
    }
    if (m_currentTab == kTabEmoticons) {
        if (m_selectedTile < 0 || !m_emoticonList) {
            return;
        }
        // Up moves by one row of columns, stopping at the first tile. Example: 6 columns, tile 8
        // goes to 2, and tile 3 goes to 0.
        const int columns = std::max(1, m_emoticonList->GetLaidColumns());
        SelectTileAt(std::max(0, m_selectedTile - columns));
        return;
    }
    if (CListUI* list = CurrentList()) {
        SelectRow(list->GetCurSel() - step);
    }
}

void CSearchListWnd::SelectNext(int step) {
    if (ShowsEmptyView()) {
        return;
    }
    if (m_currentTab == kTabEmoticons) {
        if (!m_emoticonList || m_emoticonList->GetCount() == 0) {
            return;
        }
        const int columns = std::max(1, m_emoticonList->GetLaidColumns());
        // Down stops at the last tile. Example: 6 columns and 14 tiles, tile 10 asks for 16 and
        // lands on 13.
        SelectTileAt(std::min(m_emoticonList->GetCount() - 1, m_selectedTile + columns));
        return;
    }
    CListUI* list = CurrentList();
    // With fewer than two rows there is nothing to move to, and no page is loaded.
    if (!list || list->GetCount() < 2) {
        return;
    }
    const int count = list->GetCount();
    // Example with 20 rows: Down from 18 selects 19 and loads nothing; Down again asks for 20,
    // equal to the count, so the next page loads. PageDown from 17 asks for 22, selects 19 and
    // loads nothing.
    const int wanted = list->GetCurSel() + step;
    SelectRow(std::min(wanted, count - 1));
    // Only a move that lands just past the last row asks for the next page.
    if (wanted == count) {
        if (m_currentTab == kTabReplies) {
            LoadMore();
        } else {
            LoadMoreFiles();
        }
        // The selection is applied again after loading so that it stays in view and the send
        // buttons follow it.
        SelectRow(list->GetCurSel());
    }
}

void CSearchListWnd::SelectFirst() {
    if (ShowsEmptyView()) {
        return;
    }
    if (m_currentTab == kTabEmoticons) {
        SelectTileAt(0);
    } else {
        SelectRow(0);
    }
}

void CSearchListWnd::SelectLast() {
    if (ShowsEmptyView()) {
        return;
    }
    if (m_currentTab == kTabEmoticons) {
        if (m_emoticonList) {
            SelectTileAt(m_emoticonList->GetCount() - 1);
        }
    } else if (CListUI* list = CurrentList()) {
        SelectRow(list->GetCount() - 1);
    }
}

void CSearchListWnd::SelectLeft() {
    if (m_currentTab == kTabEmoticons && !ShowsEmptyView() && m_selectedTile > 0) {
        SelectTileAt(m_selectedTile - 1);
    }
}

void CSearchListWnd::SelectRight() {
    if (m_currentTab == kTabEmoticons && !ShowsEmptyView() && m_emoticonList &&
        m_selectedTile + 1 < m_emoticonList->GetCount()) {
        SelectTileAt(m_selectedTile + 1);
    }
}

void CSearchListWnd::NextTab() {
    // Tab cycles replies, documents, emoticons and back. Turning the option on reaches SelectTab
    // through its handler; without the option, SelectTab is called directly.
    const int next = (m_currentTab + 1) % 3;
    if (m_options[next]) {
        m_options[next]->Selected(true);
    } else {
        SelectTab(next);
    }
}

void CSearchListWnd::SelectTab(int tab) {
    if (tab < 0 || tab > 2) {
        return;
    }
    m_currentTab = tab;
    if (m_tabs) {
        m_tabs->SelectItem(tab);
    }
    if (m_options[tab] && !m_options[tab]->IsSelected()) {
        m_options[tab]->Selected(true, false);
    }
    // A tab whose last search differs from the current keyword is searched again through the
    // search box's search timer, which is posted and runs after this returns. Otherwise only the
    // count is updated.
    if (m_keyword != m_searched[tab]) {
        if (m_searchBox) {
            ::PostMessage(m_searchBox, WM_TIMER, kTimerSearch, 0);
        }
    } else {
        UpdateResultCount();
    }
}

void CSearchListWnd::UpdateResultCount() {
    if (!m_resultNum) {
        return;
    }
    size_t count = 0;
    if (m_currentTab == kTabReplies) {
        count = m_search->FaqHitCount();
    } else if (m_currentTab == kTabDocuments) {
        count = m_search->FileResult.size();
    } else {
        count = m_search->EmoticonResult.size();
    }
    // The count is followed by the result text, and the label is set only when the text differs.
    const std::u16string text = Number(count) + u"个搜索结果";
    if (m_resultNum->GetText() != text) {
        m_resultNum->SetText(text);
    }
}

void CSearchListWnd::ClearResultCount() {
    if (m_resultNum && !m_resultNum->GetText().empty()) {
        m_resultNum->SetText(u"");
    }
}

void CSearchListWnd::SetFramePadding(RECT padding) {
    CControlUI* frame = m_pm.FindControl(u"v_h_layout");
    if (!frame) {
        return;
    }
    const RECT current = frame->GetPadding();
    // The padding is set only when a side differs.
    if (current.left != padding.left || current.top != padding.top || current.right != padding.right ||
        current.bottom != padding.bottom) {
        frame->SetPadding(padding);
    }
}

int CSearchListWnd::GetSelectedReplyId() const {
    if (!m_faqList) {
        return 0;
    }
    const auto* row = dynamic_cast<CSearchListItemUI*>(m_faqList->GetItemAt(m_faqList->GetCurSel()));
    // Ids of 0 or below count as no reply, and 0 is the answer for none.
    return row && row->GetId() > 0 ? row->GetId() : 0;
}

// --- Sending ---

void CSearchListWnd::SendReplyById(int replyId, bool mode) {
    // The reply is looked up again in the cache by id. Each send adds the engine's current keyword
    // to the history and tells the search windows; with no keyword, nothing is added.
    SendFaq2IM(GlobalData::GetInstance().faqConf.FindFaq(replyId), mode);
    SearchEngine& engine = *m_search;
    if (engine.FaqKeyword.empty()) {
        return;
    }
    DatabaseManager::GetInstance().AddSearchHistory(engine.FaqKeyword);
    GlobalData::GetInstance().ReloadSearchHistory();
    NotifySearchHistoryChanged();
}

void CSearchListWnd::SendDocumentAt(int index, bool mode) {
    const std::vector<DocumentInfo>& documents = m_search->FileResult;
    // An index outside FileResult, such as a stale tag after the result was cleared, sends
    // nothing.
    if (index < 0 || static_cast<size_t>(index) >= documents.size()) {
        return;
    }
    const DocumentInfo& document = documents[static_cast<size_t>(index)];
    FaqSender::GetInstance().SendDocument(document.ServerId, mode, document.AbsolutePath);
}

bool CSearchListWnd::SendTile(CControlUI* control) {
    if (!control) {
        return false;
    }
    const std::u16string path = ImageFileOf(control->GetBkImage());
    // A picture that is empty, still loading or missing on disk cannot be sent: the answer is
    // false and the popup stays open.
    if (path.empty() || path.find(u"image/loading") != std::u16string::npos || !FileExists(path)) {
        return false;
    }
    FaqSender::GetInstance().SendEmoticon(static_cast<int>(control->GetTag()), path);
    Hide();
    return true;
}

void CSearchListWnd::SendSelected() {
    const SystemSetting& setting = Setting();
    if (m_currentTab == kTabReplies) {
        // Enter and double-click send with the senddirect setting, while a row's own send button
        // uses senddirecticon.
        if (const int id = GetSelectedReplyId(); id > 0) {
            SendReplyById(id, setting.senddirect);
        }
    } else if (m_currentTab == kTabDocuments) {
        if (m_fileList) {
            const auto* row = dynamic_cast<CSearchListItemUI*>(m_fileList->GetItemAt(m_fileList->GetCurSel()));
            if (row) {
                SendDocumentAt(row->Data().sendTag, setting.senddirect);
            }
        }
    } else if (m_emoticonList && m_selectedTile >= 0 && m_selectedTile < m_emoticonList->GetCount()) {
        auto* tile = static_cast<CContainerUI*>(m_emoticonList->GetItemAt(m_selectedTile));
        CControlUI* label = tile ? tile->GetItemAt(0) : nullptr;
        // A positive tag marks a tile that carries an emoticon id.
        if (label && label->GetName().starts_with(kTileLabelPrefix) && label->GetTag() > 0) {
            SendTile(label);
        }
    }
    // Enter or double-click hides the popup whatever the tab, and whether or not anything was
    // sent.
    Hide();
}

void CSearchListWnd::Hide() {
    // Hiding an already hidden popup does nothing, and the search box gets no message.
    if (!::IsWindowVisible(m_hWnd)) {
        return;
    }
    Logger::GetInstance().Info("hide...Mini Search Result Wnd (follow)");
    ::ShowWindow(m_hWnd, SW_HIDE);
    m_search->ClearFaqResult();
    m_search->ClearFileResult();
    m_search->ClearEmoticonResult();
    // Forgetting each tab's searched text makes the next Search run even for the same keyword.
    for (std::u16string& searched : m_searched) {
        searched.clear();
    }
    if (m_searchBox) {
        ::PostMessage(m_searchBox, WM_SEARCH_RESULT_HIDDEN, 0, 0);
    }
}

// --- Rows, menu, keys ---

void CSearchListWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"search_send_btn") {
        auto* row = dynamic_cast<CSearchListItemUI*>(msg.pSender->GetParent());
        if (!row) {
            return;
        }
        // The tag is the reply id on reply rows and the index in FileResult on document rows.
        const int tag = static_cast<int>(static_cast<intptr_t>(msg.pSender->GetTag()));
        if (row->GetKind() == 0) {
            // A reply sent by its button hides the popup. A document sent by its button, always
            // with mode true, leaves the popup open.
            SendReplyById(tag, Setting().senddirecticon);
            Hide();
        } else {
            SendDocumentAt(tag, true);
        }
        return;
    }
    if (auto* row = dynamic_cast<CSearchListItemUI*>(msg.pSender)) {
        CListUI* list = row->GetKind() == 0 ? m_faqList : m_fileList;
        if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
            // A click selects through SelectRow so that the send buttons follow. SelectRow acts on
            // the current tab's list.
            SelectRow(list ? list->GetItemIndex(row) : -1);
            return;
        }
        if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK) {
            SendSelected();
            return;
        }
        // The menu is offered only for reply rows shown on the reply tab.
        if (msg.sType == DUI_MSGTYPE_ITEMRCLICK && row->GetKind() == 0 && m_currentTab == kTabReplies) {
            OnRowMenu(row);
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

void CSearchListWnd::OnRowMenu(CSearchListItemUI* row) {
    const GlobalData& data = GlobalData::GetInstance();
    // Modify and delete are greyed out where the agent lacks edit rights for the reply's scope and
    // department; locate stays enabled.
    const bool locked = data.LacksEditRight(row->Data().type, row->Data().groupId);
    PopupMenu menu;
    AppendMenu(menu, locked ? MF_GRAYED : MF_STRING, kCmdModify, kTitleModFaq);
    AppendMenu(menu, locked ? MF_GRAYED : MF_STRING, kCmdDelete, kTitleDelFaq);
    AppendMenu(menu, MF_SEPARATOR, 0, u"");
    AppendMenu(menu, MF_STRING, kCmdLocate, u"定位话术");
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The menu's loop delivers what a sync or an edit posted meanwhile, which may renew or remove the
    // row: it is found again by its reply.
    const int replyId = row->GetId();
    // From here on the row may no longer exist, so the pointer is dropped.
    row = nullptr;
    TrackPopupMenu(menu, TPM_LEFTBUTTON, cursor.x, cursor.y, m_hWnd);
    // The command that follows the menu acts on the selected row, so the selection is put back on
    // the reply the menu was opened for.
    if (const int index = RowIndexOfReply(replyId); index >= 0) {
        SelectRow(index);
    } else if (m_faqList) {
        // Gone: the menu's command, which acts on the selected row, acts on none.
        m_faqList->SelectItem(-1, false, false);
    }
}

void CSearchListWnd::OnMenuCommand(UINT id) {
    // The command acts on the selected row's reply, looked up again in the cache; a reply that is
    // gone ends it here.
    const int replyId = GetSelectedReplyId();
    GlobalData& data = GlobalData::GetInstance();
    const KnowledgeNode* reply = replyId > 0 ? data.faqConf.FindFaq(replyId) : nullptr;
    if (!reply) {
        return;
    }
    if (id == kCmdLocate) {
        // Locating needs no edit right; the knowledge-base window gets the reply id.
        if (m_faqSort) {
            ::PostMessage(m_faqSort, WM_FAQ_LOCATE, static_cast<WPARAM>(replyId), 0);
        }
        return;
    }
    // Rights are checked again against the cached reply, not the row's data from when the menu
    // opened.
    if (data.LacksEditRight(reply->Type, reply->GroupId)) {
        return;
    }
    const UINT message = id == kCmdModify ? WM_SHOW_MODFAQ : WM_SHOW_DELFAQ;
    if (m_openDialog) {
        // The dialog is owned by this popup.
        m_openDialog(MakeReplyDialogRequest(message, *reply, m_hWnd));
    } else {
        Logger::GetInstance().Info("(Mini Search Result Wnd) no dialog for message " + std::to_string(message));
    }
}

LRESULT CSearchListWnd::OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    // The keys below are handled here; any other key goes to the base with bHandled cleared.
    switch (wParam) {
    case VK_TAB:
        NextTab();
        break;
    case VK_RETURN:
        SendSelected();
        // Enter and Escape return at once. The other handled keys fall through and post a request
        // to focus the search box, so typing goes on there.
        return 0;
    case VK_ESCAPE:
        Hide();
        return 0;
    case VK_PRIOR:
        SelectPrev(5);
        break;
    case VK_UP:
        SelectPrev(1);
        break;
    case VK_NEXT:
        SelectNext(5);
        break;
    case VK_DOWN:
        SelectNext(1);
        break;
    case VK_HOME:
        SelectFirst();
        break;
    case VK_END:
        SelectLast();
        break;
    case VK_LEFT:
        SelectLeft();
        break;
    case VK_RIGHT:
        SelectRight();
        break;
    default:
        bHandled = FALSE;
        return CustomWindowImplBase::OnKeyDown(uMsg, wParam, lParam, bHandled);
    }
    if (m_searchBox) {
        ::PostMessage(m_searchBox, WM_FOCUS_SEARCH_BOX, 0, 0);
    }
    return 0;
}

// --- Changes of the knowledge cache ---

int CSearchListWnd::RowIndexOfReply(int replyId) const {
    // A linear search by reply id; -1 when there is no list or no such row.
    for (int i = 0; m_faqList && i < m_faqList->GetCount(); ++i) {
        const auto* row = dynamic_cast<CSearchListItemUI*>(m_faqList->GetItemAt(i));
        if (row && row->GetId() == replyId) {
            return i;
        }
    }
    return -1;
}

// The selection stays on the reply the agent saw; when that one is gone, on the row that took its
// place.
void CSearchListWnd::ReselectReply(int replyId, int fallbackIndex) {
    if (!m_faqList || m_faqList->GetCount() == 0) {
        return;
    }
    const int index = RowIndexOfReply(replyId);
    // Example: the selected row 7's reply was dropped and 5 rows remain, so row 4 is selected.
    const int wanted = index >= 0 ? index : std::min(fallbackIndex, m_faqList->GetCount() - 1);
    // The list's own index may name a row that moved: select afresh.
    m_faqList->UnSelectAll();
    // SelectRow acts on the current tab's list, so the tab index is switched to replies for the
    // call and then restored; the visible tab does not change.
    const int tab = m_currentTab;
    m_currentTab = kTabReplies;
    SelectRow(std::max(0, wanted));
    m_currentTab = tab;
}

void CSearchListWnd::RefreshReply(int replyId) {
    SearchEngine& engine = *m_search;
    // With no reply result or no valid id there is nothing to refresh.
    if (replyId <= 0 || !engine.FaqResult) {
        return;
    }
    const std::optional<size_t> found = engine.FindFaqHit(replyId);
    if (!found) {
        return;
    }
    const size_t hit = *found;
    // The selection is noted by id and by position before any row changes.
    const int selectedId = GetSelectedReplyId();
    const int selectedIndex = m_faqList ? m_faqList->GetCurSel() : -1;
    const int rowIndex = RowIndexOfReply(replyId);
    // A reply still in the cache gets its hit renewed; one gone from the cache, or whose hit
    // cannot be renewed, is removed.
    const KnowledgeNode* fresh = GlobalData::GetInstance().faqConf.FindFaq(replyId) ? engine.RenewFaqHit(hit) : nullptr;
    if (!fresh) {
        engine.RemoveFaqHit(hit);
        // Removing a shown hit shifts the unshown hits down by one, so the cursor drops to keep
        // pointing at the first unshown hit. Example: FaqShown 20 and hit 5 removed leaves 19.
        if (static_cast<int>(hit) < engine.FaqShown) {
            --engine.FaqShown;
        }
        if (rowIndex >= 0) {
            m_faqList->RemoveAt(rowIndex);
        }
    } else if (rowIndex >= 0) {
        // A renewed reply's row is rebuilt at the same position; a hit not yet shown changes only
        // in the engine.
        m_faqList->RemoveAt(rowIndex);
        AddFaqRow(*fresh, rowIndex);
    }
    if (selectedIndex >= 0) {
        ReselectReply(selectedId, selectedIndex);
    }
    UpdateResultCount();
}

void CSearchListWnd::DropStaleReplies() {
    SearchEngine& engine = *m_search;
    if (!engine.FaqResult) {
        return;
    }
    const int selectedId = GetSelectedReplyId();
    const int selectedIndex = m_faqList ? m_faqList->GetCurSel() : -1;
    // DropGoneFaqHits answers with the ids of the hits it removed, and each one's row is taken
    // out.
    for (const int32_t id : engine.DropGoneFaqHits()) {
        if (const int row = RowIndexOfReply(id); row >= 0) {
            m_faqList->RemoveAt(row);
        }
    }
    if (selectedIndex >= 0) {
        ReselectReply(selectedId, selectedIndex);
    }
    // The reply count is shown only on the reply tab.
    if (m_currentTab == kTabReplies) {
        UpdateResultCount();
    }
}

void CSearchListWnd::OnWheel() {
    CListUI* list = CurrentList();
    // m_loading stops a second load while a page is being added.
    if (!list || m_loading) {
        return;
    }
    const SIZE range = list->GetScrollRange();
    const SIZE pos = list->GetScrollPos();
    // A page loads only when the list can scroll and its position has reached the bottom of the
    // range.
    if (range.cy <= 0 || pos.cy < range.cy) {
        return;
    }
    m_loading = true;
    if (m_currentTab == kTabReplies) {
        LoadMore();
    } else {
        LoadMoreFiles();
    }
    m_loading = false;
}

LRESULT CSearchListWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        switch (uMsg) {
        case WM_MOUSEWHEEL:
            // This runs before the base handles the wheel, so it sees the position from before
            // this turn; the message still goes on to the base.
            OnWheel();
            break;
        case WM_MODFAQ_OK:
        case WM_DELFAQ_OK: {
            bHandled = TRUE;
            Logger::GetInstance().Info(std::string("(Mini Search Result Wnd) RECV MSG : ") +
                                       (uMsg == WM_MODFAQ_OK ? "WM_MODFAQ_OK" : "WM_DELFAQ_OK"));
            const int replyId = static_cast<int>(wParam);
            // The cache reloads before RefreshReply, which reads the reply from it; the
            // knowledge-base window hears of the change afterwards.
            GlobalData::GetInstance().ReloadFaqCache();
            RefreshReply(replyId);
            if (m_faqSort) {
                ::PostMessage(m_faqSort, WM_FAQ_CHANGED, wParam, 0);
            }
            return 0;
        }
        case WM_FAQ_CHANGED:
            bHandled = TRUE;
            // A change announced elsewhere refreshes the row without reloading the cache.
            RefreshReply(static_cast<int>(wParam));
            return 0;
        case WM_REFRESH_SEARCH_RESULT:
            bHandled = TRUE;
            Logger::GetInstance().Info("(Mini Search Result Wnd) RECV MSG : WM_REFRESH_SEARCH_RESULT");
            DropStaleReplies();
            return 0;
        case WM_COMMAND:
            // Only the three menu ids are taken here; other commands go to the base.
            if (wParam == kCmdModify || wParam == kCmdDelete || wParam == kCmdLocate) {
                bHandled = TRUE;
                OnMenuCommand(static_cast<UINT>(wParam));
                return 0;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CSearchListWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CSearchListWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
