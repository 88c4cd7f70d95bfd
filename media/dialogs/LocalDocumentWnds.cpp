/*
 * Holds the local document category editor and the add-local-documents dialog. Both read the
 * category tree cached in GlobalData under the first non-cloud root. The editor checks a name and
 * parent, writes through DatabaseManager, reloads the cache and notifies the knowledge-base
 * window. The add dialog collects files with editable titles and a category into m_files. On
 * confirm it copies them into a vector shared with OpenAddLocalFileWnd, which hands them to the
 * caller's callback after the modal loop ends. Each opener allows only one window of its class at
 * a time.
 */
#include "media/dialogs/LocalDocumentWnds.h"

#include "data/DatabaseManager.h"
#include "foundation/Constants.h"
#include "foundation/FileDialogs.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "media/dialogs/LocalFileListItemEditUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"

namespace {

// Category names longer than 20 UTF-16 units are refused on save.
constexpr size_t kNameLimit = 20;
constexpr size_t kComboTextLimit = 44;
// Joins a parent name and a sub-category name in combo text; it is three UTF-16 units long.
constexpr std::u16string_view kCategorySeparator = u"\u3000▶\u3000";
constexpr UINT kComboTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;

// Returns the first root not marked Cloud. It is null when there are no roots or all are cloud
// roots, and callers then treat the tree as empty.
const DocumentCate* LocalRoot() {
    for (const auto& root : GlobalData::GetInstance().documentConf.Roots) {
        if (!root->Cloud) {
            return root.get();
        }
    }
    return nullptr;
}

// Combo rows are 25 logical pixels high, scaled to the screen DPI.
int ItemHeight() {
    return GlobalData::GetInstance().ScaleToDpi(25);
}

// No combo or no selection reads as 0, the same tag as the top level, so an unselected parent
// means a top-level category.
int SelectedTag(const CComboUI* combo) {
    if (!combo || combo->GetCurSel() < 0) {
        return 0;
    }
    return static_cast<int>(combo->GetListItem(combo->GetCurSel())->GetTag());
}

} // namespace

bool IsLocalCategoryNameUsed(std::u16string_view name, int parentId) {
    // These names count as used at the top level whether or not such a category exists.
    if (parentId == 0 && (name == u"全部文档" || name == u"本地文档" || name == u"云文档")) {
        return true;
    }
    const DocumentCate* parent =
        parentId == 0 ? LocalRoot() : GlobalData::GetInstance().documentConf.FindCategory(parentId, false);
    // A parent missing from the cache has no children to clash with.
    if (!parent) {
        return false;
    }
    // Only direct children are compared, by exact match, so the same name under another parent is
    // allowed.
    for (const auto& child : parent->SubCates) {
        if (child->Name == name) {
            return true;
        }
    }
    return false;
}

std::u16string CutPathCategoryText(const std::u16string& text) {
    // Example: a 40-unit parent, the separator at 40 and a 5-unit sub give 48 units. The separator
    // lies past 34, so the text becomes the first 20 units, then "...", then the 8 units from the
    // separator on: 31 in all.
    if (text.size() <= kComboTextLimit) {
        return text;
    }
    std::u16string out = text;
    const size_t separator = text.find(kCategorySeparator);
    if (separator != std::u16string::npos && separator > 34) {
        out = text.substr(0, 20) + u"..." + text.substr(separator);
    }
    // Text that is still too long, or has no late separator, is cut to 44 units plus "..."; for
    // example, a 50-unit name becomes 47 units.
    if (out.size() > kComboTextLimit) {
        out = out.substr(0, kComboTextLimit) + u"...";
    }
    return out;
}

// --- Category editor ---

void CAddLocalFileCateWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const std::u16string caption = m_fields.addMode ? u"添加本地文档分类" : u"修改本地文档分类";
    if (auto* label = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        label->SetText(caption);
    }
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_combo = m_pm.FindControl<CComboUI>(u"filegroupparentcombo");
    m_edit = m_pm.FindControl<CEditUI>(u"filegroupedit");
    m_saveButton = m_pm.FindControl<CButtonUI>(u"saveFileGroupbtn");
    if (m_combo) {
        m_combo->SetTextStyle(kComboTextStyle);
    }
    if (m_edit) {
        if (!m_fields.currentName.empty()) {
            m_edit->SetText(m_fields.currentName);
        }
        m_edit->SetFocus();
    }
    // The save-and-new button is shown only when adding.
    if (CControlUI* saveNew = m_pm.FindControl(u"saveFileGroupNewbtn")) {
        saveNew->SetVisible(m_fields.addMode);
    }
    LoadParents(m_fields.currentParent);
    // A category with children may not become a child itself, since the only parents offered are
    // top-level categories; its combo is locked and a notice is shown.
    if (!m_fields.addMode && m_fields.hasChildren) {
        if (m_combo) {
            m_combo->SetEnabled(false);
        }
        SetStatus(u"提示：当前分类已有子分类，不能再修改为其它分类的子分类");
    }
    BindDialogClick(m_pm, u"saveFileGroupbtn", [this] { OnSave(false); });
    BindDialogClick(m_pm, u"saveFileGroupNewbtn", [this] { OnSave(true); });
    BindDialogClick(m_pm, u"cancelFileGroupbtn", [this] { Close(2); });
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CAddLocalFileCateWnd::LoadParents(int parent) {
    if (!m_combo) {
        return;
    }
    m_combo->RemoveAll();
    // The blank first row has tag 0 and stands for the top level.
    m_combo->AddItem(u"", 0, {}, ItemHeight());
    int selected = -1;
    if (const DocumentCate* root = LocalRoot()) {
        for (const auto& category : root->SubCates) {
            // In rename mode the category itself is left out, so it cannot become its own parent.
            if (!m_fields.addMode && category->Id == m_fields.categoryId) {
                continue;
            }
            const int index = m_combo->AddItem(category->Name, static_cast<UINT_PTR>(category->Id), {}, ItemHeight());
            if (parent > 0 && category->Id == parent) {
                selected = index;
            }
        }
    }
    // With no matching parent nothing is selected, and SelectedTag reads that as the top level.
    if (selected >= 0) {
        m_combo->SelectItem(selected, false, false);
    }
}

std::u16string CAddLocalFileCateWnd::GetStatus() const {
    return m_status ? m_status->GetText() : std::u16string();
}

void CAddLocalFileCateWnd::SetStatus(std::u16string_view text) {
    if (m_status) {
        m_status->SetText(text);
        m_status->SetTextColor(0xFFFF0000);
    }
}

void CAddLocalFileCateWnd::SetBusy(bool busy) {
    if (m_saveButton) {
        m_saveButton->SetText(busy ? u"提交中" : u"保存");
    }
    if (CControlUI* body = m_pm.FindControl(u"v_layout")) {
        body->SetEnabled(!busy);
    }
}

void CAddLocalFileCateWnd::OnSave(bool saveAndNew) {
    SetStatus(u"");
    // Only spaces are trimmed, from both ends.
    const std::u16string name = TrimW(m_edit ? m_edit->GetText() : std::u16string(), u" ");
    if (name.empty()) {
        SetStatus(u"请输入分类名");
        return;
    }
    // A category with sub-categories keeps its parent whatever the disabled combo shows.
    const int parent = !m_fields.addMode && m_fields.hasChildren ? m_fields.currentParent : SelectedTag(m_combo);
    // A rename that changes neither the name nor the parent closes as success without touching the
    // database.
    if (!m_fields.addMode && name == m_fields.currentName && parent == m_fields.currentParent) {
        Close(1);
        return;
    }
    // The name is checked against the siblings under the target parent, so a move checks the new
    // siblings.
    if (IsLocalCategoryNameUsed(name, parent)) {
        SetStatus(u"该分类名已存在，请重新输入");
        return;
    }
    // The length limit is checked after the duplicate check, so an overlong name that already
    // exists is reported as a duplicate.
    if (name.size() > kNameLimit) {
        SetStatus(u"分类名超长（最大20）");
        return;
    }
    SetBusy(true);
    DatabaseManager& db = DatabaseManager::GetInstance();
    const int result = m_fields.addMode
                           ? db.AddLocalFileGroup(name, parent)
                           : db.UpdateLocalFileGroup(name, m_fields.categoryId, parent, m_fields.currentParent);
    // -1 from either call means failure; the dialog is re-enabled and stays open.
    if (result == -1) {
        SetBusy(false);
        SetStatus(m_fields.addMode ? u"分类添加失败，请稍候再试" : u"分类修改失败，请稍候再试");
        return;
    }
    // The cache is reloaded before the notification, so the window's refresh reads the new tree.
    GlobalData::GetInstance().ReloadDocumentCache();
    // An owner that no longer exists falls back to the global knowledge-base sort window.
    if (m_fields.faqWnd && IsWindow(m_fields.faqWnd)) {
        ::PostMessage(m_fields.faqWnd, WM_FILE_CATE, 0, 0);
    } else {
        GlobalData::GetInstance().PostToFaqSortWnd(WM_FILE_CATE, 0);
    }
    // Save-and-new keeps the dialog open with an empty name and reloads the parents, so a new
    // top-level category is offered at once; the parent just used stays selected.
    if (saveAndNew && m_fields.addMode) {
        SetBusy(false);
        if (m_edit) {
            m_edit->SetText(u"");
        }
        LoadParents(parent);
        return;
    }
    Close(1);
}

// --- Add local documents ---

void CAddLocalFileWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleAddLocalFile);
    }
    m_combo = m_pm.FindControl<CComboUI>(u"filegroupcombo");
    m_list = m_pm.FindControl<CListUI>(u"file_list");
    if (m_combo) {
        m_combo->SetTextStyle(kComboTextStyle);
    }
    BindDialogClick(m_pm, u"addbtn", [this] { OnAdd(); });
    BindDialogClick(m_pm, u"cancelbtn", [this] { OnCancel(); });
    BindDialogClick(m_pm, u"selectfilebtn", [this] { OnSelectFiles(); });
    LoadCategories();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CAddLocalFileWnd::LoadCategories() {
    const DocumentCate* root = LocalRoot();
    if (!m_combo || !root) {
        return;
    }
    m_combo->RemoveAll();
    // Each row's shown text is cut when long; the full path is passed as extra text only when the
    // cut changed it.
    auto add = [&](const std::u16string& text, int id) {
        const std::u16string shown = CutPathCategoryText(text);
        m_combo->AddItem(shown, static_cast<UINT_PTR>(id), shown == text ? std::u16string_view() : text,
                         ItemHeight());
    };
    // The root itself has tag 0; then come the categories, each followed by its sub-categories as
    // "parent ▶ sub" paths, two levels only.
    add(root->Name, 0);
    for (const auto& category : root->SubCates) {
        add(category->Name, category->Id);
        for (const auto& sub : category->SubCates) {
            add(category->Name + std::u16string(kCategorySeparator) + sub->Name, sub->Id);
        }
    }
    // The opener's category is preselected; with no match nothing is selected, and OnAdd falls
    // back to category 0 with the default category name.
    for (int i = 0; i < m_combo->GetCount(); ++i) {
        if (static_cast<int>(m_combo->GetListItem(i)->GetTag()) == m_categoryId) {
            m_combo->SelectItem(i, false, false);
            break;
        }
    }
}

void CAddLocalFileWnd::OnSelectFiles() {
    AddFiles(ShowOpenFilesDialog(m_hWnd, std::u16string_view(u"电脑文件 (*.*)\0*.*\0\0", 19),
                                 u"请选择文件（按住Ctrl多选）"));
}

void CAddLocalFileWnd::AddFiles(const std::vector<std::u16string>& paths) {
    if (paths.empty()) {
        return;
    }
    for (const std::u16string& path : paths) {
        // Files of size 0 or less are skipped silently; AppendChosenFile also skips paths already
        // listed.
        if (GetFileSize64(path) <= 0) {
            continue;
        }
        AppendChosenFile(m_files, path);
    }
    ShowFiles();
}

CLocalFileListItemEditUI* CAddLocalFileWnd::GetRow(int index) const {
    return m_list ? dynamic_cast<CLocalFileListItemEditUI*>(m_list->GetItemAt(index)) : nullptr;
}

void CAddLocalFileWnd::ShowFiles() {
    if (!m_list) {
        return;
    }
    m_list->RemoveAll();
    // Each rebuild bumps m_listGeneration, so a removal posted by a row of an earlier build is
    // ignored.
    ++m_listGeneration;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const DocumentInfo& file = m_files[i];
        const int index = static_cast<int>(i);
        auto row = std::make_unique<CLocalFileListItemEditUI>();
        // Rows start titled with the file name; image files use their own path as their icon,
        // other files their icon.
        row->CreateItem(file.AbsolutePath, file.FileName, u"请输入标题（为空时自动设置为文件名，也可以手动指定）",
                        file.Icon == kIconFileImage ? file.AbsolutePath : file.Icon, index);
        // The title callback writes back by captured index, with a bounds check.
        row->Bind(m_hWnd, WM_REMOVE_FILE_ROW, m_listGeneration, [this, index](const std::u16string& title) {
            if (index < static_cast<int>(m_files.size())) {
                m_files[static_cast<size_t>(index)].FileName = title;
            }
        });
        m_list->Add(std::move(row));
    }
}

LRESULT CAddLocalFileWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_REMOVE_FILE_ROW) {
        const size_t index = static_cast<size_t>(wParam);
        // The removal message is consumed even when stale, so it never reaches the base class.
        if (index < m_files.size() && static_cast<int>(lParam) == m_listGeneration) {
            m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(index));
            ShowFiles();
        }
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CAddLocalFileWnd::OnAdd() {
    if (m_files.empty()) {
        Close(1);
        return;
    }
    // No selection means category 0, and the confirmation then names the login's default category.
    int category = 0;
    std::u16string categoryText;
    if (m_combo && m_combo->GetCurSel() >= 0) {
        const CListLabelElementUI* item = m_combo->GetListItem(m_combo->GetCurSel());
        category = static_cast<int>(item->GetTag());
        categoryText = item->GetText();
    } else {
        categoryText = Utf8ToUtf16(GlobalData::GetInstance().loginUser.loginInfo.defaultCategoryName);
    }
    for (DocumentInfo& file : m_files) {
        file.CategoryId = category;
    }
    // Several files need a confirmation with the count and the category; a single file goes
    // straight on.
    if (m_files.size() > 1 &&
        ShowMessageBox(nullptr,
                       u"确实要添加本地文档吗？\n\n添加文档数量：" + AsciiToUtf16(std::to_string(m_files.size())) +
                           u"\n\n添加到分类：" + categoryText,
                       kProductCaption, MB_YESNO | MB_ICONINFORMATION | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    // The files are copied out before closing, so the opener can read them after the modal loop.
    if (m_result) {
        *m_result = m_files;
    }
    Close(1);
}

void CAddLocalFileWnd::OnCancel() {
    // Confirmation is asked only when files are listed; the dialog then closes with code 2.
    if (!m_files.empty() && ShowMessageBox(nullptr, u"确实要取消添加文档吗？", kProductCaption,
                                           MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    Close(2);
}

int OpenAddLocalFileCateWnd(const LocalCateFields& fields, const std::u16string& title) {
    // Only one editor is open at a time. The result is -1 both when one is already open and when
    // creation fails.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CAddLocalFileCateWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CAddLocalFileCateWnd>(fields);
    if (!window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}

int OpenAddLocalFileWnd(int categoryId, const std::function<void(const std::vector<DocumentInfo>&)>& accept) {
    if (const HWND open = FindWindow(WindowClassNameOf(u"CAddLocalFileWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    // The shared vector outlives the window, so the chosen files are still readable after
    // ShowModal returns.
    auto files = std::make_shared<std::vector<DocumentInfo>>();
    auto* window = WindowImplBase::New<CAddLocalFileWnd>(categoryId, files);
    if (!window->Create(nullptr, kTitleAddLocalFile, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    const int code = static_cast<int>(window->ShowModal());
    // The callback runs only for code 1 with files; an add on an empty dialog also closes with 1
    // but hands nothing over.
    if (code == 1 && accept && !files->empty()) {
        accept(*files);
    }
    return code;
}
