#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

class CComboUI;
class CEditUI;

// What the opener gives the document edit.
struct ModFileFields {
    int categoryId = 0;
    std::u16string title; // the document's file name now
    std::u16string path;  // its stored path, the local document's key
    bool cloud = false;
    int serverId = 0;
    HWND faqWnd = nullptr;
};

// Changes the title and the category of one document: a cloud document through the service, a
// local one in the database.
class CModFileWnd : public CustomWindowImplBase {
public:
    explicit CModFileWnd(ModFileFields fields) : m_fields(std::move(fields)) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CModFileWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CModFileWnd"); }
    void InitWindow() override;

    void LoadCategories();
    void OnSave();
    CComboUI* GetCombo() const { return m_combo; }
    CEditUI* GetEdit() const { return m_edit; }

private:
    void Tell(UINT message, WPARAM wParam);

    ModFileFields m_fields;
    CComboUI* m_combo = nullptr;
    CEditUI* m_edit = nullptr;
};

int OpenModFileWnd(const ModFileFields& fields);
