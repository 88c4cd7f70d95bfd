/*
 * Runs the emoticon picker: a type combo and, for users allowed to edit departments, a department
 * combo choose which groups of the cached emoticon configuration fill the tree. Clicking a group
 * node fills the tile area with that group's emoticons, each with a tick box. Ticking appends the
 * id to m_chosen, up to kMaxChosen, and RefreshBar mirrors m_chosen into the slot bar in tick
 * order. Clicking a slot removes its id and unticks the matching tile. OK copies m_chosen into the
 * shared result and closes with 1; cancel closes with 2, after asking if anything was chosen.
 */
#include "media/dialogs/SelectEmoticonWnd.h"

#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace {

constexpr std::u16string_view kTooMany = u"提示：每条话术最多支持9张图片，自动忽略多余图片";
constexpr std::u16string_view kLoadingImage = u"image/loading.png";
constexpr std::u16string_view kTileCheckAttributes =
    u"float=\"true\" pos=\"52,3,72,28\" cursor=\"hand\" endellipsis=\"true\" textcolor=\"#FF000000\" "
    u"hottextcolor=\"#FF000000\" selectedtextcolor=\"#FF000000\" disabledtextcolor=\"#FFbac0c5\" "
    u"selecttextpadding=\"22,2,0,2\" textpadding=\"22,2,0,2\" align=\"left\" "
    u"selectedimage=\"file='image/check_selected.png' dest='0,2,18,20'\" "
    u"normalimage=\"file='image/check_normal.png' dest='0,2,18,20'\"";

// Falls back to 25 pixels when the global item height is zero or negative.
int ComboRowHeight() {
    const int height = GlobalData::GetInstance().itemHeight;
    return height > 0 ? height : 25;
}

// Returns -1 when there is no combo, no selection or no item at the selection; otherwise the tag
// given to the item by AddItem.
int SelectedComboTag(const CComboUI* combo) {
    if (!combo || combo->GetCurSel() < 0) {
        return -1;
    }
    const CListLabelElementUI* item = combo->GetListItem(combo->GetCurSel());
    return item ? static_cast<int>(item->GetTag()) : -1;
}

bool EditsDepartments() {
    return GlobalData::GetInstance().canEditGroup;
}

// What a tile or a slot shows of an emoticon: its thumbnail, else its own file.
std::u16string PictureOf(const Emoticon& emoticon, bool loadingWhenMissing) {
    if (!emoticon.LocalThumbnail.empty() && FileExists(emoticon.LocalThumbnail)) {
        return emoticon.LocalThumbnail;
    }
    if (!emoticon.LocalFile.empty() && (FileExists(emoticon.LocalFile) || !loadingWhenMissing)) {
        return emoticon.LocalFile;
    }
    return loadingWhenMissing ? std::u16string(kLoadingImage) : emoticon.LocalThumbnail;
}

} // namespace

void CSelectEmoticonWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_typeCombo = m_pm.FindControl<CComboUI>(u"type_combo");
    m_groupCombo = m_pm.FindControl<CComboUI>(u"group_combo");
    m_tree = m_pm.FindControl<CTreeViewUI>(u"category_tree");
    m_tiles = m_pm.FindControl<CContainerUI>(u"emoticon_tile");
    for (size_t i = 0; i < kMaxChosen; ++i) {
        // Slots are found as image1 … image9, so m_slots[0] is image1.
        m_slots[i] = m_pm.FindControl(u"image" + Utf8ToUtf16(std::to_string(i + 1)));
    }
    const GlobalData& data = GlobalData::GetInstance();
    if (m_typeCombo) {
        m_typeCombo->SetTextStyle(m_typeCombo->GetTextStyle() | DT_NOPREFIX);
        // The tags 1, 2 and 3 are the type numbers LoadGroups passes to ListOfType; tag 3 is the
        // department entry.
        m_typeCombo->AddItem(u"公共", 1, {}, ComboRowHeight());
        m_typeCombo->AddItem(u"个人", 2, {}, ComboRowHeight());
        m_typeCombo->AddItem(u"部门", 3, {}, ComboRowHeight());
        m_typeCombo->SelectItem(0, false, false);
    }
    if (m_groupCombo) {
        m_groupCombo->SetTextStyle(m_groupCombo->GetTextStyle() | DT_NOPREFIX);
        // Hidden until LoadGroups finds the department type selected and the user allowed to edit
        // departments.
        m_groupCombo->SetVisible(false);
        if (EditsDepartments()) {
            for (const UserGroup& group : data.loginUser.loginInfo.user.groups) {
                // Each department's id becomes the item tag, which LoadGroups compares with
                // group->GroupId.
                m_groupCombo->AddItem(Utf8ToUtf16(group.name), static_cast<UINT_PTR>(group.id), {}, ComboRowHeight());
            }
            if (m_groupCombo->GetCount() > 0) {
                m_groupCombo->SelectItem(0, false, false);
            }
        }
    }
    // Called directly because the ITEMSELECT handlers are bound only below, so the first fill
    // would not happen otherwise.
    LoadGroups();
    BindDialogClick(m_pm, u"add_emoticon_btn", [this] { OnOk(); });
    BindDialogClick(m_pm, u"cancel_emoticon_btn", [this] { OnCancel(); });
    BindDialogClick(m_pm, u"close_confirm_btn", [this] { OnCancel(); });
    for (CComboUI* combo : {m_typeCombo, m_groupCombo}) {
        if (combo) {
            combo->OnNotify += [this](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
                    // Any change of type or department rebuilds the tree; the tiles of the
                    // previously shown group stay until a node is clicked.
                    LoadGroups();
                }
                return true;
            };
        }
    }
    for (size_t i = 0; i < kMaxChosen; ++i) {
        if (m_slots[i]) {
            // The slot index is captured by value, so each handler removes the emoticon currently
            // in its own position.
            m_slots[i]->OnNotify += [this, i](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK) {
                    OnSlotClicked(static_cast<int>(i));
                }
                return true;
            };
        }
    }
    // m_chosen is still empty here, so every slot is cleared and hidden.
    RefreshBar();
    // Above the reply editor, which is top-most itself.
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CSelectEmoticonWnd::Notify(TNotifyUI& msg) {
    // The caption's close box asks like cancel.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        OnCancel();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

void CSelectEmoticonWnd::LoadGroups() {
    const int type = SelectedComboTag(m_typeCombo);
    // Department filtering by the combo applies only with edit rights; without them type 3 still
    // filters, but by the user's own group.
    const bool departments = type == 3 && EditsDepartments();
    if (m_groupCombo) {
        m_groupCombo->SetVisible(departments);
    }
    GlobalData& data = GlobalData::GetInstance();
    int department = data.GetLoginUser().groupId;
    if (departments) {
        // May be -1 when the department combo has no items, in which case only groups with GroupId
        // -1 would match.
        department = SelectedComboTag(m_groupCombo);
    }
    if (!m_tree) {
        return;
    }
    m_tree->RemoveAll();
    EmoticonConf& cache = data.GetEmoticonConf();
    // A type of -1 (nothing selected) or any number outside 1..3 leaves the tree empty.
    EmoticonConf::GroupList* groups = type >= 1 && type <= 3 ? cache.ListOfType(type) : nullptr;
    if (!groups) {
        return;
    }
    for (const auto& group : *groups) {
        // Public and personal groups are all listed; department groups only for the chosen
        // department.
        if (type == 3 && group->GroupId != department) {
            continue;
        }
        auto node = std::make_unique<CTreeNodeUI>();
        node->SetItemText(group->Name);
        // The node tag carries the group id that the click handler passes to ShowGroup.
        node->SetTag(static_cast<UINT_PTR>(group->Id));
        node->SetUserData(u"cate");
        node->SetFixedWidth(0);
        node->SetFixedHeight(25);
        node->SetAttribute(u"itemattr", u"endellipsis=\"true\" noprefix=\"true\"");
        node->SetVisibleFolderBtn(false);
        node->SetVisibleCheckBtn(false);
        CTreeNodeUI* raw = m_tree->AddNode(std::move(node));
        raw->OnNotify += [this, raw](TNotifyUI& msg) {
            // The pSender check keeps notifications from other nodes reaching this handler from
            // showing the wrong group.
            if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender == raw) {
                ShowGroup(static_cast<int>(raw->GetTag()));
            }
            return true;
        };
    }
}

void CSelectEmoticonWnd::ShowGroup(int groupId) {
    if (!m_tiles) {
        return;
    }
    // Tiles are rebuilt on every click, so the tick state below is recomputed from m_chosen each
    // time.
    m_tiles->RemoveAll();
    const EmoticonGroup* group = GlobalData::GetInstance().GetEmoticonConf().FindGroup(groupId);
    if (!group) {
        return;
    }
    for (const Emoticon* emoticon : group->Emoticons) {
        const int id = emoticon->Id;
        auto tile = std::make_unique<CVerticalLayoutUI>();
        tile->SetFixedWidth(76);
        tile->SetFixedHeight(76);
        tile->SetAttribute(u"childalign", u"center");
        tile->SetAttribute(u"childvalign", u"vcenter");
        tile->SetTag(static_cast<UINT_PTR>(id));
        auto picture = std::make_unique<CLabelUI>();
        picture->SetFixedWidth(76);
        picture->SetFixedHeight(76);
        picture->SetBkImage(PictureOf(*emoticon, true));
        picture->SetToolTip(emoticon->Title);
        picture->SetName(u"emoticon_label_" + Utf8ToUtf16(std::to_string(id)));
        picture->SetTag(static_cast<UINT_PTR>(id));
        picture->SetCursor(UICursor::Hand);
        picture->SetMouseEnabled(true);
        // The picture is added first and the tick box second; OnTileChecked and OnSlotClicked find
        // the box as item 1 of the tile.
        tile->Add(std::move(picture));
        auto check = std::make_unique<CCheckBoxUI>();
        check->ApplyAttributeList(kTileCheckAttributes);
        // Ticks persist across group switches because they are read back from m_chosen rather than
        // kept in the tiles.
        const bool chosen = std::find(m_chosen.begin(), m_chosen.end(), id) != m_chosen.end();
        check->SetCheck(chosen, false);
        check->SetTag(static_cast<UINT_PTR>(id));
        CCheckBoxUI* box = tile->Add(std::move(check));
        box->OnNotify += [this, box](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                OnTileChecked(static_cast<int>(box->GetTag()), box->GetCheck());
            }
            return true;
        };
        m_tiles->Add(std::move(tile));
    }
}

void CSelectEmoticonWnd::OnTileChecked(int id, bool checked) {
    const auto at = std::find(m_chosen.begin(), m_chosen.end(), id);
    if (checked) {
        // A duplicate tick is ignored so an id appears once in m_chosen.
        if (at != m_chosen.end()) {
            return;
        }
        // With 9 already chosen, the tenth tick is undone on its tile (matched by tag) and the
        // user is told; m_chosen and the bar stay as they were.
        if (m_chosen.size() >= kMaxChosen) {
            for (int i = 0; m_tiles && i < m_tiles->GetCount(); ++i) {
                auto* tile = dynamic_cast<CContainerUI*>(m_tiles->GetItemAt(i));
                if (tile && static_cast<int>(tile->GetTag()) == id && tile->GetCount() > 1) {
                    if (auto* box = dynamic_cast<CCheckBoxUI*>(tile->GetItemAt(1))) {
                        box->SetCheck(false, false);
                    }
                }
            }
            ShowMessageBox(m_hWnd, kTooMany, kProductCaption, MB_ICONINFORMATION);
            return;
        }
        // Appending keeps tick order: ticking A, C, B fills slots 0, 1, 2 with A, C, B.
        m_chosen.push_back(id);
    } else if (at != m_chosen.end()) {
        m_chosen.erase(at);
    }
    RefreshBar();
}

void CSelectEmoticonWnd::RefreshBar() {
    const EmoticonConf& cache = GlobalData::GetInstance().GetEmoticonConf();
    // Emoticons a sync took out of the cache meanwhile are dropped.
    std::erase_if(m_chosen, [&](int id) { return cache.FindEmoticon(id) == nullptr; });
    for (size_t slot = 0; slot < kMaxChosen; ++slot) {
        CControlUI* control = m_slots[slot];
        if (!control) {
            continue;
        }
        // Slots below m_chosen.size() show the chosen emoticons in order and the rest are cleared
        // and hidden; with 3 chosen, slots 0-2 show and 3-8 hide.
        if (slot < m_chosen.size()) {
            const Emoticon* emoticon = cache.FindEmoticon(m_chosen[slot]);
            control->SetBkImage(PictureOf(*emoticon, false));
            // The tag holds the emoticon id so OnSlotClicked can tell which one to remove.
            control->SetTag(static_cast<UINT_PTR>(m_chosen[slot]));
            control->SetToolTip(emoticon->Title);
            control->SetVisible(true);
        } else {
            control->SetBkImage(u"");
            control->SetTag(0);
            control->SetToolTip(u"");
            control->SetVisible(false);
        }
    }
}

void CSelectEmoticonWnd::OnSlotClicked(int slot) {
    CControlUI* control = slot >= 0 && static_cast<size_t>(slot) < kMaxChosen ? m_slots[slot] : nullptr;
    if (!control) {
        return;
    }
    // The id is read before RefreshBar, which retags slots.
    const int id = static_cast<int>(control->GetTag());
    // Removing shifts later emoticons left: removing slot 1 of A, B, C leaves A, C in slots 0 and
    // 1.
    std::erase(m_chosen, id);
    RefreshBar();
    // Only tiles of the group currently shown are unticked; others get their state from m_chosen
    // when next built.
    for (int i = 0; m_tiles && i < m_tiles->GetCount(); ++i) {
        auto* tile = dynamic_cast<CContainerUI*>(m_tiles->GetItemAt(i));
        if (tile && static_cast<int>(tile->GetTag()) == id && tile->GetCount() > 1) {
            if (auto* box = dynamic_cast<CCheckBoxUI*>(tile->GetItemAt(1))) {
                box->SetCheck(false, false);
            }
        }
    }
}

void CSelectEmoticonWnd::OnOk() {
    if (m_result) {
        *m_result = m_chosen;
    }
    Close(1);
}

void CSelectEmoticonWnd::OnCancel() {
    // Nothing chosen closes at once; otherwise any answer but Yes keeps the picker open.
    if (!m_chosen.empty() && ShowMessageBox(m_hWnd, u"确实要取消添加表情吗？", kProductCaption,
                                            MB_YESNO | MB_ICONWARNING) != IDYES) {
        return;
    }
    Close(2);
}

std::vector<int> PickEmoticons(HWND parent) {
    // Shared so the ids outlive the window, which the toolkit frees as it closes.
    auto chosen = std::make_shared<std::vector<int>>();
    auto* window = WindowImplBase::New<CSelectEmoticonWnd>(parent, chosen);
    if (!window->Create(parent, u"选择表情图", UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    // Close code 2 from cancel, or any code but 1, yields an empty list.
    if (window->ShowModal() != 1) {
        return {};
    }
    return *chosen;
}
