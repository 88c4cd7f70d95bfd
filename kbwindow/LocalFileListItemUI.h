#pragma once

#include "platform/dui/ListContainerElementUI.h"

#include <string>

class CButtonUI;
class CLabelUI;

// What one document row shows.
struct DocumentRowData {
    std::u16string key;         // the document's absolute path: the row's user data
    std::u16string name;        // the display name, keywords already marked
    std::u16string tooltipHead; // the display name as it is
    std::u16string icon;        // the type icon or the picture's thumbnail
    bool cloud = false;
    bool mayManageCloud = false;
};

// One row of the document panel's list: icon, name ("【云】" in front of a cloud document, a red
// "（文件不存在） " in front of a local one whose file is gone), and the edit and remove buttons that
// show while the pointer is over the row.
class CLocalFileListItemUI : public CListContainerElementUI {
public:
    std::u16string_view GetClass() const override { return u"LocalFileListItemUI"; }

    void Init(const DocumentRowData& data);
    void DoEvent(TEventUI& event) override;

    const std::u16string& GetKey() const { return m_key; }
    bool IsCloud() const { return m_cloud; }
    bool HasButtons() const { return m_editButton != nullptr; }
    CLabelUI* GetNameLabel() const { return m_nameLabel; }
    CButtonUI* GetEditButton() const { return m_editButton; }
    CButtonUI* GetRemoveButton() const { return m_removeButton; }

private:
    void ShowButtons(bool show);

    std::u16string m_key;
    bool m_cloud = false;
    CLabelUI* m_nameLabel = nullptr;
    CButtonUI* m_editButton = nullptr;
    CButtonUI* m_removeButton = nullptr;
};
