/*
 * Builds a tree node as a list row of four parts: indent, folder button, check box and item text.
 * Nodes link to parent and children by raw pointers while the tree view owns them as rows; a child
 * added before its parent joins a tree is parked in the parent's m_pending until
 * CTreeViewUI::InsertNodeRow moves it into the list. A folder-button change calls Expand, which
 * refreshes the shown state of descendants through UpdateShown, and a check-box change becomes an
 * "itemcheck" notification from the node.
 */
#include "platform/dui/TreeNodeUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/TreeViewUI.h"

#include <algorithm>

namespace {

// The folder button draws an arrow of its own when the layout gives it no images.
class CFolderButtonUI : public CCheckBoxUI {
public:
    explicit CFolderButtonUI(CTreeNodeUI* node) : m_node(node) {}
    // With a normal or selected image set, the check box draws it as usual; a node without
    // children draws nothing.
    void PaintStatusImage(HDC hDC) override {
        if (!m_normalImage.empty() || !m_selectedImage.empty()) {
            CCheckBoxUI::PaintStatusImage(hDC);
            return;
        }
        if (!m_node->IsHasChild()) {
            return;
        }
        const int cx = (m_rcItem.left + m_rcItem.right) / 2;
        const int cy = (m_rcItem.top + m_rcItem.bottom) / 2;
        const int half = Scale(4);
        // Draws a triangle of 1-pixel lines: when selected (expanded), rows narrow downwards into
        // a downward arrow, otherwise columns shorten rightwards into a right arrow.
        for (int i = 0; i < half; ++i) {
            const RECT line = IsSelected()
                                  ? RECT{cx - half + i, cy - half / 2 + i, cx + half - i, cy - half / 2 + i + 1}
                                  : RECT{cx - half / 2 + i, cy - half + i, cx - half / 2 + i + 1, cy + half - i};
            CRenderEngine::DrawColor(hDC, line, 0xFF7E84A3);
        }
    }

private:
    CTreeNodeUI* m_node;
};

} // namespace

CTreeNodeUI::CTreeNodeUI() {
    SetChildVAlign(DT_VCENTER);
    auto indent = std::make_unique<CLabelUI>();
    indent->SetMouseEnabled(false);
    indent->SetFixedHeight(1);
    // The qualified Add puts the parts in through the base layout in the order indent, folder,
    // check box, text; SetLevel sets the indent's width later.
    m_indent = CHorizontalLayoutUI::Add(std::move(indent));
    m_indent->SetFixedWidth(0);
    auto folder = std::make_unique<CFolderButtonUI>(this);
    folder->SetFixedWidth(16);
    folder->SetFixedHeight(16);
    // Starts selected to match m_expanded, without a notification.
    folder->Selected(true, false);
    m_folderButton = CHorizontalLayoutUI::Add(std::move(folder));
    auto check = std::make_unique<CCheckBoxUI>();
    check->SetFixedWidth(16);
    check->SetFixedHeight(16);
    check->SetVisible(false);
    m_checkBox = CHorizontalLayoutUI::Add(std::move(check));
    auto item = std::make_unique<COptionUI>();
    // The text part takes no mouse input of its own.
    item->SetMouseEnabled(false);
    item->SetTextStyle(DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    item->SetTextPadding(RECT{4, 0, 4, 0});
    m_itemButton = CHorizontalLayoutUI::Add(std::move(item));

    m_folderButton->OnNotify += [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
            Expand(m_folderButton->IsSelected());
        }
        return true;
    };
    m_checkBox->OnNotify += [this](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_manager) {
            m_manager->SendNotify(this, DUI_MSGTYPE_ITEMCHECK, m_checkBox->IsSelected() ? 1 : 0);
        }
        return true;
    };
}

CTreeNodeUI::~CTreeNodeUI() = default;

CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const {
    if (index < 0 || index >= GetCountChild()) {
        return nullptr;
    }
    return m_children[static_cast<size_t>(index)];
}

void CTreeNodeUI::CollectDescendants(std::vector<CTreeNodeUI*>& out) const {
    for (CTreeNodeUI* child : m_children) {
        out.push_back(child);
        child->CollectDescendants(out);
    }
}

CTreeNodeUI* CTreeNodeUI::GetLastDescendant() {
    return m_children.empty() ? this : m_children.back()->GetLastDescendant();
}

CTreeNodeUI* CTreeNodeUI::AddChildNode(std::unique_ptr<CTreeNodeUI> child) {
    if (!child) {
        return nullptr;
    }
    CTreeNodeUI* raw = child.get();
    // Taken before the child joins m_children, or the last descendant would be the child itself;
    // e.g. this node at row 2 with descendants at rows 3 and 4 puts the child at row 5.
    const int after = m_treeView ? m_treeView->GetItemIndex(GetLastDescendant()) : -1;
    raw->m_parentNode = this;
    raw->SetLevel(m_level + 1);
    m_children.push_back(raw);
    // Outside a tree, the child waits in m_pending, though it already counts among m_children.
    if (!m_treeView) {
        m_pending.push_back(std::move(child));
        return raw;
    }
    m_treeView->InsertNodeRow(std::move(child), after + 1);
    raw->UpdateShown();
    return raw;
}

bool CTreeNodeUI::RemoveChildNode(CTreeNodeUI* child) {
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end()) {
        return false;
    }
    if (m_treeView) {
        // The tree view removes the child's row with its descendants' rows and unlinks it from
        // m_children.
        return m_treeView->RemoveNode(child);
    }
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
    // Outside a tree, dropping the pending pointer destroys the child together with its own
    // waiting children.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [child](const std::unique_ptr<CTreeNodeUI>& p) { return p.get() == child; }),
                    m_pending.end());
    return true;
}

void CTreeNodeUI::SetTreeView(CTreeViewUI* tree) {
    m_treeView = tree;
    if (tree) {
        // Tree-wide button visibility applies only where the node has not set its own.
        if (!m_folderExplicit) {
            m_folderButton->SetVisible(tree->GetVisibleFolderBtn());
        }
        if (!m_checkExplicit) {
            m_checkBox->SetVisible(tree->GetVisibleCheckBtn());
        }
    }
    // Run again to take the tree's indent instead of the default 16.
    SetLevel(m_level);
}

void CTreeNodeUI::SetLevel(int level) {
    m_level = level;
    const int indent = m_treeView ? m_treeView->GetItemIndent() : 16;
    // E.g. level 2 with an indent of 16 gives an indent 32 wide; level 0 hides it.
    m_indent->SetFixedWidth(level * indent);
    m_indent->SetVisible(level > 0);
}

void CTreeNodeUI::SetItemText(std::u16string_view text) {
    m_itemButton->SetText(text);
}

std::u16string CTreeNodeUI::GetItemText() const {
    return m_itemButton->GetText();
}

void CTreeNodeUI::SetVisibleFolderBtn(bool visible) {
    m_folderExplicit = true;
    m_folderButton->SetVisible(visible);
}

bool CTreeNodeUI::GetVisibleFolderBtn() const {
    return m_folderButton->IsOwnVisible();
}

void CTreeNodeUI::SetVisibleCheckBtn(bool visible) {
    m_checkExplicit = true;
    m_checkBox->SetVisible(visible);
}

bool CTreeNodeUI::GetVisibleCheckBtn() const {
    return m_checkBox->IsOwnVisible();
}

bool CTreeNodeUI::IsChecked() const {
    return m_checkBox->IsSelected();
}

void CTreeNodeUI::SetCheck(bool check, bool sendNotify) {
    m_checkBox->Selected(check, sendNotify);
}

bool CTreeNodeUI::Expand(bool expand) {
    // An unchanged state returns true without a notification.
    if (m_expanded == expand) {
        return true;
    }
    m_expanded = expand;
    // No notification is sent, so the folder's handler does not call Expand again.
    m_folderButton->Selected(expand, false);
    for (CTreeNodeUI* child : m_children) {
        child->UpdateShown();
    }
    // Rows that appear or vanish change the list's layout.
    NeedParentUpdate();
    if (m_manager) {
        m_manager->SendNotify(this, DUI_MSGTYPE_ITEMEXPAND, expand ? 1 : 0);
    }
    return true;
}

void CTreeNodeUI::SetVisible(bool visible) {
    m_userVisible = visible;
    UpdateShown();
}

void CTreeNodeUI::UpdateShown() {
    // A node is shown only when it is not hidden by SetVisible and its parent is expanded and
    // shown; a collapsed grandparent thus hides grandchildren through the hidden parent.
    const bool shown = m_userVisible && (!m_parentNode || (m_parentNode->m_expanded && m_parentNode->IsOwnVisible()));
    // Sets the base visibility directly, leaving m_userVisible as SetVisible set it.
    CListContainerElementUI::SetVisible(shown);
    for (CTreeNodeUI* child : m_children) {
        child->UpdateShown();
    }
}

void CTreeNodeUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"text" || name == u"itemtext") {
        SetItemText(value);
    } else if (name == u"itemattr") {
        m_itemButton->ApplyAttributeList(value);
    } else if (name == u"folderattr") {
        m_folderButton->ApplyAttributeList(value);
    } else if (name == u"checkboxattr") {
        m_checkBox->ApplyAttributeList(value);
    } else if (name == u"visiblefolderbtn") {
        SetVisibleFolderBtn(ParseBoolAttr(value));
    } else if (name == u"visiblecheckbtn") {
        SetVisibleCheckBtn(ParseBoolAttr(value));
    } else if (name == u"expanded" || name == u"isexpanded") {
        Expand(ParseBoolAttr(value));
    } else if (name == u"checked") {
        // A check set from the layout sends no notification.
        SetCheck(ParseBoolAttr(value), false);
    } else if (name == u"font" || name == u"textcolor" || name == u"align" || name == u"endellipsis" ||
               name == u"noprefix" || name == u"textpadding" || name == u"showhtml") {
        // Text attributes go to the item part.
        m_itemButton->SetAttribute(name, value);
    } else if (name == u"visible") {
        // Goes through this class's SetVisible so that descendants follow.
        SetVisible(ParseBoolAttr(value));
    } else {
        CListContainerElementUI::SetAttribute(name, value);
    }
}

void CTreeNodeUI::DoEvent(TEventUI& event) {
    CListContainerElementUI::DoEvent(event);
}
