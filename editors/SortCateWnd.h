#pragma once

#include "editors/EditorSupport.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>
#include <vector>

class CCateListItemUI;
class CListUI;

// What the opener gives the sort dialog.
struct SortCateFields {
    std::u16string title;
    int kind = 1;         // 1 reply categories; 2 cloud-document categories, 3 emoticon groups
    int scope = 2;        // 1 public, 2 private, 3 group
    int parentId = 0;     // 0: the top-level categories; else the top-level category whose sub-categories are sorted
    int groupId = 0;      // the group whose categories are shown (scope 3)
    HWND owner = nullptr; // the knowledge-base window: the reply window of the request
};

// The categories of one level, dragged into a new order. Finishing sends a changed order and
// closes at once: the knowledge-base window hears of an accepted order through the sync the task
// thread starts, and of a refused one through WM_SORTCATE_NG.
class CSortCateWnd : public CustomWindowImplBase {
public:
    explicit CSortCateWnd(SortCateFields fields, EditorServices services = GetEditorServices());
    ~CSortCateWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSortCateWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSortCateWnd"); }
    void InitWindow() override;

    void Finish();
    void OnDragEnd(CCateListItemUI* row);
    CListUI* GetList() const { return m_list; }
    CCateListItemUI* GetRow(int index) const;
    std::vector<int> RowIds() const;

private:
    void BuildRows();
    void AddRow(int id, int showOrder, const std::u16string& name);
    // Kind 2 (SortCateWndCloud.cpp): the cloud-document categories, sorted by a direct call.
    void BuildCloudRows();
    void SortCloudCategories();

    SortCateFields m_fields;
    EditorServices m_services;
    CListUI* m_list = nullptr;
};

// Opens the dialog modally (owner: fields.owner) titled by fields.title; its modal code.
int OpenSortCateWnd(const SortCateFields& fields);
