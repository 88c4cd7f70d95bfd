#pragma once

#include "platform/dui/OptionUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CPaintManagerUI;

// One tag of a tag bar: a category (kind 0) or an emoticon group (kind 2), the bar's back tag or
// its add tag ("✚").
struct TagItem {
    static constexpr int kKindCategory = 0;
    static constexpr int kKindEmoticonGroup = 2;

    // Fills the record: the shown text with its prefixes, the option's attribute list in the scope's
    // colours, and the text's size in the font (at 100 %). pm may be null (the size is then guessed).
    void Build(int kind, int scope, int id, int parentId, bool hasChildren, bool back, bool add, CPaintManagerUI* pm,
               int fontIndex, const std::u16string& name, const std::u16string& groupName);

    std::u16string text;
    int kind = kKindCategory;
    int scope = 0;
    int id = 0;
    int parentId = 0;
    bool hasChildren = false;
    bool back = false;
    bool add = false;
    int width = 0;
    int height = 0;
    std::u16string attributes;
    int line = 0;
    COptionUI* option = nullptr; // made by the last layout, owned by the bar
};

// A flow layout of tags: as many option buttons on a line as fit, the selected one checked. A
// click or a right click on a tag, and a right click on an empty area, are posted to the owner
// window (WM_CLICKTAG, WM_CLICKPOPUPTAG).
class CTagUIContainer : public CVerticalLayoutUI {
public:
    CTagUIContainer();
    ~CTagUIContainer() override;

    std::u16string_view GetClass() const override { return u"TagUIContainer"; }

    // Forgets every tag and every control.
    void Clear();
    TagItem& AddTag(std::unique_ptr<TagItem> tag);
    // Lays the tags out for the bar's width now.
    void Relayout();
    // Checks the tag of that id (without telling anyone) and makes it the selected one.
    bool SelectTag(int id);
    // Some tag stands for a category (id above 0).
    bool HasCategories() const;
    bool HasNoAddTag() const;
    const std::vector<std::unique_ptr<TagItem>>& Tags() const { return m_tags; }
    const TagItem* FindTag(int id) const;

    void SetOwnerWindow(HWND owner) { m_owner = owner; }
    HWND GetOwnerWindow() const { return m_owner; }
    int GetSelectedId() const { return m_selectedId; }
    void SetSelectedId(int id) { m_selectedId = id; }
    int GetParentId() const { return m_parentId; }
    void SetParentId(int id) { m_parentId = id; }
    int GetLineCount() const { return m_lines; }
    int GetContentHeight() const { return m_contentHeight; }
    // The width (at 100 %) the tags were last laid out for; the window's size handler compares.
    int GetLayoutWidth() const { return m_layoutWidth; }
    void SetLayoutWidth(int width) { m_layoutWidth = width; }
    // The department the group bar was built for (-1: all).
    int GetBuiltGroup() const { return m_builtGroup; }
    void SetBuiltGroup(int group) { m_builtGroup = group; }

    void DoEvent(TEventUI& event) override;

private:
    bool OnTagNotify(TNotifyUI& msg);

    std::vector<std::unique_ptr<TagItem>> m_tags;
    HWND m_owner = nullptr;
    int m_selectedId = -1;
    int m_parentId = 0;
    int m_lines = 0;
    int m_contentHeight = 0;
    int m_layoutWidth = 0;
    int m_builtGroup = -1;
};
