#pragma once

#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/OptionUI.h"

#include <memory>
#include <vector>

class CTreeViewUI;

// A node of a tree view: an indent, a folder button that expands and collapses the node's
// children, a check box (hidden unless asked for) and the item's text. Every node is a row of its
// tree view (which owns it); a node keeps its parent and children for the tree's structure.
// "itemattr", "folderattr" and "checkboxattr" apply attribute lists to the three parts.
class CTreeNodeUI : public CListContainerElementUI {
public:
    CTreeNodeUI();
    ~CTreeNodeUI() override;

    std::u16string_view GetClass() const override { return u"TreeNodeUI"; }

    // A child node, shown below this node's last descendant; null when this node is in no tree
    // yet and cannot hold it.
    CTreeNodeUI* AddChildNode(std::unique_ptr<CTreeNodeUI> child);
    // Removes (destroys) a child node with its descendants.
    bool RemoveChildNode(CTreeNodeUI* child);
    int GetCountChild() const { return static_cast<int>(m_children.size()); }
    CTreeNodeUI* GetChildNode(int index) const;
    bool IsHasChild() const { return !m_children.empty(); }
    CTreeNodeUI* GetParentNode() const { return m_parentNode; }
    CTreeViewUI* GetTreeView() const { return m_treeView; }
    int GetTreeLevel() const { return m_level; }
    // This node's descendants in tree order.
    void CollectDescendants(std::vector<CTreeNodeUI*>& out) const;
    CTreeNodeUI* GetLastDescendant();

    void SetItemText(std::u16string_view text);
    std::u16string GetItemText() const;
    std::u16string GetText() const override { return GetItemText(); }
    void SetText(std::u16string_view text) override { SetItemText(text); }
    CCheckBoxUI* GetFolderButton() const { return m_folderButton; }
    CCheckBoxUI* GetCheckBox() const { return m_checkBox; }
    COptionUI* GetItemButton() const { return m_itemButton; }
    void SetVisibleFolderBtn(bool visible);
    bool GetVisibleFolderBtn() const;
    void SetVisibleCheckBtn(bool visible);
    bool GetVisibleCheckBtn() const;
    bool IsChecked() const;
    void SetCheck(bool check, bool sendNotify = true);

    bool IsExpanded() const override { return m_expanded; }
    bool Expand(bool expand = true) override;
    // Hiding a node hides its descendants; a collapsed ancestor hides a node as well.
    void SetVisible(bool visible = true) override;

    void SetAttribute(std::u16string_view name, std::u16string_view value) override;
    void DoEvent(TEventUI& event) override;

private:
    friend class CTreeViewUI;

    void SetTreeView(CTreeViewUI* tree);
    void SetLevel(int level);
    // Shown: not hidden by the window and every ancestor shown and expanded.
    void UpdateShown();

    CLabelUI* m_indent = nullptr;
    CCheckBoxUI* m_folderButton = nullptr;
    CCheckBoxUI* m_checkBox = nullptr;
    COptionUI* m_itemButton = nullptr;
    CTreeViewUI* m_treeView = nullptr;
    CTreeNodeUI* m_parentNode = nullptr;
    std::vector<CTreeNodeUI*> m_children;
    // Children added before this node joined a tree wait here.
    std::vector<std::unique_ptr<CTreeNodeUI>> m_pending;
    int m_level = 0;
    bool m_expanded = true;
    bool m_userVisible = true;
    bool m_folderExplicit = false;
    bool m_checkExplicit = false;
};
