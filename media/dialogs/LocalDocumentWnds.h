#pragma once

#include "data/DocumentConf.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <functional>
#include <string>
#include <vector>

class CButtonUI;
class CComboUI;
class CEditUI;
class CLabelUI;
class CListUI;
class CLocalFileListItemEditUI;

// What the opener gives the local category editor.
struct LocalCateFields {
    bool addMode = true;
    int categoryId = 0;
    std::u16string currentName;
    int currentParent = 0; // in add mode the parent proposed
    bool hasChildren = false;
    HWND faqWnd = nullptr;
};

// Adds a local document category or changes its name or parent, in the local database.
class CAddLocalFileCateWnd : public CustomWindowImplBase {
public:
    explicit CAddLocalFileCateWnd(LocalCateFields fields) : m_fields(std::move(fields)) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddLocalFileCateWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddLocalFileCateWnd"); }
    void InitWindow() override;

    void LoadParents(int parent);
    void OnSave(bool saveAndNew);
    std::u16string GetStatus() const;
    CComboUI* GetCombo() const { return m_combo; }
    CEditUI* GetEdit() const { return m_edit; }

private:
    void SetStatus(std::u16string_view text);
    void SetBusy(bool busy);

    LocalCateFields m_fields;
    CComboUI* m_combo = nullptr;
    CEditUI* m_edit = nullptr;
    CButtonUI* m_saveButton = nullptr;
    CLabelUI* m_status = nullptr;
};

// True when a child of the parent's local category (the "本地文档" root for 0) has the name; at the
// first level also the names of the three roots.
bool IsLocalCategoryNameUsed(std::u16string_view name, int parentId);

// Collects files from the computer, their titles and a target category; the opener stores them
// after the dialog closed with 1.
class CAddLocalFileWnd : public CustomWindowImplBase {
public:
    CAddLocalFileWnd(int categoryId, std::shared_ptr<std::vector<DocumentInfo>> result)
        : m_categoryId(categoryId), m_result(std::move(result)) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddLocalFileWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddLocalFileWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void LoadCategories();
    void OnSelectFiles();
    void AddFiles(const std::vector<std::u16string>& paths);
    void ShowFiles();
    void OnAdd();
    void OnCancel();
    const std::vector<DocumentInfo>& Files() const { return m_files; }
    CComboUI* GetCombo() const { return m_combo; }
    CLocalFileListItemEditUI* GetRow(int index) const;

private:
    int m_categoryId = 0;
    std::shared_ptr<std::vector<DocumentInfo>> m_result;
    CComboUI* m_combo = nullptr;
    CListUI* m_list = nullptr;
    std::vector<DocumentInfo> m_files;
    int m_listGeneration = 0;
};

// "本地文档" first, then each first-level category and its sub-categories as "parent　▶　child",
// long texts cut; the texts and tags in order (for the combo and its tests).
std::u16string CutPathCategoryText(const std::u16string& text);

int OpenAddLocalFileCateWnd(const LocalCateFields& fields, const std::u16string& title);
// Runs the add dialog; its files (each with the chosen category) go to accept after result 1.
int OpenAddLocalFileWnd(int categoryId, const std::function<void(const std::vector<DocumentInfo>&)>& accept);
