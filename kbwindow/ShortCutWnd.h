#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "kbwindow/ManagerServices.h"

#include <cstdint>
#include <deque>
#include <set>
#include <string>

class CCheckBoxUI;
class CLabelUI;
class CTreeNodeUI;
class CTreeViewUI;
class KnowledgeNode;

// The quick-reply manager: every reply of the three scopes as a check-box node of their category
// trees, the quick replies checked. OK sends the checked ids to the service and, once it accepts
// them, stores them as the quick replies and closes.
//
// Quick replies the tree does not show (another department's, or deeper than the tree goes) are not
// the agent's to drop here: their ids go with every save, so that a save keeps them.
class CShortCutWnd : public CustomWindowImplBase {
public:
    explicit CShortCutWnd(ManagerServices services = GetManagerServices());
    ~CShortCutWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CShortCutWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CShortCutWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void BuildTree();
    void AddScopeTree(const KnowledgeNode* root);
    CTreeNodeUI* AddCategoryNode(const KnowledgeNode* node, CTreeNodeUI* parent);
    void AddReplyNode(const KnowledgeNode* reply, CTreeNodeUI* parent, int index);
    static bool HasReplies(const KnowledgeNode* node);
    void OnReplyNodeClick(TNotifyUI& msg);
    void OnShowCheckedOnly(TNotifyUI& msg);
    void OnOk();

    CTreeViewUI* GetTree() const { return m_tree; }
    // The shown reply node of an id, or null.
    CTreeNodeUI* FindReplyNode(int32_t id) const;
    const std::set<int32_t>& GetQuickIds() const { return m_quickIds; }
    const std::set<int32_t>& GetHiddenQuickIds() const { return m_hiddenQuickIds; }
    const std::set<int32_t>& GetChosenIds() const { return m_chosenIds; }
    const std::string& GetIdsText() const { return m_idsText; }
    std::u16string GetStatusText() const;

private:
    void CollectHiddenQuickIds();

    ManagerServices m_services;
    std::set<int32_t> m_quickIds;
    std::set<int32_t> m_hiddenQuickIds;
    std::set<int32_t> m_chosenIds;
    std::string m_idsText;
    // Each save under way, oldest first: each answer stores what its own request sent, not what a
    // later OK chose.
    struct PendingSave {
        std::string idsText;
        std::set<int32_t> chosen;
    };
    std::deque<PendingSave> m_pendingSaves;
    CLabelUI* m_status = nullptr;
    CCheckBoxUI* m_showChecked = nullptr;
    CTreeViewUI* m_tree = nullptr;
};

// Opens the quick-reply manager single-instance: an open one comes to the front (answer -1);
// otherwise the dialog runs modally, owned by owner and centred (answer its modal code).
int OpenShortCutWnd(HWND owner);
