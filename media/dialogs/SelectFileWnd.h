#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <memory>
#include <string>
#include <vector>

class CEditUI;
class CTreeNodeUI;
class CTreeViewUI;
class DocumentCate;

// The document picker of the reply editor: every document category as a tree, the documents as
// ticking nodes (only videos in mode 1, only audio in mode 2), filtered by a search text. The
// opener reads the ticked documents' absolute paths after the modal run ended with 1.
class CSelectFileWnd : public CustomWindowImplBase {
public:
    // What OK leaves for the opener, which outlives the window (the toolkit frees it as it closes).
    CSelectFileWnd(HWND owner, int mode, std::shared_ptr<std::vector<std::u16string>> result = {})
        : m_owner(owner), m_mode(mode), m_result(std::move(result)) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSelectFileWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSelectFileWnd"); }
    void InitWindow() override;
    void OnClick(TNotifyUI& msg) override;

    void LoadTree();
    void OnSearchChanged();
    void CollectSelection();
    void OnOk();
    void OnCancel();

    CTreeViewUI* GetTree() const { return m_tree; }
    const std::vector<std::u16string>& Selection() const { return m_selection; }
    std::vector<std::u16string>& Selection() { return m_selection; }

private:
    void AddCategory(const DocumentCate& category, CTreeNodeUI* parent);
    CTreeNodeUI* AddNode(CTreeNodeUI* parent, std::unique_ptr<CTreeNodeUI> node);

    HWND m_owner = nullptr;
    int m_mode = 0;
    CTreeViewUI* m_tree = nullptr;
    CEditUI* m_searchEdit = nullptr;
    std::vector<std::u16string> m_selection;
    std::shared_ptr<std::vector<std::u16string>> m_result;
};

// Runs the picker modally over the parent ("文档"); the ticked documents' absolute paths when it
// ended with 1, else an empty list.
std::vector<std::u16string> PickDocuments(HWND parent, int mode);
