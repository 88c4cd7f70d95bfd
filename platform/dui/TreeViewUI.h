#pragma once

#include "platform/dui/ListUI.h"
#include "platform/dui/TreeNodeUI.h"

// A tree as a list of nodes (CTreeNodeUI). Add puts a top-level node; a node's AddChildNode puts
// a child. Notifications: those of the list ("itemclick", "itemdbclick", "itemselect", "menu") with
// the node as sender, "itemexpand" (wParam 1 expanded, 0 collapsed) and "itemcheck" (wParam the
// check) from the node.
class CTreeViewUI : public CListUI {
public:
    std::u16string_view GetClass() const override { return u"TreeViewUI"; }

    // A top-level node at the end (or at index among the rows).
    CTreeNodeUI* AddNode(std::unique_ptr<CTreeNodeUI> node);
    CControlUI* AddAt(std::unique_ptr<CControlUI> control, int index) override;
    using CListUI::Add;
    using CListUI::AddAt;
    // Removes a node with its descendants.
    bool RemoveNode(CTreeNodeUI* node);
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    int GetNodeCount() const { return GetCount(); }
    CTreeNodeUI* GetNodeAt(int index) const;
    // The top-level nodes in order.
    std::vector<CTreeNodeUI*> GetRootNodes() const;

    void SetItemExpand(bool expand, CTreeNodeUI* node = nullptr);
    void SetItemCheckBox(bool check, CTreeNodeUI* node = nullptr);
    bool GetVisibleFolderBtn() const { return m_visibleFolderBtn; }
    bool GetVisibleCheckBtn() const { return m_visibleCheckBtn; }
    void SetVisibleFolderBtn(bool visible);
    void SetVisibleCheckBtn(bool visible);
    int GetItemIndent() const { return m_indent; }

    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

private:
    friend class CTreeNodeUI;

    // Inserts a node (and its waiting children) as a row at index.
    CTreeNodeUI* InsertNodeRow(std::unique_ptr<CTreeNodeUI> node, int index);

    bool m_visibleFolderBtn = true;
    bool m_visibleCheckBtn = false;
    int m_indent = 16;
};
