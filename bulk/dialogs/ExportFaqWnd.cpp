/*
 * Exports the knowledge base in one of two forms chosen by kind: kind 1 downloads a server-made
 * sheet over HTTP, and any other kind writes a package from a copy of the cached rows. InitWindow
 * finds the controls, shows only the scope options the agent has rights to and picks one;
 * OnSelectFile sets the target path, and OnExport checks its preconditions and starts one worker
 * thread. The worker reports through posted WM_EXPORT_STATUS messages and finishes with
 * WM_EXPORT_END, where the UI thread joins it and re-enables the body. StopWorker is the single
 * place the thread is stopped and joined, called before each start, at the end, on the final
 * message and in the destructor.
 */
#include "bulk/dialogs/ExportFaqWnd.h"

#include "bulk/dialogs/BulkDialogSupport.h"
#include "editors/EditorSupport.h"
#include "foundation/Endpoints.h"
#include "foundation/FileDialogs.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTransfers.h"
#include "service/HttpTransport.h"

#include <system_error>

namespace {

constexpr ARGB kBlue = 0xFF1883D7;
constexpr ARGB kRed = 0xFFFF0000;

struct ExportStatus {
    std::u16string text;
    bool error = false;
};

// The workers call this rather than SetStatus, so that controls are changed only on the UI thread;
// HandleCustomMessage takes the ExportStatus back with TakeMessageValue.
void PostStatus(HWND window, std::u16string text, bool error) {
    ::PostMessage(window, CExportFaqWnd::WM_EXPORT_STATUS, 0, 0, MakeMessageData(ExportStatus{std::move(text), error}));
}

} // namespace

CExportFaqWnd::CExportFaqWnd(int kind, int initialScope) : m_kind(kind), m_initialScope(initialScope) {}

CExportFaqWnd::~CExportFaqWnd() {
    StopWorker();
}

// The caption also lets OpenExportFaqWnd find an open window of the same kind, so one window of
// each kind can be open at a time.
std::u16string CExportFaqWnd::CaptionOf(int kind) {
    return kind == 1 ? u"导出话术（Excel）" : u"导出话术（专用格式）";
}

void CExportFaqWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(CaptionOf(m_kind));
    }
    const GlobalData& data = GlobalData::GetInstance();
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_pubOption = m_pm.FindControl<COptionUI>(u"pubFaqOption");
    m_priOption = m_pm.FindControl<COptionUI>(u"priFaqOption");
    m_grpOption = m_pm.FindControl<COptionUI>(u"grpFaqOption");
    m_groupLayout = m_pm.FindControl(u"group_layout");
    m_groupCombo = m_pm.FindControl<CComboUI>(u"groupcombo");
    m_pathEdit = m_pm.FindControl<CEditUI>(u"filepathedit");
    m_exportBtn = m_pm.FindControl<CButtonUI>(u"exportbtn");

    // Index i of rights matches index i of options, and scope i+1: 1 public, 2 private, 3 group.
    const bool rights[] = {data.canExportPublic.load(), data.canExportPrivate.load(), data.canExportGroup.load()};
    COptionUI* const options[] = {m_pubOption, m_priOption, m_grpOption};
    for (int i = 0; i < 3; ++i) {
        if (options[i]) {
            options[i]->SetVisible(rights[i]);
        }
    }
    bool selected = false;
    // The requested scope is used only when it lies in 1..3, its option exists and the right is
    // granted.
    if (m_initialScope >= 1 && m_initialScope <= 3 && options[m_initialScope - 1] && rights[m_initialScope - 1]) {
        options[m_initialScope - 1]->Selected(true, false);
        selected = true;
    }
    // Fallback order is private, public, group. For example, initialScope 3 without the group
    // right selects private if that is allowed; with no right at all nothing is selected.
    for (int scope : {2, 1, 3}) {
        if (!selected && options[scope - 1] && rights[scope - 1]) {
            options[scope - 1]->Selected(true, false);
            selected = true;
        }
    }
    // The base size is taken before the department row is shown, so ShowDepartmentRow grows the
    // window from it.
    const SIZE size = m_pm.GetClientSize();
    m_baseWidth = size.cx;
    m_baseHeight = size.cy;
    if (m_groupCombo) {
        // DT_NOPREFIX makes an ampersand in a department name show as itself instead of
        // underlining the next letter.
        m_groupCombo->SetTextStyle(m_groupCombo->GetTextStyle() | DT_NOPREFIX);
    }
    FillGroupCombo();
    if (data.canExportGroup.load()) {
        ShowGroupLayout(m_grpOption && m_grpOption->IsSelected());
    } else if (m_groupLayout) {
        m_groupLayout->SetVisible(false);
    }
    BindScopeOptions(
        m_pubOption, m_priOption, m_grpOption, [] { return GlobalData::GetInstance().canExportGroup.load(); },
        [this](bool group) { ShowGroupLayout(group); });
    BindClick(m_pm, u"selectfilebtn", [this] { OnSelectFile(); });
    BindClick(m_pm, u"exportbtn", [this] { OnExport(); });
    // 2 becomes the ShowModal result that OpenExportFaqWnd returns; the close button uses the same
    // code.
    BindClick(m_pm, u"cancelbtn", [this] { Close(2); });
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CExportFaqWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

void CExportFaqWnd::FillGroupCombo() {
    GlobalData& data = GlobalData::GetInstance();
    // Without the group right the combo stays empty, and OnExport never reads it.
    if (!m_groupCombo || !data.canExportGroup.load()) {
        return;
    }
    FillDepartmentCombo(*m_groupCombo, "export:group");
}

void CExportFaqWnd::ShowGroupLayout(bool show) {
    ShowDepartmentRow(*this, m_groupLayout, m_baseWidth, m_baseHeight, show);
}

int CExportFaqWnd::ChosenScope() const {
    return ChosenScopeOf(m_pubOption, m_grpOption);
}

void CExportFaqWnd::SetStatus(std::u16string_view text, bool error) {
    if (m_status) {
        m_status->SetTextColor(error ? kRed : kBlue);
        m_status->SetText(std::u16string(text));
    }
}

std::u16string CExportFaqWnd::StatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

void CExportFaqWnd::SetExporting(bool exporting) {
    if (m_exportBtn) {
        m_exportBtn->SetText(exporting ? u"导出中" : u"导出");
    }
    EnableBody(!exporting);
}

void CExportFaqWnd::SetTargetPath(std::u16string path) {
    m_targetPath = std::move(path);
    if (m_pathEdit) {
        m_pathEdit->SetText(m_targetPath);
        // The tooltip is set only for paths longer than 30 characters, where the edit may cut them
        // off.
        m_pathEdit->SetToolTip(m_targetPath.size() > 30 ? m_targetPath : std::u16string());
    }
    // Clears any status from an earlier export or error once a new target is chosen.
    SetStatus(u"", false);
}

void CExportFaqWnd::OnSelectFile() {
    const int scope = ChosenScope();
    // Any scope other than 1 or 3 gets the personal name.
    std::u16string name = scope == 1 ? u"公共知识库" : scope == 3 ? u"部门知识库" : u"个人知识库";
    std::u16string path;
    if (m_kind == 1) {
        path = ShowSaveFileDialog(m_hWnd, DialogFilter(u"Excel文件 (*.xls)\0*.xls;\0"), u"导出Excel",
                                  name + u".xls");
    } else {
        path = ShowSaveFileDialog(m_hWnd, DialogFilter(u"专用格式\0*.kalvendo;*.zip;\0"), u"导出专用格式",
                                  name + u".kalvendo");
    }
    // A cancelled dialog returns an empty path and keeps the previous target.
    if (!path.empty()) {
        SetTargetPath(std::move(path));
    }
}

void CExportFaqWnd::OnExport() {
    GlobalData& data = GlobalData::GetInstance();
    if (m_targetPath.empty()) {
        SetStatus(u"请选择导出文件路径", true);
        return;
    }
    if (data.periodicSyncRunning.load()) {
        SetStatus(u"知识库正在定期同步，请稍候再试", true);
        return;
    }
    if (IsExporting()) {
        return;
    }
    // Joins a finished thread left over from an earlier run before m_worker is reassigned;
    // assigning to a joinable std::thread would call std::terminate.
    StopWorker();
    const int scope = ChosenScope();
    // Defaults to the agent's own group; only the group scope with the right takes the combo's
    // chosen tag.
    int groupId = data.GetLoginUser().groupId;
    if (scope == 3 && data.canExportGroup.load()) {
        groupId = SelectedTag(m_groupCombo);
    }
    SetExporting(true);
    if (m_kind == 1) {
        // For example, scope 3 with group 12 gives the export URL followed by
        // "?type=3&ownerId=12".
        std::string url = Utf16ToUtf8(ServiceUrl(u"/client/answer/export")) + "?type=" + std::to_string(scope);
        if (scope == 3 && data.canExportGroup.load()) {
            url += "&ownerId=" + std::to_string(groupId);
        }
        StartExcelExport(std::move(url));
        return;
    }
    // The cache is rebuilt in place by syncs and edits: the worker gets its own copy.
    StartPackageExport(CopyPackageRows(data.faqConf, scope, groupId));
}

void CExportFaqWnd::StartPackageExport(std::vector<PackageRow> rows) {
    m_stop = false;
    m_finished = false;
    Logger::GetInstance().Info("new thread (export faq zip)");
    SetStatus(u"导出话术", false);
    const HWND window = m_hWnd;
    // The rows are moved in and the target is copied, so a later SetTargetPath does not touch a
    // running export; this is captured for m_stop, which is why every exit joins the thread first.
    m_worker = std::thread([this, window, rows = std::move(rows), target = m_targetPath] {
        ExportOptions options;
        options.stop = &m_stop;
        options.progress = [window](const ExportProgress& progress) {
            std::u16string text = u"导出话术" + NumberText(progress.rows);
            // The row-only stage, before any image is done, is also logged; later stages add the
            // counts, such as 120 rows and images 3/10.
            if (progress.imagesDone == 0) {
                Logger::GetInstance().InfoW(text);
            } else {
                text += u"，图片" + NumberText(progress.imagesAdded) + u"/" + NumberText(progress.imagesFound);
            }
            PostStatus(window, std::move(text), false);
        };
        const PackageFolders folders = PackageFolders::FromSystem();
        const ExportReport report = WritePackage(rows, target, folders, options);
        switch (report.outcome) {
        case ExportOutcome::Done:
            PostStatus(window,
                       u"导出话术" + NumberText(report.rows) + u"，图片" + NumberText(report.imagesAdded) + u"/" +
                           NumberText(report.imagesFound) + u"，成功",
                       false);
            break;
        case ExportOutcome::NothingToExport:
            PostStatus(window, u"该知识库没有话术，本次无需导出", false);
            break;
        case ExportOutcome::Failed:
            PostStatus(window, u"导出失败，请稍候再试", true);
            break;
        // A stopped export posts no status but still falls through to WM_EXPORT_END.
        case ExportOutcome::Stopped:
            break;
        }
        ::PostMessage(window, WM_EXPORT_END, 0, 0);
    });
}

void CExportFaqWnd::StartExcelExport(std::string url) {
    m_stop = false;
    m_finished = false;
    // A fresh stop_source is needed because StopWorker has already requested a stop on the old
    // one, and reusing it would stop the new download at once.
    m_transferStop = std::stop_source();
    SetStatus(u"导出话术", false);
    const HWND window = m_hWnd;
    // The sheet may take minutes to make: the download runs off the UI thread, and a close stops
    // it at once rather than waiting for it on the UI thread.
    m_worker = std::thread([window, url = std::move(url), target = m_targetPath, stop = m_transferStop.get_token()] {
        // The download goes to a uniquely named file in the temp folder, and the folder is created
        // first.
        const std::u16string work =
            GlobalData::GetInstance().systemConf.GetTempPath() + MakeCacheFileName(u"export.xls");
        CreateDirectories(GlobalData::GetInstance().systemConf.GetTempPath());
        int status = 0;
        bool ok = false;
        {
            TransferStopScope scope(stop);
            ok = HttpDownloadFile(url, work, 600, &status);
        }
        // After a stop only the work file is removed; nothing is posted, since the window may
        // already be going.
        if (stop.stop_requested()) {
            std::error_code ec;
            std::filesystem::remove(ToFsPath(work), ec);
            return;
        }
        if (ok) {
            // Written beside the target and renamed, so a failed copy keeps an existing file.
            std::error_code ec;
            std::filesystem::path temp = ToFsPath(target);
            temp += ".part";
            // Overwrites any .part file left from an earlier failed run.
            ok = std::filesystem::copy_file(ToFsPath(work), temp, std::filesystem::copy_options::overwrite_existing, ec);
            if (ok) {
                std::filesystem::rename(temp, ToFsPath(target), ec);
                ok = !ec;
            }
            if (!ok) {
                std::filesystem::remove(temp, ec);
            }
        }
        // The work file is removed on every path that gets this far, whether the copy succeeded or
        // not.
        std::error_code ec;
        std::filesystem::remove(ToFsPath(work), ec);
        if (ok) {
            PostStatus(window, u"导出成功", false);
        } else {
            // HTTP status 405 gets the permission message; any other failure gets the general one.
            PostStatus(window, status == 405 ? u"您没有导出知识库的权限" : u"导出失败", true);
        }
        ::PostMessage(window, WM_EXPORT_END, 0, 0);
    });
}

// The flags are set before joining so that either worker sees the stop; m_finished is set only
// once no thread is running.
void CExportFaqWnd::StopWorker() {
    m_stop = true;
    m_transferStop.request_stop();
    if (m_worker.joinable()) {
        m_worker.join();
        Logger::GetInstance().Info("close thread (export faq zip)");
    }
    m_finished = true;
}

LRESULT CExportFaqWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (uMsg) {
    case WM_EXPORT_STATUS:
        bHandled = TRUE;
        if (const auto status = TakeMessageValue<ExportStatus>()) {
            SetStatus(status->text, status->error);
        }
        return 0;
    // The worker posts this as its last act, so the join in StopWorker waits only for the thread
    // to return.
    case WM_EXPORT_END:
        bHandled = TRUE;
        StopWorker();
        SetExporting(false);
        return 0;
    default:
        break;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CExportFaqWnd::OnFinalMessage(HWND hWnd) {
    // The worker posts to this window to its end; it is stopped and joined before the object goes.
    StopWorker();
    CustomWindowImplBase::OnFinalMessage(hWnd);
}

// Returns -1 when a window of the same kind is brought to the front or creation fails; otherwise
// it returns the ShowModal result.
int OpenExportFaqWnd(HWND owner, int kind, int initialScope) {
    const std::u16string caption = CExportFaqWnd::CaptionOf(kind);
    if (HWND existing = ::FindWindow(WindowClassNameOf(u"CExportFaqWnd"), caption)) {
        ::SetForegroundWindow(existing);
        return -1;
    }
    auto* window = WindowImplBase::New<CExportFaqWnd>(kind, initialScope);
    if (!window->Create(owner, caption, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
