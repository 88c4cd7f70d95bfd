/*
 * Dialog that adds a cloud-document category or renames one. InitWindow fills the captions and the
 * edit box and binds the three buttons. OnSave runs Validate and posts the name to the add or
 * update endpoint, chosen by whether a category id is set; on success it asks the FAQ window or
 * the sort window to sync. OpenAddCloudFileCateWnd keeps a single dialog open. It returns the
 * modal result: 1 after a save or an unchanged name, 2 on cancel.
 */
#include "media/dialogs/AddCloudFileCateWnd.h"

#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "service/TypedCalls.h"

#include <nlohmann/json.hpp>

namespace {
constexpr size_t kNameLimit = 20;
} // namespace

void CAddCloudFileCateWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    // Both the window caption and the in-body title show the mode.
    const std::u16string caption = m_addMode ? u"添加云文档分类" : u"修改云文档分类";
    for (const char16_t* name : {u"windowcaption", u"title"}) {
        if (auto* label = m_pm.FindControl<CLabelUI>(name)) {
            label->SetText(caption);
        }
    }
    m_edit = m_pm.FindControl<CEditUI>(u"cloud_cate_edit");
    m_saveButton = m_pm.FindControl<CButtonUI>(u"save_cloud_cate_btn");
    if (m_edit) {
        if (!m_currentName.empty()) {
            m_edit->SetText(m_currentName);
        }
        m_edit->SetFocus();
    }
    // "Save and new" is shown only when adding.
    if (CControlUI* saveNew = m_pm.FindControl(u"save_cloud_cate_new_btn")) {
        saveNew->SetVisible(m_addMode);
    }
    BindDialogClick(m_pm, u"save_cloud_cate_btn", [this] { OnSave(false); });
    BindDialogClick(m_pm, u"save_cloud_cate_new_btn", [this] { OnSave(true); });
    BindDialogClick(m_pm, u"cancel_cloud_cate_btn", [this] { Close(2); });
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

std::u16string CAddCloudFileCateWnd::Validate() {
    // Leading and trailing spaces don't count, so a name of only spaces is empty.
    m_newName = TrimW(m_edit ? m_edit->GetText() : std::u16string(), u" ");
    if (m_newName.empty()) {
        return u"请输入分类名";
    }
    // An unchanged name passes before the duplicate check, which would otherwise find the
    // category's own name.
    if (m_newName == m_currentName) {
        return {};
    }
    if (GlobalData::GetInstance().documentConf.IsCloudCategoryNameUsed(m_newName)) {
        return u"该分类名已存在，请重新输入";
    }
    // The limit counts UTF-16 code units, so 20 Chinese characters fit and 21 don't.
    if (m_newName.size() > kNameLimit) {
        return u"分类名超长（最大20）";
    }
    return {};
}

void CAddCloudFileCateWnd::SetBusy(bool busy) {
    if (m_saveButton) {
        m_saveButton->SetText(busy ? u"提交中" : u"保存");
    }
    // Disabling the whole body keeps a second click from starting another request while one runs.
    if (CControlUI* body = m_pm.FindControl(u"v_layout")) {
        body->SetEnabled(!busy);
    }
}

void CAddCloudFileCateWnd::OnSave(bool saveAndNew) {
    if (const std::u16string error = Validate(); !error.empty()) {
        ShowMessageBox(nullptr, error, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    if (m_newName == m_currentName) {
        Close(1);
        return;
    }
    SetBusy(true);
    // The id, not the mode, decides between add and update; after "save and new" the id is reset
    // to 0, so the next save adds.
    const bool adding = m_categoryId == 0;
    const nlohmann::json body = adding ? nlohmann::json{{"name", Utf16ToUtf8(m_newName)}}
                                       : nlohmann::json{{"id", m_categoryId}, {"name", Utf16ToUtf8(m_newName)}};
    const ApiResult<Dummy> result =
        HttpPostJsonResult(ServiceUrl(adding ? kApiCloudCategoryAdd : kApiCloudCategoryUpdate), body.dump());
    if (result.code == 1) {
        // The sync message goes through GlobalData to the sort window when the caller gave no live
        // FAQ window.
        if (m_faqWnd && IsWindow(m_faqWnd)) {
            ::PostMessage(m_faqWnd, WM_PERIOD_SYNC, 0, 0);
        } else {
            GlobalData::GetInstance().PostToFaqSortWnd(WM_PERIOD_SYNC, 0);
        }
        // Clearing m_currentName makes the unchanged-name shortcut in Validate and OnSave apply
        // only to an empty name, so any new name gets the duplicate check.
        if (saveAndNew && m_addMode) {
            SetBusy(false);
            m_categoryId = 0;
            m_currentName.clear();
            if (m_edit) {
                m_edit->SetText(u"");
                m_edit->SetFocus();
            }
        } else {
            Close(1);
        }
        return;
    }
    Logger::GetInstance().Warn(std::string(adding ? "fail to add cloud cate" : "fail to modify cloud cate") +
                               ", error code : " + std::to_string(result.code) + ", message : " + result.message);
    ShowMessageBox(nullptr, FormatOperationError(Utf8ToUtf16(result.message), u"云文档分类添加失败，请稍候再试"),
                   kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
    SetBusy(false);
}

int OpenAddCloudFileCateWnd(bool addMode, int categoryId, const std::u16string& name, HWND faqWnd) {
    // When a dialog is already open, it is brought forward and -1 is returned without creating
    // another.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CAddCloudFileCateWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CAddCloudFileCateWnd>(addMode, categoryId, name, faqWnd);
    if (!window->Create(nullptr, addMode ? u"添加云文档分类" : u"修改云文档分类", UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
