/*
 * Edits a document's title and category, either on the cloud service or in the local database,
 * depending on fields.cloud. InitWindow fills the title edit and path label, binds the two buttons
 * and loads the combo from GlobalData's document configuration. OnSave validates the input, writes
 * the change and tells the knowledge-base window through Tell, then closes with 1. Errors appear
 * in system-modal message boxes, and the dialog stays open so the typed text is kept.
 */
#include "media/dialogs/ModFileWnd.h"

#include "data/DatabaseManager.h"
#include "data/DocumentConf.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "service/TypedCalls.h"

#include <nlohmann/json.hpp>

namespace {

// Both limits count UTF-16 code units. The title limit is checked on save; the name limit only
// shortens texts in the combo.
constexpr size_t kTitleLimit = 200;
constexpr size_t kNameLimit = 20;

// The box has no owner and is system-modal, so it shows even if the dialog is covered.
void ShowError(std::u16string_view text) {
    ShowMessageBox(nullptr, text, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
}

} // namespace

void CModFileWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleModFile);
    }
    m_combo = m_pm.FindControl<CComboUI>(u"filegroupcombo");
    m_edit = m_pm.FindControl<CEditUI>(u"filenameedit");
    if (m_fields.cloud) {
        if (auto* status = m_pm.FindControl<CLabelUI>(u"statusInfo")) {
            status->SetText(u"");
        }
    }
    if (m_combo) {
        m_combo->SetTextStyle(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    if (m_edit) {
        m_edit->SetText(m_fields.title);
        m_edit->SetFocus();
    }
    if (auto* path = m_pm.FindControl<CLabelUI>(u"filepathdisplay"); path && !m_fields.path.empty()) {
        path->SetText(m_fields.path);
        path->SetToolTip(m_fields.path);
    }
    BindDialogClick(m_pm, u"saveFilebtn", [this] { OnSave(); });
    BindDialogClick(m_pm, u"cancelFilebtn", [this] { Close(2); });
    // This must run after m_combo is looked up, since LoadCategories returns early on a null
    // combo.
    LoadCategories();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CModFileWnd::LoadCategories() {
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    // With fewer than two roots the combo is left as the skin made it, and OnSave then finds no
    // selection and uses category 0.
    if (!m_combo || documents.Roots.size() < 2) {
        return;
    }
    m_combo->RemoveAll();
    const int height = GlobalData::GetInstance().ScaleToDpi(25);
    // Only sub-category names are cut: a 25-unit name at level 1 shows its first 20 units plus
    // "...", and the full name goes alongside. Each level indents by 16, so level 2 gets padding
    // "32,0,0,0".
    auto add = [&](const DocumentCate& category, int level) {
        const bool cut = level > 0 && category.Name.size() > kNameLimit;
        const std::u16string text = cut ? category.Name.substr(0, kNameLimit) + u"..." : category.Name;
        const int index = m_combo->AddItem(text, static_cast<UINT_PTR>(category.Id),
                                           cut ? std::u16string_view(category.Name) : std::u16string_view(), height);
        if (level > 0) {
            if (CListLabelElementUI* item = m_combo->GetListItem(index)) {
                item->SetAttribute(u"padding", AsciiToUtf16(std::to_string(16 * level)) + u",0,0,0");
            }
        }
    };
    // Only the first root whose Cloud flag matches is listed, down to two levels below it; the
    // break skips any later matching root.
    for (const auto& root : documents.Roots) {
        if (root->Cloud != m_fields.cloud) {
            continue;
        }
        add(*root, 0);
        for (const auto& category : root->SubCates) {
            add(*category, 1);
            for (const auto& sub : category->SubCates) {
                add(*sub, 2);
            }
        }
        break;
    }
    // If the current category is not in the list, the first item (the root) is selected.
    int select = 0;
    for (int i = 0; i < m_combo->GetCount(); ++i) {
        if (static_cast<int>(m_combo->GetListItem(i)->GetTag()) == m_fields.categoryId) {
            select = i;
            break;
        }
    }
    m_combo->SelectItem(select, false, false);
}

void CModFileWnd::Tell(UINT message, WPARAM wParam) {
    // A faqWnd handle that is no longer a window falls back to the global sort window.
    if (m_fields.faqWnd && IsWindow(m_fields.faqWnd)) {
        ::PostMessage(m_fields.faqWnd, message, wParam, 0);
    } else {
        GlobalData::GetInstance().PostToFaqSortWnd(message, wParam);
    }
}

void CModFileWnd::OnSave() {
    const std::u16string title = m_edit ? m_edit->GetText() : std::u16string();
    // A missing edit also ends here, because the title is then empty.
    if (title.empty()) {
        ShowError(u"请输入标题");
        return;
    }
    if (title.size() > kTitleLimit) {
        ShowError(u"标题超长（最大200）");
        return;
    }
    int category = 0;
    // Category 0 is used when nothing is selected.
    if (m_combo && m_combo->GetCurSel() >= 0) {
        category = static_cast<int>(m_combo->GetListItem(m_combo->GetCurSel())->GetTag());
    }
    // If nothing changed, the dialog closes with 2 and nothing is written.
    if (category == m_fields.categoryId && title == m_fields.title) {
        Close(2);
        return;
    }
    CControlUI* body = m_pm.FindControl(u"v_layout");
    if (m_fields.cloud) {
        if (body) {
            body->SetEnabled(false);
        }
        // The cloud request runs synchronously on this thread, and the form stays disabled while
        // it runs.
        const nlohmann::json request{{"id", m_fields.serverId}, {"name", Utf16ToUtf8(title)}, {"categoryId", category}};
        const ApiResult<Dummy> result = HttpPostJsonResult(ServiceUrl(kApiCloudUpdateMove), request.dump());
        // Only code 1 counts as success; the periodic sync message is then sent so the change is
        // picked up.
        if (result.code == 1) {
            Tell(WM_PERIOD_SYNC, 0);
            Close(1);
            return;
        }
        std::u16string text = u"云文档修改失败，请稍候再试";
        if (!result.message.empty()) {
            // The service's message is added under the fixed text, after a blank line.
            text += u"\n\n- " + Utf8ToUtf16(result.message);
        }
        ShowError(text);
        if (body) {
            body->SetEnabled(true);
        }
        return;
    }
    // The agent hears of a write that failed and keeps what was typed.
    if (!DatabaseManager::GetInstance().UpdateLocalFile(title, m_fields.path, category)) {
        // The form was never disabled on the local path, so nothing needs enabling again.
        ShowError(u"文档修改失败，请稍候再试");
        return;
    }
    // The cache is reloaded before the notice is posted.
    GlobalData::GetInstance().ReloadDocumentCache();
    Tell(WM_LOCAL_FILE_CHANGED, 1);
    Close(1);
}

// Returns -1 if the window cannot be created; otherwise 1 after a save, or 2 on cancel or when
// nothing changed.
int OpenModFileWnd(const ModFileFields& fields) {
    auto* window = WindowImplBase::New<CModFileWnd>(fields);
    if (!window->Create(nullptr, kTitleModFile, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
