/*
 * Runs the document picker: LoadTree builds one tree node per document category, recursively, with
 * each document passing the mode filter as a tickable leaf under it. Leaves are told from
 * categories by their user data, the document's absolute path, which OnSearchChanged uses to
 * filter by text and CollectSelection uses to gather ticked paths. OK copies the collected paths
 * into the shared result and closes with 1; cancel closes with 2, asking first if anything is
 * ticked.
 */
#include "media/dialogs/SelectFileWnd.h"

#include "data/DocumentConf.h"
#include "foundation/Constants.h"
#include "foundation/GlobalData.h"
#include "foundation/UiHelpers.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"

namespace {

constexpr std::u16string_view kFolderAttributes =
    u"padding=\"0,5,0,0\" width=\"16\" height=\"16\" normalimage=\"image/treeview_normal.png\" "
    u"hotimage=\"image/treeview_hot.png\" focusedimage=\"image/treeview_hot.png\" "
    u"selectedimage=\"image/treeview_selected.png\" selectedhotimage=\"image/treeview_selected_hot.png\"";

// Mode 1 keeps only videos and mode 2 only audio; every other mode keeps all documents.
bool PassesMode(int mode, const DocumentInfo& document) {
    if (mode == 1) {
        return document.Icon == kIconFileVideo;
    }
    if (mode == 2) {
        return document.Icon == kIconFileAudio;
    }
    return true;
}

} // namespace

void CSelectFileWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_tree = m_pm.FindControl<CTreeViewUI>(u"document_tree_view");
    m_searchEdit = m_pm.FindControl<CEditUI>(u"search_document_edit");
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleSelectFile);
    }
    if (m_searchEdit) {
        m_searchEdit->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
                OnSearchChanged();
            }
            return true;
        };
    }
    BindDialogClick(m_pm, u"okbtn", [this] { OnOk(); });
    BindDialogClick(m_pm, u"cancelbtn", [this] { OnCancel(); });
    BindDialogClick(m_pm, u"close_confirm_btn", [this] { OnCancel(); });
    LoadTree();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CSelectFileWnd::OnClick(TNotifyUI& msg) {
    // The caption's close box asks like cancel.
    if (msg.pSender && msg.pSender->GetName() == u"closebtn") {
        OnCancel();
        return;
    }
    CustomWindowImplBase::OnClick(msg);
}

CTreeNodeUI* CSelectFileWnd::AddNode(CTreeNodeUI* parent, std::unique_ptr<CTreeNodeUI> node) {
    // A null parent makes the node a root of the tree.
    return parent ? parent->AddChildNode(std::move(node)) : m_tree->AddNode(std::move(node));
}

void CSelectFileWnd::AddCategory(const DocumentCate& category, CTreeNodeUI* parent) {
    auto node = std::make_unique<CTreeNodeUI>();
    node->SetItemText(category.Name);
    // Category nodes get no user data, which is what OnSearchChanged and CollectSelection use to
    // skip them.
    node->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(category.Id)));
    node->SetFixedHeight(25);
    node->SetAttribute(u"folderattr", kFolderAttributes);
    node->SetAttribute(u"itemattr", u"endellipsis=\"true\" noprefix=\"true\"");
    node->SetAttribute(u"itemattr", u"font=\"1\" textpadding=\"10,0,0,0\"");
    node->SetVisibleCheckBtn(false);
    // A category is added even when the mode filter leaves it no documents.
    CTreeNodeUI* categoryNode = AddNode(parent, std::move(node));
    for (const auto& document : category.Documents) {
        if (!PassesMode(m_mode, *document)) {
            continue;
        }
        auto leaf = std::make_unique<CTreeNodeUI>();
        // The cloud prefix is part of the shown text, so the search matches it too.
        leaf->SetItemText(document->IsCloud ? u"【云】" + document->DisplayName : document->DisplayName);
        leaf->SetTag(static_cast<UINT_PTR>(document->IsCloud ? DocumentInfo::kCloud : DocumentInfo::kLocal));
        // The absolute path is what OK hands back and what marks this node as a document.
        leaf->SetUserData(document->AbsolutePath);
        leaf->SetFixedHeight(25);
        leaf->SetAttribute(u"folderattr", kFolderAttributes);
        leaf->SetVisibleFolderBtn(false);
        leaf->SetAttribute(u"checkboxattr",
                           u"padding=\"10,5,0,0\" width=\"26\" height=\"16\" "
                           u"normalimage=\"file='image/check_normal.png' dest='0,0,16,16' \" "
                           u"selectedimage=\"file='image/check_selected.png' dest='0,0,16,16' \" "
                           u"endellipsis=\"true\"");
        leaf->SetAttribute(u"itemattr", u"endellipsis=\"true\" noprefix=\"true\"");
        leaf->SetVisibleCheckBtn(true);
        CTreeNodeUI* raw = AddNode(categoryNode, std::move(leaf));
        // Clicking anywhere on the row toggles its tick, not only the box.
        raw->OnNotify += [raw](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender == raw) {
                raw->SetCheck(!raw->IsChecked());
            }
            return true;
        };
    }
    // Documents of a category come before its subcategories, which recurse to any depth.
    for (const auto& sub : category.SubCates) {
        AddCategory(*sub, categoryNode);
    }
}

void CSelectFileWnd::LoadTree() {
    if (!m_tree) {
        return;
    }
    // Cleared first so a second call does not add the roots twice.
    m_tree->RemoveAll();
    for (const auto& root : GlobalData::GetInstance().documentConf.Roots) {
        AddCategory(*root, nullptr);
    }
}

void CSelectFileWnd::OnSearchChanged() {
    if (!m_tree || !m_searchEdit) {
        return;
    }
    const std::u16string text = m_searchEdit->GetText();
    for (int i = 0; i < m_tree->GetCount(); ++i) {
        auto* node = dynamic_cast<CTreeNodeUI*>(m_tree->GetItemAt(i));
        if (!node || node->GetUserData().empty()) {
            continue;
        }
        // The match is a case-sensitive substring test on the shown text; an empty search shows
        // every leaf again.
        node->SetVisible(text.empty() || node->GetItemText().find(text) != std::u16string::npos);
    }
}

void CSelectFileWnd::CollectSelection() {
    m_selection.clear();
    for (int i = 0; m_tree && i < m_tree->GetCount(); ++i) {
        auto* node = dynamic_cast<CTreeNodeUI*>(m_tree->GetItemAt(i));
        // Paths are gathered in tree order, whatever order they were ticked in.
        if (node && !node->GetUserData().empty() && node->IsChecked()) {
            m_selection.push_back(node->GetUserData());
        }
    }
}

void CSelectFileWnd::OnOk() {
    CollectSelection();
    if (m_result) {
        *m_result = m_selection;
    }
    Close(1);
}

void CSelectFileWnd::OnCancel() {
    // Collected here only to see whether anything is ticked; nothing is returned on cancel.
    CollectSelection();
    // The confirmation has no owner and is system-modal, so it stays on top of the top-most
    // picker.
    if (!m_selection.empty() && ShowMessageBox(nullptr, u"确实要取消添加文档吗？", kProductCaption,
                                               MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    Close(2);
}

std::vector<std::u16string> PickDocuments(HWND parent, int mode) {
    // Shared so the paths outlive the window, which the toolkit frees as it closes.
    auto chosen = std::make_shared<std::vector<std::u16string>>();
    auto* window = WindowImplBase::New<CSelectFileWnd>(parent, mode, chosen);
    if (!window->Create(parent, kTitleSelectFile, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0)) {
        return {};
    }
    window->CenterWindow();
    if (window->ShowModal() != 1) {
        return {};
    }
    return *chosen;
}
