// The emoticon page of the knowledge-base window.
#include "kbwindow/EmoticonPanel.h"

#include "chatapp/FaqSender.h"
#include "chatapp/ReplyClipboard.h"
#include "data/ConfigManager.h"
#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/ListScrollBar.h"
#include "kbwindow/MenuHelpers.h"
#include "kbwindow/TagUIContainer.h"
#include "service/BackgroundTransfers.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/GifAnimUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/ScrollBarUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/MessageData.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"

#include <algorithm>

using namespace kbmenu;

namespace {

// Shown while an emoticon's image file is missing; SendTile and OnEmoticonDownloaded recognise a
// placeholder by finding "image/loading" in the background path.
constexpr std::u16string_view kLoading = u"image/loading.png";
// A thumbnail's file name is the full image's name with this prefix; FullSizeOf strips it.
constexpr std::u16string_view kThumbnailPrefix = u"thumbnail_";
// Character limits for CutName: department names in the switch menu and names in delete
// confirmations.
constexpr size_t kDepartmentNameLimit = 10;
constexpr size_t kDeleteNameLimit = 25;

// Per type: the option, the tag bar, the tile list and the empty view's prefix; the page of
// "switch_image_tabs"; the option group of the bar's tags, one radio group per bar.
struct TypeNames {
    const char16_t* option;
    const char16_t* key;
    // The page is not the type's own index: net is page 3, while pub, pri and grp are pages 0 to
    // 2.
    int page;
    const char16_t* tagGroup;
};
// Indexed by the type used throughout the panel, 0 to 3 for net, pub, pri and grp; the key builds
// control names such as "emoticon_pub_tag" and "pub_emoticon_empty_layout".
constexpr TypeNames kTypes[4] = {{u"net_image_option", u"net", 3, u"tagemoticonnet"},
                                 {u"pub_image_option", u"pub", 0, u"tagemoticonpublic"},
                                 {u"pri_image_option", u"pri", 1, u"tagemoticonprivate"},
                                 {u"grp_image_option", u"grp", 2, u"tagemoticongroup"}};

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// The file name part of a path of either separator.
size_t NameStart(std::u16string_view path) {
    // "a/b\\thumbnail_x.gif" gives the index just after the backslash; a path with no separator
    // gives 0.
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? 0 : slash + 1;
}

bool IsThumbnail(std::u16string_view path) {
    // Only the file name is tested, so a folder named with the prefix does not make its files
    // thumbnails.
    return path.substr(NameStart(path)).starts_with(kThumbnailPrefix);
}

// The full-size image beside a thumbnail; any other path as it is.
std::u16string FullSizeOf(std::u16string_view path) {
    // "d/thumbnail_smile.gif" becomes "d/smile.gif"; the prefix is removed from the name part
    // only.
    std::u16string out(path);
    if (IsThumbnail(path)) {
        out.erase(NameStart(path), kThumbnailPrefix.size());
    }
    return out;
}

bool IsGifPath(std::u16string_view path) {
    if (path.size() < 4) {
        return false;
    }
    // Compares the last four characters with ASCII letters lowered, so "A.GIF" counts and "a.gifx"
    // does not.
    std::u16string ext(path.substr(path.size() - 4));
    for (char16_t& c : ext) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return ext == u".gif";
}

std::u16string CutName(const std::u16string& name, size_t limit) {
    // Keeps the first limit UTF-16 units and appends "..."; with limit 10 a 12-unit name becomes
    // 10 units plus "...", while a name of exactly 10 stays whole.
    return name.size() > limit ? name.substr(0, limit) + u"..." : name;
}


int TagOf(const CControlUI* control) {
    // Tiles and their labels carry an emoticon id in their tag; a null control gives 0.
    return control ? static_cast<int>(static_cast<intptr_t>(control->GetTag())) : 0;
}

} // namespace

// The downloader is copied into each download thread, so the thread never reads the panel's
// member.
EmoticonPanel::EmoticonPanel(CFaqSortWnd& window) : m_window(window), m_downloader(DownloadEmoticonFile) {}

EmoticonPanel::~EmoticonPanel() {
    // Asks the running download to stop and waits for it; RunDownload checks the stop request
    // before each item, so a download already in progress finishes first.
    if (m_download) {
        m_download->request_stop();
        m_download->join();
    }
}

CPaintManagerUI& EmoticonPanel::PM() const {
    return m_window.GetPaintManager();
}

HWND EmoticonPanel::Hwnd() const {
    return m_window.GetHWND();
}

int EmoticonPanel::CurrentDepartment() const {
    // The department chosen for the group scope, changed by SwitchDepartment.
    return GlobalData::GetInstance().loginUser.emoticonGroup.id;
}

bool EmoticonPanel::MayEdit(int type) const {
    // Net (type 0) and any out-of-range type are never editable; the group scope checks rights
    // against the current department, the others pass -1.
    return type >= 1 && type <= 3 &&
           !GlobalData::GetInstance().LacksEditRight(type, type == 3 ? CurrentDepartment() : -1);
}

bool EmoticonPanel::IsShown() const {
    return m_sideOption && m_sideOption->IsSelected();
}

// Must run after the window's controls exist, since every control is found by name; missing
// controls leave their pointers null and the later code checks them.
void EmoticonPanel::Bind() {
    CPaintManagerUI& pm = PM();
    m_tabs = pm.FindControl<CTabLayoutUI>(u"switch_image_tabs");
    m_sideOption = pm.FindControl<COptionUI>(u"side_image_option");
    m_switchButton = pm.FindControl<CButtonUI>(u"switch_group_image_btn");
    if (m_switchButton) {
        // Switching departments only makes sense with at least two, so the button is hidden
        // otherwise.
        m_switchButton->SetVisible(GlobalData::GetInstance().loginUser.groupList.size() >= 2);
        m_switchButton->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnSwitchGroupImage();
            }
            return true;
        };
    }
    for (int type = 0; type < 4; ++type) {
        Views& views = m_views[static_cast<size_t>(type)];
        const std::u16string key = kTypes[type].key;
        views.option = pm.FindControl<COptionUI>(kTypes[type].option);
        views.bar = pm.FindControl<CTagUIContainer>(u"emoticon_" + key + u"_tag");
        views.list = pm.FindControl<CTileLayoutUI>(u"emoticon_" + key + u"_tile");
        views.empty = pm.FindControl(key + u"_emoticon_empty_layout");
        views.emptyTip = pm.FindControl(key + u"_emoticon_empty_tip_label");
        views.emptyAdd = pm.FindControl(key + u"_emoticon_empty_add_btn");
        if (CTagUIContainer* bar = views.bar) {
            bar->SetOwnerWindow(Hwnd());
            // Relays out the tags only when the width, converted with ScaleFromDpi, changed and
            // the bar has tags; the new width is stored, so a resize without a width change costs
            // nothing.
            bar->OnSize += [bar](CControlUI&) {
                const int width = GlobalData::GetInstance().ScaleFromDpi(bar->GetWidth());
                if (width > 0 && width != bar->GetLayoutWidth() && !bar->Tags().empty()) {
                    bar->SetLayoutWidth(width);
                    bar->Relayout();
                }
                return true;
            };
        }
        if (views.option) {
            views.option->OnNotify += [this, type](TNotifyUI& msg) {
                // Any selection change reaches OnScopeTab; a click on the group option while that
                // scope is already shown is passed on too, where it opens the department menu.
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED ||
                    (type == 3 && msg.sType == DUI_MSGTYPE_CLICK && m_type == 3)) {
                    OnScopeTab(type, &msg);
                }
                return true;
            };
        }
        if (views.list) {
            // The tile size comes from the net list, or from a later list while the width is still
            // 76; only a positive size is taken.
            if (type == 0 || m_tileWidth == 76) {
                const SIZE item = views.list->GetItemSize();
                if (item.cx > 0 && item.cy > 0) {
                    m_tileWidth = item.cx;
                    m_tileHeight = item.cy;
                }
            }
            views.list->OnEvent += [this](TEventUI& event) { return OnListEvent(event); };
            // The scroll bar starts hidden; the enter and leave handlers pass the pointer position
            // to ToggleListScrollBar.
            if (CScrollBarUI* bar = views.list->GetVerticalScrollBar()) {
                bar->SetVisible(false);
            }
        }
        if (views.emptyAdd) {
            views.emptyAdd->OnNotify += [this](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK) {
                    // The empty view's add names no emoticon: the selected group gets them.
                    m_menuEmoticonId = 0;
                    ::PostMessage(Hwnd(), WM_COMMAND, EMOTICON_ADD, 0);
                }
                return true;
            };
        }
    }
}

void EmoticonPanel::OnSideImageTab() {
    // Later openings only pick the public scope when no scope was chosen yet.
    if (m_opened) {
        if (m_type < 0) {
            OnScopeTab(1, nullptr);
        }
        return;
    }
    m_opened = true;
    SystemSetting& setting = Setting();
    ApplyStoredBarHeights();
    // The first opening applies stored bar heights and starts on the stored first scope; a stored
    // value outside 1 to 3 falls back to 1.
    int first = setting.tagOrderFirst;
    if (first < 1 || first > 3) {
        first = 1;
    }
    if (COptionUI* option = m_views[static_cast<size_t>(first)].option) {
        option->Selected(true, false);
    }
    OnScopeTab(first, nullptr);
}

void EmoticonPanel::OnScopeTab(int type, TNotifyUI* msg) {
    // A null msg means a call from code, which skips every check below that needs a message.
    if (type < 0 || type > 3) {
        return;
    }
    Views& views = m_views[static_cast<size_t>(type)];
    // A selection change that turned the option off is ignored.
    if (msg && msg->sType == DUI_MSGTYPE_SELECTCHANGED && views.option && !views.option->IsSelected()) {
        return;
    }
    if (msg && msg->sType == DUI_MSGTYPE_CLICK && type == 3 && m_type == 3) {
        OnSwitchGroupImage();
        return;
    }
    // Reselecting the scope already shown does nothing, except for the group scope handled above.
    if (msg && type != 3 && m_type == type) {
        return;
    }
    if (m_switchButton) {
        m_switchButton->SetAttribute(u"normalimage",
                                     type == 3 ? u"image/menu_group_hot.png" : u"image/menu_group.png");
    }
    if (m_tabs) {
        m_tabs->SelectItem(kTypes[type].page);
    }
    m_type = type;
    GlobalData& data = GlobalData::GetInstance();
    // The group bar is rebuilt whenever the department differs from the one it was built for, with
    // its selection reset and the option's caption set to the department name or a fixed fallback
    // text.
    if (type == 3 && m_builtDepartment != CurrentDepartment()) {
        SetEmptyView(3, false);
        if (views.bar) {
            views.bar->SetVisible(true);
        }
        m_selected[3] = -1;
        if (views.bar) {
            views.bar->SetSelectedId(-1);
        }
        m_builtDepartment = CurrentDepartment();
        const std::u16string& name = data.loginUser.emoticonGroup.name;
        m_window.SetTabCaption(views.option, name.empty() ? std::u16string(u"部门") : name, false);
        // The rebuild below covers any pending rebuild of the group scope.
        m_rebuild[3] = false;
        Rebuild();
        return;
    }
    if (m_rebuild[static_cast<size_t>(type)]) {
        // The net scope never shows its empty view, so it has none to hide.
        if (type != 0) {
            SetEmptyView(type, false);
            if (views.bar) {
                views.bar->SetVisible(true);
            }
        }
        m_rebuild[static_cast<size_t>(type)] = false;
        Rebuild();
        return;
    }
    // Without a rebuild the scope shows again the group it showed last.
    if (views.bar) {
        views.bar->SelectTag(m_selected[static_cast<size_t>(type)]);
        views.bar->SetSelectedId(m_selected[static_cast<size_t>(type)]);
    }
    ShowSelectedEmoticonGroup();
}

void EmoticonPanel::Rebuild() {
    // Does nothing before a scope is chosen; afterwards rebuilds the current scope's bar, shows
    // its tiles and remembers the bar's selection.
    if (m_type < 0) {
        return;
    }
    CTagUIContainer* bar = TagBar(m_type);
    BuildEmoticonTagBar(bar, m_type);
    ShowSelectedEmoticonGroup();
    if (bar) {
        m_selected[static_cast<size_t>(m_type)] = bar->GetSelectedId();
    }
}

// Refills the bar with the scope's groups, keeping the previous selection when that group is still
// listed and taking the first group otherwise; -1 when there is none. If group 12 was selected and
// deleted while groups 5 and 8 remain, group 5 is selected.
void EmoticonPanel::BuildEmoticonTagBar(CTagUIContainer* bar, int type) {
    if (!bar || type < 0 || type > 3) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    // Read before the bar is cleared, so that the same group can stay selected after the rebuild.
    const int noted = bar->GetSelectedId();
    bar->Clear();
    bar->SetOwnerWindow(Hwnd());
    const int font = Setting().fontNumber;
    int selected = -1;
    int first = -1;
    if (EmoticonConf::GroupList* groups = data.GetEmoticonConf().ListOfType(type)) {
        for (const auto& group : *groups) {
            // The group scope lists only the groups of the current department.
            if (type == 3 && group->GroupId != CurrentDepartment()) {
                continue;
            }
            auto tag = std::make_unique<TagItem>();
            tag->Build(TagItem::kKindEmoticonGroup, type, group->Id, group->ParentId, false, false, false, &PM(), font,
                       group->Name, kTypes[type].tagGroup);
            bar->AddTag(std::move(tag));
            if (first < 0) {
                first = group->Id;
            }
            if (group->Id == noted) {
                selected = noted;
            }
        }
    }
    if (selected < 0) {
        selected = first;
    }
    bar->SetSelectedId(selected);
    m_selected[static_cast<size_t>(type)] = selected;
    // Editable scopes get a final add tag with id 0 after the groups.
    if (type >= 1 && MayEdit(type)) {
        auto add = std::make_unique<TagItem>();
        add->Build(TagItem::kKindEmoticonGroup, type, 0, 0, false, false, true, &PM(), font, u"",
                   kTypes[type].tagGroup);
        bar->AddTag(std::move(add));
    }
    bar->Relayout();
    FitBarHeight(type);
}

void EmoticonPanel::RedrawTagBars() {
    // Only bars already built are rebuilt; a bar never opened stays empty until its scope is
    // shown.
    for (int type = 0; type < 4; ++type) {
        if (CTagUIContainer* bar = TagBar(type); bar && !bar->Tags().empty()) {
            BuildEmoticonTagBar(bar, type);
        }
    }
}

void EmoticonPanel::SetBarsMaxHeight(int height) {
    for (int type = 0; type < 4; ++type) {
        // All or nothing: if any of the four bars is missing, no bar's maximum height changes.
        if (!TagBar(type)) {
            return;
        }
    }
    for (int type = 0; type < 4; ++type) {
        TagBar(type)->SetMaxHeight(height);
    }
}

void EmoticonPanel::ApplyStoredBarHeights() {
    // A stored height of zero or less means none is stored and leaves that bar alone; a stored one
    // is also kept in m_barHeights.
    const SystemSetting& setting = Setting();
    const int heights[4] = {setting.tagHeightEmoticonNet, setting.tagHeightEmoticonPub, setting.tagHeightEmoticonPri,
                            setting.tagHeightEmoticonGrp};
    for (int type = 0; type < 4; ++type) {
        if (CTagUIContainer* bar = TagBar(type); bar && heights[type] > 0) {
            m_barHeights[static_cast<size_t>(type)] = heights[type];
            bar->SetFixedHeight(heights[type]);
        }
    }
}

void EmoticonPanel::FitBarHeight(int type) {
    // The bar takes what its tags need, up to the height the agent gave it.
    CTagUIContainer* bar = TagBar(type);
    if (!bar) {
        return;
    }
    const int given = BarHeight(type);
    // With no height given the limit is 120: content 50 gives 54, content 200 gives 120, and a bar
    // reporting no content height gets the limit.
    const int limit = given > 0 ? given : 120;
    const int content = bar->GetContentHeight();
    bar->SetFixedHeight(content > 0 ? std::min(limit, content + 4) : limit);
}

void EmoticonPanel::SetEmptyView(int type, bool empty) {
    // An empty scope shows the add button to a user who may edit it and the tip to anyone else,
    // and hides the tile list.
    const Views& views = m_views[static_cast<size_t>(type)];
    const bool mayEdit = MayEdit(type);
    if (views.empty) {
        views.empty->SetVisible(empty);
    }
    if (views.emptyAdd) {
        views.emptyAdd->SetVisible(empty && mayEdit);
    }
    if (views.emptyTip) {
        views.emptyTip->SetVisible(empty && !mayEdit);
    }
    if (views.list) {
        views.list->SetVisible(!empty);
    }
}

// Clears the current scope's tiles and refills them from the bar's selected group, or decides on
// the empty view when no group is selected.
void EmoticonPanel::ShowSelectedEmoticonGroup() {
    if (m_type < 0) {
        return;
    }
    Views& views = m_views[static_cast<size_t>(m_type)];
    if (!views.bar || !views.list) {
        return;
    }
    views.list->RemoveAll();
    const int selected = views.bar->GetSelectedId();
    // With no group selected, a bar that HasCategories leaves the views as they are; otherwise the
    // empty view shows only when the bar reports HasNoAddTag and the scope is not net.
    if (selected <= 0) {
        if (views.bar->HasCategories()) {
            return;
        }
        SetEmptyView(m_type, views.bar->HasNoAddTag() && m_type != 0);
        if (!views.bar->HasNoAddTag()) {
            SetEmptyView(m_type, false);
        }
        return;
    }
    const EmoticonGroup* group = GlobalData::GetInstance().GetEmoticonConf().FindGroup(selected);
    if (group) {
        ShowEmoticonTiles(*group, views.list);
    }
    // The net scope keeps its tile list visible even with no tiles.
    SetEmptyView(m_type, views.list->GetCount() == 0 && m_type != 0);
}

// Each tile is a vertical layout of a square still label (width by width) above a title taking the
// rest of the height; a 76 by 100 tile gives a 76 by 76 still and a 24-pixel title, both through
// ScaleFromDpi.
void EmoticonPanel::ShowEmoticonTiles(const EmoticonGroup& group, CTileLayoutUI* list) {
    if (!list) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    const int width = data.ScaleFromDpi(m_tileWidth);
    const int height = data.ScaleFromDpi(m_tileHeight);
    bool placeholder = false;
    for (const Emoticon* emoticon : group.Emoticons) {
        const auto tag = static_cast<UINT_PTR>(static_cast<intptr_t>(emoticon->Id));
        const std::u16string id = Utf8ToUtf16(std::to_string(emoticon->Id));
        auto tile = std::make_unique<CVerticalLayoutUI>();
        tile->SetTag(tag);
        tile->SetFixedWidth(width);
        tile->SetFixedHeight(height);
        tile->SetChildAlign(DT_CENTER);

        auto still = std::make_unique<CLabelUI>();
        // The still's name is the prefix plus the id; OnEmoticonDownloaded and OnTileEvent find
        // the still by this name.
        still->SetName(std::u16string(kEmoticonLabelPrefix) + id);
        still->SetFixedWidth(width);
        still->SetFixedHeight(width);
        still->SetTag(tag);
        still->SetCursor(UICursor::Hand);
        // Both labels carry the local file path as user data; image clicks and title double-clicks
        // use it.
        still->SetUserData(emoticon->LocalFile);
        still->SetToolTip(emoticon->Title);
        // The thumbnail is shown when present, else the full file, else the loading placeholder.
        if (!emoticon->LocalThumbnail.empty() && FileExists(emoticon->LocalThumbnail)) {
            still->SetBkImage(emoticon->LocalThumbnail);
        } else if (!emoticon->LocalFile.empty() && FileExists(emoticon->LocalFile)) {
            still->SetBkImage(emoticon->LocalFile);
        } else {
            still->SetBkImage(kLoading);
            placeholder = true;
        }
        still->OnEvent += [this](TEventUI& event) { return OnTileEvent(event); };
        tile->Add(std::move(still));

        auto title = std::make_unique<CLabelUI>();
        title->SetFixedWidth(width);
        title->SetFixedHeight(height - width);
        title->SetAttribute(u"endellipsis", u"true");
        title->SetAttribute(u"wordbreak", u"true");
        title->SetAttribute(u"align", u"center");
        title->SetAttribute(u"textpadding", u"0,4,0,0");
        title->SetAttribute(u"font", u"2");
        title->SetAttribute(u"textcolor", u"#FF586074");
        title->SetTag(tag);
        title->SetUserData(emoticon->LocalFile);
        title->SetText(emoticon->Title);
        // The still always has the title as tooltip; the title label only when TitleHasToolTip
        // says so.
        if (TitleHasToolTip(emoticon->Title)) {
            title->SetToolTip(emoticon->Title);
        }
        title->OnEvent += [this](TEventUI& event) { return OnTitleEvent(event); };
        tile->Add(std::move(title));
        list->Add(std::move(tile));
    }
    // One download request for the whole list, however many placeholders were made.
    if (placeholder) {
        ::PostMessage(Hwnd(), WM_DOWNLOAD_EMOTICON, 0, 0);
    }
}

// Handles events of both a tile's still and its GIF overlay; every event returns true.
bool EmoticonPanel::OnTileEvent(TEventUI& event) {
    CControlUI* control = event.pSender;
    if (!control) {
        return true;
    }
    const int id = TagOf(control);
    const std::u16string idText = Utf8ToUtf16(std::to_string(id));
    CControlUI* list = m_type >= 0 ? TileList(m_type) : nullptr;
    switch (event.Type) {
    case UIEVENT_MOUSEENTER: {
        ToggleListScrollBar(list, event.ptMouse.x, event.ptMouse.y);
        auto* tile = dynamic_cast<CVerticalLayoutUI*>(control->GetParent());
        // Only the still goes on to build the animation; the overlay's own enter event stops here.
        if (control->GetName() != std::u16string(kEmoticonLabelPrefix) + idText || !tile) {
            break;
        }
        const std::u16string gifName = std::u16string(kEmoticonGifPrefix) + idText;
        CControlUI* gif = nullptr;
        for (int i = 0; i < tile->GetCount(); ++i) {
            if (tile->GetItemAt(i)->GetName() == gifName) {
                gif = tile->GetItemAt(i);
            }
        }
        const std::u16string background = control->GetBkImage();
        // The choice uses the full-size path, so a thumbnail "thumbnail_a.gif" counts as a GIF
        // through "a.gif"; a still that is not a GIF stops every animation.
        if (!IsGifPath(FullSizeOf(background))) {
            UpdateGif(0);
            break;
        }
        // An overlay made on an earlier hover is reused.
        if (gif) {
            UpdateGif(id);
            break;
        }
        // The animation plays the full-size file; when a thumbnail's full file is missing, nothing
        // plays.
        std::u16string path = background;
        if (IsThumbnail(background)) {
            path = FullSizeOf(background);
            if (!FileExists(path)) {
                UpdateGif(0);
                break;
            }
        }
        auto anim = std::make_unique<CGifAnimUI>();
        anim->SetName(gifName);
        const int side = GlobalData::GetInstance().ScaleFromDpi(m_tileWidth);
        anim->SetFixedWidth(side);
        anim->SetFixedHeight(side);
        anim->SetBkImage(path);
        anim->SetToolTip(control->GetToolTip());
        anim->SetTag(control->GetTag());
        anim->SetCursor(UICursor::Hand);
        anim->SetUserData(path);
        anim->SetAutoPlay(false);
        anim->OnEvent += [this](TEventUI& e) { return OnTileEvent(e); };
        // The overlay is inserted at the still's index, before it, and UpdateGif then shows it and
        // hides the still.
        tile->AddAt(std::move(anim), tile->GetItemIndex(control));
        UpdateGif(id);
        break;
    }
    case UIEVENT_MOUSELEAVE:
        ToggleListScrollBar(list, event.ptMouse.x, event.ptMouse.y);
        if (control->GetName() == std::u16string(kEmoticonGifPrefix) + idText) {
            UpdateGif(0);
        }
        break;
    case UIEVENT_BUTTONDOWN:
        ::PostMessage(Hwnd(), WM_FAQ_IMAGE_CLICK, 0, 0,
                      MakeMessageData(std::vector<std::u16string>{control->GetUserData()}));
        break;
    case UIEVENT_RBUTTONDOWN:
        // The id is remembered for the menu commands before the menu is requested.
        m_menuEmoticonId = id;
        ::PostMessage(Hwnd(), WM_EMOTICON_MENU, static_cast<WPARAM>(id), 0);
        break;
    case UIEVENT_DBLCLICK: {
        ::KillTimer(Hwnd(), CFaqSortWnd::kTimerImagePreview);
        std::u16string background = control->GetBkImage();
        // A still or other non-GIF sender sends the background of the tile's still label; an
        // overlay sends its own.
        if (dynamic_cast<CGifAnimUI*>(control) == nullptr) {
            if (auto* tile = dynamic_cast<CContainerUI*>(control->GetParent())) {
                for (int i = 0; i < tile->GetCount(); ++i) {
                    if (tile->GetItemAt(i)->GetName() == std::u16string(kEmoticonLabelPrefix) + idText) {
                        background = tile->GetItemAt(i)->GetBkImage();
                    }
                }
            }
        }
        SendTile(id, background);
        break;
    }
    default:
        break;
    }
    return true;
}

// Titles offer only the menu and sending; a double-click sends the local file path carried as user
// data.
bool EmoticonPanel::OnTitleEvent(TEventUI& event) {
    CControlUI* control = event.pSender;
    if (!control) {
        return true;
    }
    if (event.Type == UIEVENT_RBUTTONDOWN) {
        m_menuEmoticonId = TagOf(control);
        ::PostMessage(Hwnd(), WM_EMOTICON_MENU, static_cast<WPARAM>(m_menuEmoticonId), 0);
    } else if (event.Type == UIEVENT_DBLCLICK) {
        SendTile(TagOf(control), control->GetUserData());
    }
    return true;
}

bool EmoticonPanel::OnListEvent(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
        ToggleListScrollBar(event.pSender, event.ptMouse.x, event.ptMouse.y);
    }
    if (event.Type == UIEVENT_MOUSELEAVE) {
        // Leaving the list stops every animation.
        UpdateGif(0);
    }
    return true;
}

void EmoticonPanel::SendTile(int id, std::u16string background) {
    // A placeholder or a missing file sends nothing.
    if (background.empty() || background.find(u"image/loading") != std::u16string::npos) {
        return;
    }
    // A thumbnail background sends its full-size image, which must exist.
    const std::u16string path = FullSizeOf(background);
    if (!FileExists(path)) {
        return;
    }
    FaqSender::GetInstance().SendEmoticon(id, path);
}

void EmoticonPanel::UpdateGif(int id) {
    // Logs only at log level 1.
    if (Logger::GetInstance().GetLevel() == 1) {
        Logger::GetInstance().Info("update gif " + std::to_string(id));
    }
    // An id of 0 stops every overlay; otherwise only the overlay tagged with that id plays and its
    // still is hidden, while other overlays stop and their stills show. Tiles without an overlay
    // are left alone.
    CTileLayoutUI* list = m_type >= 0 ? TileList(m_type) : nullptr;
    if (!list) {
        return;
    }
    for (int i = 0; i < list->GetCount(); ++i) {
        auto* tile = dynamic_cast<CContainerUI*>(list->GetItemAt(i));
        if (!tile) {
            continue;
        }
        CGifAnimUI* gif = nullptr;
        CControlUI* still = nullptr;
        for (int k = 0; k < tile->GetCount(); ++k) {
            CControlUI* child = tile->GetItemAt(k);
            if (auto* anim = dynamic_cast<CGifAnimUI*>(child)) {
                gif = anim;
            } else if (child->GetName().starts_with(kEmoticonLabelPrefix)) {
                still = child;
            }
        }
        if (!gif) {
            continue;
        }
        const bool play = id != 0 && TagOf(gif) == id;
        if (play) {
            gif->SetAutoPlay(true);
            gif->SetVisible(true);
            gif->PlayGif();
        } else {
            gif->StopGif();
            gif->SetVisible(false);
        }
        if (still) {
            still->SetVisible(!play);
        }
    }
}

void EmoticonPanel::ShowEmoticonMenu(int id) {
    GlobalData& data = GlobalData::GetInstance();
    const Emoticon* emoticon = data.GetEmoticonConf().FindEmoticon(id);
    if (!emoticon) {
        return;
    }
    m_menuEmoticonId = id;
    // Modify, delete, move and add are grayed for net emoticons and without the right; copy
    // between scopes needs a right in any editable scope; copying to the clipboard is always
    // offered.
    const bool locked = emoticon->Type == 0 || data.LacksEditRight(emoticon->Type, CurrentDepartment());
    const bool anyRight = MayEdit(1) || MayEdit(2) || MayEdit(3);
    PopupMenu menu;
    AppendMenu(menu, Grayed(locked), EMOTICON_MODIFY, u"修改表情");
    AppendMenu(menu, Grayed(locked), EMOTICON_DELETE, u"删除表情");
    Separator(menu);
    AppendMenu(menu, Grayed(!anyRight), EMOTICON_CLONE, u"复制表情");
    AppendMenu(menu, Grayed(locked), EMOTICON_MOVE, u"移动表情");
    Separator(menu);
    AppendMenu(menu, Grayed(locked), EMOTICON_ADD, u"添加表情");
    Separator(menu);
    AppendMenu(menu, MF_STRING, EMOTICON_COPY_CLIPBOARD, u"复制到剪贴板");
    TrackAtCursor(menu, Hwnd());
}

void EmoticonPanel::ShowEmoticonGroupMenu(int groupId) {
    GlobalData& data = GlobalData::GetInstance();
    // The menu is only for editable scopes 1 to 3.
    if (m_type < 1 || !MayEdit(m_type)) {
        return;
    }
    // Group id 0 (the add tag) or an unknown group gives the menu with only the new-category item.
    const EmoticonGroup* group = groupId > 0 ? data.GetEmoticonConf().FindGroup(groupId) : nullptr;
    PopupMenu menu;
    if (group) {
        if (group->Type == 0 || data.LacksEditRight(group->Type, CurrentDepartment())) {
            return;
        }
        m_menuGroupId = group->Id;
        AppendMenu(menu, MF_STRING, EMOTICON_GROUP_MODIFY, u"修改分类");
        AppendMenu(menu, MF_STRING, EMOTICON_GROUP_DELETE, u"删除分类");
        Separator(menu);
        const bool rights[4] = {false, data.canEditPublic, data.canEditPrivate, data.canEditGroup};
        // Counts the editable scopes other than the group's own: with public and private rights
        // and a private group, 2 - 1 = 1, so clone and move are offered.
        const int others = (rights[1] ? 1 : 0) + (rights[2] ? 1 : 0) + (rights[3] ? 1 : 0) -
                           (rights[group->Type] ? 1 : 0);
        if (rights[group->Type] && others > 0) {
            AppendMenu(menu, MF_STRING, EMOTICON_GROUP_CLONE, u"复制分类");
            AppendMenu(menu, MF_STRING, EMOTICON_GROUP_MOVE, u"移动分类");
            Separator(menu);
        }
        Separator(menu);
        AppendMenu(menu, MF_STRING, EMOTICON_GROUP_SORT, u"分类排序");
        Separator(menu);
        AppendMenu(menu, MF_STRING, EMOTICON_ADD, u"添加表情");
    } else {
        m_menuGroupId = 0;
        AppendMenu(menu, MF_STRING, EMOTICON_GROUP_ADD, u"新建分类");
    }
    TrackAtCursor(menu, Hwnd());
}

// Returns false when the sender is none of the panel's tile lists, so the caller can handle it
// elsewhere.
bool EmoticonPanel::OnTileListMenu(const TNotifyUI& msg) {
    CTileLayoutUI* list = nullptr;
    for (const Views& views : m_views) {
        if (views.list && views.list == msg.pSender) {
            list = views.list;
        }
    }
    if (!list) {
        return false;
    }
    // The request bubbles up from a tile too, whose own button-down already asked for the
    // emoticon's menu.
    const POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // Walks up from the control under the point; reaching a direct child of the list means a tile
    // was hit, and no list menu is shown.
    for (CControlUI* c = PM().FindControl(at); c && c != list; c = c->GetParent()) {
        if (list->GetItemIndex(c) >= 0) {
            return true;
        }
    }
    // A click on the list's free space offers only adding, and only in an editable scope.
    if (m_type >= 1 && MayEdit(m_type)) {
        PopupMenu menu;
        AppendMenu(menu, MF_STRING, EMOTICON_ADD, u"添加表情");
        TrackAtCursor(menu, Hwnd());
    }
    return true;
}

void EmoticonPanel::OnSwitchGroupImage() {
    // Switches to the group scope first when another is shown.
    if (m_type != 3) {
        if (COptionUI* option = m_views[3].option) {
            option->Selected(true, false);
        }
        OnScopeTab(3, nullptr);
    }
    GlobalData& data = GlobalData::GetInstance();
    const std::vector<UserGroup>& departments = data.loginUser.groupList;
    // With fewer than two departments there is nothing to choose from.
    if (departments.size() < 2) {
        return;
    }
    PopupMenu menu;
    for (size_t i = 0; i < departments.size(); ++i) {
        const std::u16string name = CutName(Utf8ToUtf16(departments[i].name), kDepartmentNameLimit);
        const UINT flags = departments[i].id == CurrentDepartment() ? MF_CHECKED : MF_STRING;
        // Department i gets command MENU_DEPARTMENT_FIRST + 1 + i, and the current one is checked;
        // OnCommand maps it back to the 1-based index i + 1.
        AppendMenu(menu, flags, MENU_DEPARTMENT_FIRST + 1 + i, name);
    }
    RECT window{};
    GetWindowRect(Hwnd(), &window);
    CControlUI* anchor = m_switchButton ? static_cast<CControlUI*>(m_switchButton)
                                        : static_cast<CControlUI*>(m_views[3].option);
    const RECT at = anchor ? anchor->GetPos() : RECT{};
    TPMPARAMS params;
    // The control's position is offset by the window's screen rectangle; the menu opens just below
    // the anchor and is kept from covering it.
    params.rcExclude = RECT{window.left + at.left, window.top + at.top, window.left + at.right, window.top + at.bottom};
    TrackPopupMenuEx(menu, TPM_LEFTBUTTON, window.left + at.left + 6, window.top + at.bottom + 4, Hwnd(), &params);
}

// Takes a 1-based index into the department list; an index out of range or the department already
// current does nothing.
void EmoticonPanel::SwitchDepartment(int index) {
    GlobalData& data = GlobalData::GetInstance();
    const std::vector<UserGroup>& departments = data.loginUser.groupList;
    if (index < 1 || static_cast<size_t>(index) > departments.size()) {
        return;
    }
    const UserGroup& chosen = departments[static_cast<size_t>(index - 1)];
    DepartmentChoice& choice = data.loginUser.emoticonGroup;
    if (chosen.id == choice.id) {
        return;
    }
    choice.previousId = choice.id;
    choice.id = chosen.id;
    choice.name = Utf8ToUtf16(chosen.name);
    // The rebuild mark makes the group scope rebuild on the next selection; the OnScopeTab call
    // below rebuilds at once because the department differs from the built one.
    m_rebuild[3] = true;
    if (COptionUI* option = m_views[3].option) {
        option->Selected(true, false);
    }
    OnScopeTab(3, nullptr);
}

// Runs on the UI thread and copies id, server path and local file of the net scope's selected
// group into plain items, so the worker thread reads no shared configuration.
std::vector<EmoticonDownloadItem> EmoticonPanel::DownloadPlan() const {
    std::vector<EmoticonDownloadItem> items;
    EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
    const CTagUIContainer* bar = TagBar(0);
    const int groupId = bar ? bar->GetSelectedId() : -1;
    const EmoticonGroup* group = groupId > 0 ? conf.FindGroup(groupId) : nullptr;
    if (!group) {
        return items;
    }
    for (const Emoticon* emoticon : group->Emoticons) {
        // The image-download thread fetches the images of its own index.
        if (conf.pathMap.count(emoticon->LocalFile) != 0) {
            continue;
        }
        items.push_back({emoticon->Id, emoticon->Path, emoticon->LocalFile});
    }
    return items;
}

// Runs on the download thread and reports only through posted messages: NG for no group, OK after
// each item it tried, END after the last item or a stop request. Items whose file already exists
// are skipped without a message.
void EmoticonPanel::RunDownload(HWND owner, int groupId, std::vector<EmoticonDownloadItem> items,
                                const Downloader& downloader, std::stop_token stop) {
    if (groupId <= 0) {
        ::PostMessage(owner, WM_DOWNLOAD_EMOTICON_NG, 0, 0);
        return;
    }
    for (const EmoticonDownloadItem& item : items) {
        if (stop.stop_requested()) {
            break;
        }
        if (FileExists(item.localPath)) {
            continue;
        }
        if (downloader) {
            downloader(item.fileName, item.localPath);
        }
        ::PostMessage(owner, WM_DOWNLOAD_EMOTICON_OK, static_cast<WPARAM>(item.id), 0);
    }
    ::PostMessage(owner, WM_DOWNLOAD_EMOTICON_END, 0, 0);
}

// Only one download at a time: a request while a thread exists is dropped. The plan and group are
// taken now, on the UI thread, when the lambda is built.
void EmoticonPanel::StartEmoticonDownload() {
    if (m_download) {
        return;
    }
    const CTagUIContainer* bar = TagBar(0);
    const int groupId = bar ? bar->GetSelectedId() : -1;
    m_download = std::make_unique<std::jthread>(
        [owner = Hwnd(), groupId, items = DownloadPlan(), downloader = m_downloader](std::stop_token stop) mutable {
            RunDownload(owner, groupId, std::move(items), downloader, stop);
        });
    Logger::GetInstance().Info("new thread " + std::to_string(reinterpret_cast<uintptr_t>(m_download.get())) +
                               " (download emoticon)");
}

void EmoticonPanel::OnEmoticonDownloaded(int id) {
    // Only stills still showing the placeholder are updated; a tile no longer shown is not found
    // and is left alone.
    CControlUI* still = PM().FindControl(std::u16string(kEmoticonLabelPrefix) + Utf8ToUtf16(std::to_string(id)));
    if (!still || still->GetBkImage().find(u"image/loading") == std::u16string::npos) {
        return;
    }
    const Emoticon* emoticon = GlobalData::GetInstance().GetEmoticonConf().FindEmoticon(id);
    if (!emoticon) {
        return;
    }
    if (!emoticon->LocalThumbnail.empty() && FileExists(emoticon->LocalThumbnail)) {
        still->SetBkImage(emoticon->LocalThumbnail);
    } else if (!emoticon->LocalFile.empty() && FileExists(emoticon->LocalFile)) {
        still->SetBkImage(emoticon->LocalFile);
    }
}

// Called on the thread's NG or END message; resetting the thread lets the next request start a new
// download.
void EmoticonPanel::CloseEmoticonDownloadThread() {
    if (!m_download) {
        return;
    }
    Logger::GetInstance().Info("close thread " + std::to_string(reinterpret_cast<uintptr_t>(m_download.get())) +
                               " (download emoticon)");
    // The thread posted its last message and is ending: joining takes no time.
    m_download->join();
    m_download.reset();
}

void EmoticonPanel::MarkViewsForRebuild() {
    // The net scope is never marked here.
    m_rebuild[1] = m_rebuild[2] = m_rebuild[3] = true;
}

void EmoticonPanel::OnSyncRefresh() {
    // Every other scope is marked to rebuild when next shown; the current scope rebuilds now.
    for (int type = 0; type < 4; ++type) {
        if (type != m_type) {
            m_rebuild[static_cast<size_t>(type)] = true;
        }
    }
    if (m_type >= 0) {
        Rebuild();
    }
}

void EmoticonPanel::AppendMoreItems(PopupMenu& menu) const {
    // Grayed while no scope, the net scope or a scope the user may not edit is shown.
    const bool grayed = m_type < 1 || !MayEdit(m_type);
    AppendMenu(menu, Grayed(grayed), EMOTICON_GROUP_ADD, u"新建分类");
    AppendMenu(menu, Grayed(grayed), EMOTICON_GROUP_SORT, u"分类排序");
    Separator(menu);
    AppendMenu(menu, Grayed(grayed), EMOTICON_ADD, u"添加表情");
    Separator(menu);
}

// Maps a menu command to a posted show message, so the dialog opens later through HandleMessage
// and OpenDialog. Group commands pass the group remembered by ShowEmoticonGroupMenu, emoticon
// commands the remembered emoticon, and the add commands the selected group.
bool EmoticonPanel::OnCommand(UINT command) {
    const int selected = m_type >= 0 && TagBar(m_type) ? TagBar(m_type)->GetSelectedId() : -1;
    auto post = [this](UINT message, int id) { ::PostMessage(Hwnd(), message, static_cast<WPARAM>(id), 0); };
    switch (command) {
    case EMOTICON_GROUP_ADD:
        post(WM_SHOW_ADD_EMOTICON_GROUP, selected);
        return true;
    case EMOTICON_GROUP_MODIFY:
        post(WM_SHOW_MOD_EMOTICON_GROUP, m_menuGroupId);
        return true;
    case EMOTICON_GROUP_DELETE:
        post(WM_SHOW_DEL_EMOTICON_GROUP, m_menuGroupId);
        return true;
    case EMOTICON_GROUP_MOVE:
        post(WM_SHOW_MOVE_EMOTICON_GROUP, m_menuGroupId);
        return true;
    case EMOTICON_GROUP_CLONE:
        post(WM_SHOW_CLONE_EMOTICON_GROUP, m_menuGroupId);
        return true;
    case EMOTICON_GROUP_SORT:
        post(WM_SHOW_SORT_EMOTICON_GROUP, 0);
        return true;
    case EMOTICON_ADD:
        post(WM_SHOW_ADD_EMOTICON, selected);
        return true;
    case EMOTICON_MODIFY:
        post(WM_SHOW_MOD_EMOTICON, m_menuEmoticonId);
        return true;
    case EMOTICON_DELETE:
        post(WM_SHOW_DEL_EMOTICON, m_menuEmoticonId);
        return true;
    case EMOTICON_MOVE:
        post(WM_SHOW_MOVE_EMOTICON, m_menuEmoticonId);
        return true;
    case EMOTICON_CLONE:
        post(WM_SHOW_CLONE_EMOTICON, m_menuEmoticonId);
        return true;
    case EMOTICON_COPY_CLIPBOARD:
        if (const Emoticon* emoticon = GlobalData::GetInstance().GetEmoticonConf().FindEmoticon(m_menuEmoticonId)) {
            CopyImageToClipboard(emoticon->LocalFile);
        }
        return true;
    default:
        break;
    }
    // Department commands count only while the panel is shown; anything else returns false for the
    // window to route.
    if (IsShown() && command >= MENU_DEPARTMENT_FIRST + 1 && command <= MENU_DEPARTMENT_LAST) {
        SwitchDepartment(static_cast<int>(command - MENU_DEPARTMENT_FIRST));
        return true;
    }
    return false;
}

// Builds the request for one dialog: scope and group default to the current scope and department,
// then the message's case fills in the group's or emoticon's own values. Messages naming an
// unknown group or emoticon, or an edit without the right, open nothing.
void EmoticonPanel::OpenDialog(UINT message, int id) {
    GlobalData& data = GlobalData::GetInstance();
    EmoticonConf& conf = data.GetEmoticonConf();
    FaqDialogRequest request;
    request.message = message;
    request.owner = Hwnd();
    request.scope = m_type;
    request.groupId = CurrentDepartment();
    std::u16string dialogClass;
    bool captionTest = false;
    const EmoticonGroup* group = nullptr;
    const Emoticon* emoticon = nullptr;
    switch (message) {
    case WM_SHOW_ADD_EMOTICON_GROUP:
        dialogClass = u"parlavox_AddEmoticonGroupWnd";
        request.caption = u"新建分类";
        break;
    case WM_SHOW_MOD_EMOTICON_GROUP:
    case WM_SHOW_DEL_EMOTICON_GROUP:
        group = conf.FindGroup(id);
        // Net groups and groups the user may not edit open nothing.
        if (!group || group->Type < 1 || group->Type > 3 || data.LacksEditRight(group->Type, CurrentDepartment())) {
            return;
        }
        request.id = group->Id;
        request.scope = group->Type;
        request.parentId = group->ParentId;
        request.groupId = group->GroupId;
        request.text = group->Name;
        if (message == WM_SHOW_MOD_EMOTICON_GROUP) {
            request.caption = u"修改分类";
        } else {
            request.caption = u"删除表情分类";
            request.kind = 4;
            request.text = u"确实要删除分类吗？\n\n分类：" + CutName(group->Name, kDeleteNameLimit) +
                           u"\n\n注意：删除分类时会清空其下的所有表情！！！";
        }
        break;
    case WM_SHOW_CLONE_EMOTICON_GROUP:
    case WM_SHOW_MOVE_EMOTICON_GROUP:
        group = conf.FindGroup(id);
        if (!group) {
            return;
        }
        dialogClass = u"parlavox_SelectEmoticonGroupWnd";
        captionTest = true;
        request.caption = message == WM_SHOW_CLONE_EMOTICON_GROUP ? u"复制表情分类" : u"移动表情分类";
        request.kind = message == WM_SHOW_CLONE_EMOTICON_GROUP ? 7 : 8;
        request.id = group->Id;
        request.parentId = group->ParentId;
        request.groupId = group->GroupId;
        request.scope = group->Type;
        break;
    case WM_SHOW_SORT_EMOTICON_GROUP: {
        if (!MayEdit(m_type)) {
            return;
        }
        // MayEdit above keeps m_type within 1 to 3, so the index stays inside the table.
        static constexpr const char16_t* kNames[4] = {u"", u"公共", u"个人", u"部门"};
        dialogClass = u"parlavox_SortCateWnd";
        captionTest = true;
        request.caption = std::u16string(u"分类排序（") + kNames[m_type] + u"表情）";
        request.kind = 3;
        const int selected = TagBar(m_type) ? TagBar(m_type)->GetSelectedId() : -1;
        const EmoticonGroup* shown = selected > 0 ? conf.FindGroup(selected) : nullptr;
        request.parentId = shown ? shown->ParentId : 0;
        break;
    }
    case WM_SHOW_ADD_EMOTICON: {
        const int selected = m_type >= 0 && TagBar(m_type) ? TagBar(m_type)->GetSelectedId() : -1;
        // With no group selected, the user is told to add a category first.
        if (selected <= 0) {
            ShowMessageBox(nullptr, kMsgAddCateFirst, kProductCaption, MB_ICONINFORMATION | MB_SYSTEMMODAL);
            return;
        }
        dialogClass = u"parlavox_AddEmoticonWnd";
        request.caption = u"添加表情";
        request.id = selected;
        break;
    }
    case WM_SHOW_MOD_EMOTICON:
    case WM_SHOW_DEL_EMOTICON:
    case WM_SHOW_CLONE_EMOTICON:
    case WM_SHOW_MOVE_EMOTICON:
        emoticon = conf.FindEmoticon(id);
        if (!emoticon) {
            return;
        }
        request.id = emoticon->Id;
        request.parentId = emoticon->ParentId;
        request.scope = emoticon->Type;
        request.groupId = emoticon->GroupId;
        if (message == WM_SHOW_MOD_EMOTICON) {
            request.caption = u"修改表情";
            request.text = emoticon->Title;
            request.images = {emoticon->LocalFile, emoticon->Path};
        } else if (message == WM_SHOW_DEL_EMOTICON) {
            // Only deleting checks the right here; the other three emoticon dialogs open for any
            // emoticon found.
            if (emoticon->Type < 1 || emoticon->Type > 3 || data.LacksEditRight(emoticon->Type, CurrentDepartment())) {
                return;
            }
            request.caption = u"删除表情";
            request.kind = 5;
            request.text = u"确实要删除表情吗？\n\n关键词：" +
                           (emoticon->Title.empty() ? std::u16string(u"(未设置)")
                                                    : CutName(emoticon->Title, kDeleteNameLimit));
        } else {
            dialogClass = u"parlavox_SelectEmoticonGroupWnd";
            captionTest = true;
            request.caption = message == WM_SHOW_CLONE_EMOTICON ? u"复制表情" : u"移动表情";
            request.kind = message == WM_SHOW_CLONE_EMOTICON ? 5 : 6;
        }
        break;
    default:
        return;
    }
    // A dialog of the same class already open is brought to the front instead of opening another;
    // for the select and sort dialogs the caption must match as well, so a clone and a move dialog
    // of the same class can both be open.
    if (!dialogClass.empty()) {
        if (const HWND open = FindWindow(dialogClass, captionTest ? std::u16string_view(request.caption) : u"")) {
            SetForegroundWindow(open);
            return;
        }
    }
    if (m_window.Services().openDialog) {
        m_window.Services().openDialog(request);
    } else {
        Logger::GetInstance().Info("(Faq Wnd) no dialog for message " + std::to_string(message));
    }
}

// Returns true for each message it handles; wParam carries the group or emoticon id and result
// stays 0 unless set below.
bool EmoticonPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    GlobalData& data = GlobalData::GetInstance();
    Logger& log = Logger::GetInstance();
    const int id = static_cast<int>(static_cast<intptr_t>(wParam));
    result = 0;
    // Reloads the cache and rebuilds the current bar, keeping its selection when the group still
    // exists.
    auto reloadAndRebuildBar = [&] {
        data.ReloadEmoticonCache();
        if (m_type >= 0) {
            BuildEmoticonTagBar(TagBar(m_type), m_type);
        }
    };
    switch (message) {
    case WM_CLICKTAG:
        // With lParam 3 the clicked tag's id becomes the bar's selection and its tiles are shown.
        if (lParam == 3) {
            if (m_type >= 0 && TagBar(m_type)) {
                TagBar(m_type)->SetSelectedId(id);
                TagBar(m_type)->SelectTag(id);
                m_selected[static_cast<size_t>(m_type)] = id;
            }
            ShowSelectedEmoticonGroup();
            result = 1;
            return true;
        }
        if (lParam == 4) {
            if (m_type >= 0 && TagBar(m_type)) {
                // With lParam 4 the bar's visible selection is put back on the selected group
                // before the new-category command is posted.
                TagBar(m_type)->SelectTag(TagBar(m_type)->GetSelectedId());
            }
            ::PostMessage(Hwnd(), WM_COMMAND, EMOTICON_GROUP_ADD, 0);
            result = 1;
            return true;
        }
        return false;
    case WM_CLICKPOPUPTAG:
        if (!IsShown()) {
            return false;
        }
        log.Info("(Faq Wnd) RECV MSG : WM_CLICKPOPUPTAG");
        if (m_type >= 1 && MayEdit(m_type)) {
            ShowEmoticonGroupMenu(id);
        }
        return true;
    case WM_ADD_EMOTICON_GROUP_OK: {
        log.Info("(Faq Wnd) RECV MSG : WM_ADD_EMOTICON_GROUP_OK");
        const bool hadSelection = m_type >= 0 && TagBar(m_type) && TagBar(m_type)->GetSelectedId() > 0;
        reloadAndRebuildBar();
        // Without an earlier selection the rebuild selected the first group, whose tiles are shown
        // here.
        if (!hadSelection) {
            ShowSelectedEmoticonGroup();
        }
        return true;
    }
    case WM_MOD_EMOTICON_CATEGORY_OK:
        log.Info("(Faq Wnd) RECV MSG : WM_MOD_EMOTICON_CATEGORY_OK");
        reloadAndRebuildBar();
        return true;
    case WM_DEL_EMOTICON_CATEGORY_OK:
        log.Info("(Faq Wnd) RECV MSG : WM_DEL_EMOTICON_CATEGORY_OK");
        reloadAndRebuildBar();
        // Tiles are redrawn when the bar's selection after the rebuild is not the id in wParam.
        if (m_type >= 0 && TagBar(m_type) && TagBar(m_type)->GetSelectedId() != id) {
            ShowSelectedEmoticonGroup();
        }
        return true;
    case WM_CLONE_EMOTICON_CATEGORY_OK:
    case WM_MOVE_EMOTICON_CATEGORY_OK:
    case WM_CLONE_EMOTICON_OK:
        log.Info("(Faq Wnd) POST MSG : WM_PERIOD_SYNC (TO Self)");
        // Clones and moves of categories can change several scopes, so scopes 1 to 3 are marked
        // for rebuild and a sync is posted to the window.
        MarkViewsForRebuild();
        ::PostMessage(Hwnd(), WM_PERIOD_SYNC, 0, 0);
        return true;
    case WM_ADD_EMOTICON_OK:
    case WM_MOD_EMOTICON_OK:
    case WM_DEL_EMOTICON_OK:
    case WM_MOVE_EMOTICON_OK:
        log.Info("(Faq Wnd) RECV MSG : emoticon edit OK (" + std::to_string(message) + ")");
        // Edits inside a group leave the bar as it is: only the cache and the tiles are refreshed.
        data.ReloadEmoticonCache();
        ShowSelectedEmoticonGroup();
        return true;
    case WM_EMOTICON_MENU:
        log.Info("(Faq Wnd) RECV MSG : WM_EMOTICON_MENU");
        ShowEmoticonMenu(id);
        return true;
    case WM_DOWNLOAD_EMOTICON:
        log.Info("(Faq Wnd) RECV MSG : WM_DOWNLOAD_EMOTICON");
        // Downloads start only while logged in.
        if (data.loggedIn) {
            StartEmoticonDownload();
        }
        result = 1;
        return true;
    case WM_DOWNLOAD_EMOTICON_OK:
        if (data.loggedIn) {
            OnEmoticonDownloaded(id);
        }
        result = 1;
        return true;
    case WM_DOWNLOAD_EMOTICON_NG:
        log.Info("(Faq Wnd) RECV MSG : WM_DOWNLOAD_EMOTICON_NG");
        // Both NG and END end the download thread.
        CloseEmoticonDownloadThread();
        return true;
    case WM_DOWNLOAD_EMOTICON_END:
        CloseEmoticonDownloadThread();
        return true;
    case WM_SHOW_SORT_EMOTICON_GROUP:
    case WM_SHOW_MOVE_EMOTICON_GROUP:
    case WM_SHOW_CLONE_EMOTICON_GROUP:
    case WM_SHOW_DEL_EMOTICON_GROUP:
    case WM_SHOW_MOD_EMOTICON_GROUP:
    case WM_SHOW_ADD_EMOTICON_GROUP:
    case WM_SHOW_CLONE_EMOTICON:
    case WM_SHOW_DEL_EMOTICON:
    case WM_SHOW_MOVE_EMOTICON:
    case WM_SHOW_ADD_EMOTICON:
    case WM_SHOW_MOD_EMOTICON:
        OpenDialog(message, id);
        return true;
    default:
        return false;
    }
}
