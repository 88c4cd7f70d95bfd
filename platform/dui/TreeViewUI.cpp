/*
 * Keeps a tree as a flat list whose rows are nodes in tree order, each child placed after its
 * parent's earlier descendants. Rows enter through InsertNodeRow, which also brings in the
 * children a node collected before it joined; removing a node removes its descendant rows too.
 * Tree-wide folder and check-button visibility reaches every node that has not set its own.
 */
#include "platform/dui/TreeViewUI.h"

#include <algorithm>

CTreeNodeUI* CTreeViewUI::InsertNodeRow(std::unique_ptr<CTreeNodeUI> node, int index) {
    CTreeNodeUI* raw = node.get();
    std::vector<std::unique_ptr<CTreeNodeUI>> pending;
    // The waiting children are taken out before the node becomes a row.
    pending.swap(raw->m_pending);
    // Children that waited were counted already; they are added again in order.
    raw->m_children.clear();
    // Set before the row is added, so the node takes the tree's button visibility and indent
    // first.
    raw->SetTreeView(this);
    CListUI::AddAt(std::unique_ptr<CControlUI>(std::move(node)), index);
    for (auto& child : pending) {
        // Each goes after the node's last descendant, so the waiting order holds, and each brings
        // its own waiting children along.
        raw->AddChildNode(std::move(child));
    }
    return raw;
}

CTreeNodeUI* CTreeViewUI::AddNode(std::unique_ptr<CTreeNodeUI> node) {
    if (!node) {
        return nullptr;
    }
    node->m_parentNode = nullptr;
    node->SetLevel(0);
    CTreeNodeUI* raw = InsertNodeRow(std::move(node), GetCount());
    raw->UpdateShown();
    return raw;
}

CControlUI* CTreeViewUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
    if (auto* node = dynamic_cast<CTreeNodeUI*>(control.get())) {
        // Ownership moves to a node-typed pointer without freeing the control.
        control.release();
        std::unique_ptr<CTreeNodeUI> owned(node);
        if (owned->m_parentNode) {
            // Added as a row by the builder: a child of its parent node.
            return owned->m_parentNode->AddChildNode(std::move(owned));
        }
        // Any other node becomes a top-level row at index.
        owned->SetLevel(0);
        CTreeNodeUI* raw = InsertNodeRow(std::move(owned), index);
        raw->UpdateShown();
        return raw;
    }
    return CListUI::AddAt(std::move(control), index);
}

bool CTreeViewUI::RemoveNode(CTreeNodeUI* node) {
    const int index = GetItemIndex(node);
    if (index < 0) {
        return false;
    }
    std::vector<CTreeNodeUI*> doomed;
    // Gathered before anything is removed, while the links still hold.
    node->CollectDescendants(doomed);
    if (CTreeNodeUI* parent = node->m_parentNode) {
        parent->m_children.erase(std::remove(parent->m_children.begin(), parent->m_children.end(), node),
                                 parent->m_children.end());
    }
    // Runs from the last collected to the first, looking up each row again because earlier
    // removals shift indices.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        CListUI::RemoveAt(GetItemIndex(*it));
    }
    CListUI::RemoveAt(GetItemIndex(node));
    return true;
}

bool CTreeViewUI::RemoveAt(int index) {
    if (auto* node = dynamic_cast<CTreeNodeUI*>(GetItemAt(index))) {
        return RemoveNode(node);
    }
    return CListUI::RemoveAt(index);
}

void CTreeViewUI::RemoveAll() {
    CListUI::RemoveAll();
}

CTreeNodeUI* CTreeViewUI::GetNodeAt(int index) const {
    return dynamic_cast<CTreeNodeUI*>(GetItemAt(index));
}

std::vector<CTreeNodeUI*> CTreeViewUI::GetRootNodes() const {
    std::vector<CTreeNodeUI*> roots;
    for (int i = 0; i < GetCount(); ++i) {
        // Rows without a parent node, in row order.
        if (CTreeNodeUI* node = GetNodeAt(i); node && !node->GetParentNode()) {
            roots.push_back(node);
        }
    }
    return roots;
}

void CTreeViewUI::SetItemExpand(bool expand, CTreeNodeUI* node) {
    if (node) {
        node->Expand(expand);
        return;
    }
    // Without a node, every row, child nodes included, is expanded or collapsed.
    for (int i = 0; i < GetCount(); ++i) {
        if (CTreeNodeUI* n = GetNodeAt(i)) {
            n->Expand(expand);
        }
    }
}

void CTreeViewUI::SetItemCheckBox(bool check, CTreeNodeUI* node) {
    if (node) {
        node->SetCheck(check);
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        // Each node's check sends notifications, as SetCheck's default asks.
        if (CTreeNodeUI* n = GetNodeAt(i)) {
            n->SetCheck(check);
        }
    }
}

void CTreeViewUI::SetVisibleFolderBtn(bool visible) {
    m_visibleFolderBtn = visible;
    for (int i = 0; i < GetCount(); ++i) {
        // Nodes that set their own visibility keep it.
        if (CTreeNodeUI* n = GetNodeAt(i); n && !n->m_folderExplicit) {
            n->m_folderButton->SetVisible(visible);
        }
    }
}

void CTreeViewUI::SetVisibleCheckBtn(bool visible) {
    m_visibleCheckBtn = visible;
    for (int i = 0; i < GetCount(); ++i) {
        if (CTreeNodeUI* n = GetNodeAt(i); n && !n->m_checkExplicit) {
            n->m_checkBox->SetVisible(visible);
        }
    }
}

void CTreeViewUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"visiblefolderbtn") {
        SetVisibleFolderBtn(ParseBoolAttr(value));
    } else if (name == u"visiblecheckbtn") {
        SetVisibleCheckBtn(ParseBoolAttr(value));
    } else if (name == u"itemindent") {
        // Negative indents become 0; existing rows take the new indent only when their level is
        // set again.
        m_indent = std::max(0, ParseIntAttr(value, 16));
    } else {
        CListUI::SetAttribute(name, value);
    }
}
