/*
 * Runs one knowledge-base import in one of three modes: 1 uploads an Excel file in a single
 * request, 3 asks the service to import a template by id, and 2 unpacks a package on a worker
 * thread and then sends its rows in batches. OnUpload validates the input, asks for confirmation,
 * sets busy and starts the mode's path. Each later step begins from a message that
 * HandleCustomMessage routes onward: unpack done goes to OnUnpacked, then the image check, then
 * UploadNextImage for each missing picture, then UploadNextBatch after each upload result, and
 * finally FinishImport. Every failure ends in Fail. The busy flag mirrors
 * GlobalData::importRunning, and the destructor joins the worker.
 */
#include "bulk/dialogs/UploadFileWnd.h"

#include "bulk/dialogs/BulkDialogSupport.h"
#include "editors/EditorSupport.h"
#include "foundation/Endpoints.h"
#include "foundation/FileDialogs.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/ObjectStorage.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {

// Grey marks progress, red marks errors, and black marks the final result.
constexpr ARGB kGrey = 0xFF999999;
constexpr ARGB kRed = 0xFFFF0000;
constexpr ARGB kBlack = 0xFF000000;
// The mark of the chosen colour tile.
constexpr std::u16string_view kMark = u"file='image/check_selected.png' dest='4,4,20,20'";

// Scope 1 is the public base and 3 the department base; any other value is personal, matching
// InitWindow's fallback to the private option.
std::u16string ScopeName(int scope) {
    return scope == 1 ? u"公共知识库" : scope == 3 ? u"部门知识库" : u"个人知识库";
}

// The colour of the last import of this session, marked again at the next.
std::u16string& LastImportColor() {
    // A function-local static, so it outlives each window for the process. It stays empty until
    // the first finished import, so the first window presets the FFFFFF tile.
    static std::u16string color;
    return color;
}

} // namespace

CUploadFileWnd::CUploadFileWnd(UploadFileFields fields, QueueTask queueTask)
    : m_fields(std::move(fields)), m_queueTask(std::move(queueTask)) {
    if (!m_queueTask) {
        m_queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    }
}

// Joins the worker before the reader and the work files go away. importRunning is cleared only
// when busy, so closing in the middle of an import releases the global flag.
CUploadFileWnd::~CUploadFileWnd() {
    JoinWorker();
    m_reader.reset();
    if (m_busy) {
        GlobalData::GetInstance().importRunning = false;
    }
    if (!m_folders.workFolder.empty()) {
        CleanImportWorkFiles(m_folders);
    }
}

// The title also serves as the window caption, which OpenUploadFileWnd uses to find an open window
// of the same mode.
std::u16string CUploadFileWnd::GetImportTitle(int mode) {
    switch (mode) {
    case 1:
        return u"导入话术（Excel）";
    case 2:
        return u"导入话术（专用格式）";
    case 3:
        return u"导入话术（模板）";
    default:
        return u"导入话术";
    }
}

void CUploadFileWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(GetImportTitle(m_fields.mode));
    }
    const GlobalData& data = GlobalData::GetInstance();
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_pubOption = m_pm.FindControl<COptionUI>(u"pubFaqOption");
    m_priOption = m_pm.FindControl<COptionUI>(u"priFaqOption");
    m_grpOption = m_pm.FindControl<COptionUI>(u"grpFaqOption");
    m_groupLayout = m_pm.FindControl(u"group_layout");
    m_groupCombo = m_pm.FindControl<CComboUI>(u"groupcombo");
    m_pathEdit = m_pm.FindControl<CEditUI>(u"filepathedit");
    m_uploadBtn = m_pm.FindControl<CButtonUI>(u"uploadbtn");
    if (m_pubOption) {
        m_pubOption->SetVisible(data.canEditPublic.load());
    }
    if (m_grpOption) {
        m_grpOption->SetVisible(data.canEditGroup.load());
    }
    // The scope follows the opener when that option is visible; otherwise it falls back to
    // private. For example, scope 3 without group rights selects the private option.
    COptionUI* initial = m_fields.scope == 1 ? m_pubOption : m_fields.scope == 3 ? m_grpOption : nullptr;
    if (!initial || !initial->IsVisible()) {
        initial = m_priOption;
    }
    if (initial) {
        initial->Selected(true, false);
    }
    if (CControlUI* sample = m_pm.FindControl(u"download_template_layout")) {
        sample->SetVisible(m_fields.mode == 1);
    }
    if (m_fields.mode == 1) {
        BindClick(m_pm, u"downloadbtn", [] {
            // The tick suffix keeps each request URL distinct, for example "...?random=123456".
            ShellOpenTarget(Utf16ToUtf8(ServiceUrl(u"/images/kalvendo-template.xls")) + "?random=" +
                            std::to_string(GetTickCount64()));
        });
    }
    // Tiles are color1 to color9 and missing ones are skipped. A tile's user data is its colour
    // value and its tooltip is the name shown in the confirmation.
    for (int i = 1; i <= 9; ++i) {
        if (CControlUI* tile = m_pm.FindControl(u"color" + NumberText(i))) {
            m_tiles.push_back(tile);
            BindClick(m_pm, tile->GetName(), [this, tile] { SelectColor(tile); });
        }
    }
    // Preset order: the first tile matching the last import's colour, else the first FFFFFF tile.
    // If neither exists, SelectColor(nullptr) clears every mark and m_color keeps its prior value.
    CControlUI* preset = nullptr;
    for (CControlUI* tile : m_tiles) {
        if (!preset && tile->GetUserData() == LastImportColor()) {
            preset = tile;
        }
    }
    for (CControlUI* tile : m_tiles) {
        if (!preset && tile->GetUserData() == u"FFFFFF") {
            preset = tile;
        }
    }
    SelectColor(preset);
    // Template mode hides the file row and shows the template's name in its place.
    if (m_fields.mode == 3) {
        if (CControlUI* file = m_pm.FindControl(u"file_layout")) {
            file->SetVisible(false);
        }
        if (CControlUI* row = m_pm.FindControl(u"template_layout")) {
            row->SetVisible(true);
        }
        if (auto* label = m_pm.FindControl<CLabelUI>(u"template_label")) {
            label->SetText(m_fields.templateName);
        }
    }
    if (m_groupCombo) {
        m_groupCombo->SetTextStyle(m_groupCombo->GetTextStyle() | DT_NOPREFIX);
    }
    FillGroupCombo();
    // The base size is what ShowDepartmentRow grows from. Modes other than Excel shrink by 30,
    // DPI-scaled when adaptDpi is set.
    const SIZE size = m_pm.GetClientSize();
    m_baseWidth = size.cx;
    m_baseHeight = size.cy;
    if (m_fields.mode != 1) {
        m_baseHeight -= data.adaptDpi ? data.ScaleToDpi(30) : 30;
        ResizeClient(m_baseWidth, m_baseHeight);
    }
    if (data.canEditGroup.load()) {
        ShowGroupLayout(m_grpOption && m_grpOption->IsSelected());
    } else if (m_groupLayout) {
        m_groupLayout->SetVisible(false);
    }
    BindScopeOptions(
        m_pubOption, m_priOption, m_grpOption, [] { return GlobalData::GetInstance().canEditGroup.load(); },
        [this](bool group) { ShowGroupLayout(group); });
    BindClick(m_pm, u"selectfilebtn", [this] { OnSelectFile(); });
    BindClick(m_pm, u"uploadbtn", [this] { OnUpload(); });
    BindClick(m_pm, u"cancelbtn", [this] { Close(2); });
    // The result button stays hidden until FinishImport has a report to link.
    if (CControlUI* result = m_pm.FindControl(u"resultbtn")) {
        result->SetVisible(false);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CUploadFileWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

// Exactly the chosen tile carries the mark. A null choice clears every mark and leaves m_color
// unchanged.
void CUploadFileWnd::SelectColor(CControlUI* chosen) {
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->SetBkImage(m_tiles[i] == chosen ? std::u16string(kMark) : u"");
    }
    if (chosen) {
        m_color = chosen->GetUserData();
    }
}

void CUploadFileWnd::FillGroupCombo() {
    GlobalData& data = GlobalData::GetInstance();
    if (!m_groupCombo || !data.canEditGroup.load()) {
        return;
    }
    FillDepartmentCombo(*m_groupCombo, "edit:group");
}

void CUploadFileWnd::ShowGroupLayout(bool show) {
    ShowDepartmentRow(*this, m_groupLayout, m_baseWidth, m_baseHeight, show);
}

int CUploadFileWnd::ChosenScope() const {
    return ChosenScopeOf(m_pubOption, m_grpOption);
}

void CUploadFileWnd::SetStatus(std::u16string_view text, ARGB color) {
    if (m_status) {
        m_status->SetTextColor(color);
        m_status->SetText(std::u16string(text));
    }
}

std::u16string CUploadFileWnd::StatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

// EnableBody locks the body while busy. The global importRunning flag follows m_busy at every
// change.
void CUploadFileWnd::SetBusy(bool busy) {
    m_busy = busy;
    if (m_uploadBtn) {
        m_uploadBtn->SetText(busy ? u"上传中" : u"上传");
    }
    EnableBody(!busy);
    GlobalData::GetInstance().importRunning = busy;
}

// Work files and the reader go first, then the red text is shown and busy is cleared. Fail(u"")
// leaves an empty status after an error already shown in a message box.
void CUploadFileWnd::Fail(std::u16string_view text) {
    if (!m_folders.workFolder.empty()) {
        CleanImportWorkFiles(m_folders);
    }
    m_reader.reset();
    SetStatus(text, kRed);
    SetBusy(false);
}

// The tooltip is set only for paths longer than 30 units. The result button is hidden because it
// belongs to an earlier import.
void CUploadFileWnd::SetFilePath(std::u16string path) {
    m_filePath = std::move(path);
    if (m_pathEdit) {
        m_pathEdit->SetText(m_filePath);
        m_pathEdit->SetToolTip(m_filePath.size() > 30 ? m_filePath : std::u16string());
    }
    if (CControlUI* result = m_pm.FindControl(u"resultbtn")) {
        result->SetVisible(false);
    }
}

void CUploadFileWnd::OnSelectFile() {
    const std::u16string path =
        m_fields.mode == 1 ? ShowOpenFileDialog(m_hWnd, DialogFilter(u"Excel文件 (*.xls;*.xlsx)\0*.xls;*.xlsx;\0"), u"导入话术")
                           : ShowOpenFileDialog(m_hWnd, DialogFilter(u"专用格式\0*.kalvendo;*.zip;\0"), u"导入话术");
    if (path.empty()) {
        return;
    }
    SetStatus(u"", kGrey);
    // Only Excel files are size-checked. A negative size from GetFileSize64 is reported as 0.
    const int64_t size = m_fields.mode == 1 ? GetFileSize64(path) : 0;
    if (m_fields.mode == 1 && IsFileSizeOutOfRange(size)) {
        ShowMessageBox(m_hWnd,
                       FormatFileTooLarge(u"文件添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 50 MB 之间",
                                          size < 0 ? 0 : size),
                       kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    SetFilePath(path);
}

void CUploadFileWnd::OnUpload() {
    // Clicks while busy are ignored, so only one import runs per window.
    if (m_busy) {
        return;
    }
    if (m_fields.mode != 3) {
        // The edit's text wins over the chosen path, so a typed path is used as it stands.
        m_filePath = m_pathEdit ? m_pathEdit->GetText() : m_filePath;
        if (m_filePath.empty()) {
            SetStatus(u"请选择导入文件", kRed);
            return;
        }
        if (!FileNotEmpty(m_filePath)) {
            SetStatus(u"导入文件不存在", kRed);
            return;
        }
        // The extension runs from the last dot: "a.b.XLSX" lowers to ".xlsx" and passes, while
        // "C:\v1.2\file" yields ".2\file" and is rejected.
        const size_t dot = m_filePath.rfind(u'.');
        if (dot == std::u16string::npos) {
            SetStatus(u"未知文件类型，请选择有效的导入文件", kRed);
            return;
        }
        const std::u16string ext = ToLowerW(m_filePath.substr(dot));
        const bool known = m_fields.mode == 1 ? (ext == u".xls" || ext == u".xlsx") : (ext == u".kalvendo" || ext == u".zip");
        if (!known) {
            SetStatus(u"不支持的文件类型，请选择有效的导入文件", kRed);
            return;
        }
    }
    m_scope = ChosenScope();
    m_groupId = SelectedTag(m_groupCombo);
    std::u16string colorName;
    // The colour name is the tooltip of the matching tile; with several matches the last one wins,
    // and with none it is empty.
    for (CControlUI* tile : m_tiles) {
        if (tile->GetUserData() == m_color) {
            colorName = tile->GetToolTip();
        }
    }
    std::u16string question = u"确实要导入话术吗？";
    question += m_fields.mode == 3 ? u"\n\n导入模板：" + m_fields.templateName : u"\n\n导入文件：" + m_filePath;
    question += u"\n\n导入到：" + ScopeName(m_scope) + u"\n\n指定背景色：" + colorName;
    // Any answer other than Yes cancels before anything has changed.
    if (ShowMessageBox(m_hWnd, question, kProductCaption, MB_ICONQUESTION | MB_YESNO | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    SetStatus(u"", kGrey);
    SetBusy(true);
    // The counters are reset before any reply adds to them, since mode 2 sums over many replies.
    m_success = m_errors = m_duplicates = 0;
    std::map<std::string, std::string> fields = PrefixFields();
    fields["questionColor"] = Utf16ToUtf8(m_color);
    switch (m_fields.mode) {
    case 1:
        SetStatus(u"正在上传文件，请稍候......", kGrey);
        fields["uploadFiles"] = Utf16ToUtf8(m_filePath);
        Queue(MakeEditTask(17, 1, kApiAnswerUpload, std::move(fields), m_hWnd));
        break;
    case 3:
        SetStatus(u"正在导入模板，请稍候......", kGrey);
        fields["id"] = std::to_string(m_fields.templateId);
        Queue(MakeEditTask(89, 1, kApiAnswerUploadTemplate, std::move(fields), m_hWnd));
        break;
    default:
        SetStatus(u"正在解析文件，请稍候......", kGrey);
        StartPackageImport();
        break;
    }
}

// type carries the scope. ownerId is added only for department scope when group rights exist,
// using the combo's selected tag.
std::map<std::string, std::string> CUploadFileWnd::PrefixFields() const {
    std::map<std::string, std::string> fields{{"type", std::to_string(m_scope)}};
    if (m_scope == 3 && GlobalData::GetInstance().canEditGroup.load()) {
        fields["ownerId"] = std::to_string(m_groupId);
    }
    return fields;
}

void CUploadFileWnd::Queue(std::unique_ptr<HttpTask> task) {
    m_queueTask(std::move(task));
}

void CUploadFileWnd::StartPackageImport() {
    // Assigning to a joinable std::thread calls std::terminate, so any earlier worker is joined
    // first.
    JoinWorker();
    m_folders = PackageFolders::FromSystem();
    m_reader.reset();
    m_images.clear();
    m_missing.clear();
    m_currentImage.clear();
    SetStatus(u"正在打开专用格式，请稍候......", kGrey);
    const HWND window = m_hWnd;
    // The worker holds copies of the path and folders and only the window handle, never this. It
    // touches no member, and its result, including an exception's text, returns as a posted
    // message, with wParam 1 when the reason is empty.
    m_worker = std::thread([window, path = m_filePath, folders = m_folders] {
        std::u16string reason;
        try {
            reason = UnpackPackage(path, folders);
        } catch (const std::exception& e) {
            reason = Utf8ToUtf16(e.what());
        }
        ::PostMessage(window, WM_IMPORT_UNPACK_DONE, reason.empty() ? 1 : 0, 0, MakeMessageData(reason));
    });
}

void CUploadFileWnd::JoinWorker() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CUploadFileWnd::OnUnpacked(bool ok, std::u16string reason) {
    // The worker has already posted its result, so this join only waits for the thread to end.
    JoinWorker();
    if (!ok) {
        // A failure with no reason shows the default unpack-failed text.
        Fail(reason.empty() ? std::u16string(kPackageUnpackFailed) : reason);
        return;
    }
    SetStatus(u"正在解析专用格式，请稍候......", kGrey);
    m_reader = std::make_unique<PackageReader>(m_folders);
    if (const std::u16string error = m_reader->Open(); !error.empty()) {
        Fail(error);
        return;
    }
    // A line too long to read is a row that failed.
    m_errors += m_reader->LongLines();
    // The images map references to entries with a file name. With none, the rows go out at once;
    // otherwise the service is asked which references it lacks.
    m_images = std::move(m_reader->Images());
    if (m_images.empty()) {
        UploadNextBatch();
        return;
    }
    Queue(MakeEditTask(20, 1, kApiAnswerImageCheck, {{"image", Utf16ToUtf8(JoinImageReferences(m_images))}}, m_hWnd));
}

// Picks the first reference still without a stored name and counts those left. With 3 missing and
// 2 left, the progress reads step 2 of 3. The step runner is built once and reused with the same
// queue.
void CUploadFileWnd::UploadNextImage() {
    int left = 0;
    m_currentImage.clear();
    for (const auto& [ref, stored] : m_missing) {
        if (stored.empty()) {
            ++left;
            if (m_currentImage.empty()) {
                m_currentImage = ref;
            }
        }
    }
    const int total = static_cast<int>(m_missing.size());
    SetStatus(ImageUploadSteps::ProgressText(total - left + 1, total), kGrey);
    if (!m_steps) {
        ImageUploadSteps::Options options;
        options.window = m_hWnd;
        options.queueTask = m_queueTask;
        options.preCheck = false;
        m_steps = std::make_unique<ImageUploadSteps>(std::move(options));
    }
    // The content check names the package's reference, which the rows carry, so the service links
    // them to the stored picture.
    m_steps->Start(m_images.at(m_currentImage).fileName, {{"objectName", Utf16ToUtf8(m_currentImage)}});
}

void CUploadFileWnd::UploadNextBatch() {
    std::string batch;
    // Running out of batches ends the import: a reader error fails it, otherwise FinishImport runs
    // without a reply, so no report link appears.
    if (!m_reader || !m_reader->NextBatch(batch)) {
        if (m_reader && !m_reader->Error().empty()) {
            Fail(m_reader->Error());
            return;
        }
        FinishImport(nullptr);
        return;
    }
    SetStatus(u"正在上传话术，请稍候......", kGrey);
    // Each batch carries the same scope and colour fields as the first request.
    std::map<std::string, std::string> fields = PrefixFields();
    fields["questionColor"] = Utf16ToUtf8(m_color);
    fields["json"] = std::move(batch);
    Queue(MakeEditTask(21, 1, kApiAnswerUploadJson, std::move(fields), m_hWnd));
}

// The reply is taken before ok is checked, so its message can explain a failure.
void CUploadFileWnd::OnUploadResult(bool ok) {
    const std::unique_ptr<ImportReply> reply = TakeMessageData<ImportReply>();
    if (!ok) {
        Fail(FormatOperationError(reply ? reply->message : std::u16string(), u"导入失败，请稍候再试"));
        return;
    }
    if (reply) {
        // Every batch answers its own counts; the agent is told the sum.
        m_success += reply->successNum;
        m_errors += reply->errorNum;
        m_duplicates += reply->duplicateNum;
    }
    // Package mode loops through UploadNextBatch until the reader is empty; the other modes finish
    // on their single reply.
    if (m_fields.mode == 2) {
        UploadNextBatch();
        return;
    }
    FinishImport(reply.get());
}

void CUploadFileWnd::FinishImport(const ImportReply* reply) {
    // The reader and work files are released before the report is shown.
    m_reader.reset();
    if (!m_folders.workFolder.empty()) {
        CleanImportWorkFiles(m_folders);
    }
    const std::u16string report = reply ? reply->importResult : std::u16string();
    // The status reads, for example, "导入结果，12 成功，1 失败，0 重复", with a trailing comma when a report
    // link follows; package mode never shows the link.
    const bool showReport = m_fields.mode != 2 && !report.empty();
    SetStatus(u"导入结果，" + NumberText(m_success) + u" 成功，" + NumberText(m_errors) + u" 失败，" + NumberText(m_duplicates) +
                  u" 重复" + (showReport ? u"，" : u""),
              kBlack);
    if (CControlUI* result = m_pm.FindControl(u"resultbtn")) {
        result->SetVisible(showReport);
        if (showReport) {
            BindClick(m_pm, u"resultbtn",
                      [report] {
                ShellOpenTarget(Utf16ToUtf8(ServiceUrl(u"/client/answer/upload/result") + u"?file=" + UrlEncodeW(report)));
            });
        }
    }
    // Remembered only on a finished import, so a failed one does not change the next preset.
    LastImportColor() = m_color;
    SetBusy(false);
    // In template mode the owner (the template window) gets result 1 and this window closes
    // itself. Other modes ask the owner to sync.
    if (m_fields.mode == 3) {
        if (m_fields.owner) {
            ::PostMessage(m_fields.owner, WM_FAQ_UPLOAD_RESULT, 1, 0);
        }
        ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
    } else if (m_fields.owner) {
        ::PostMessage(m_fields.owner, WM_PERIOD_SYNC, 0, 0);
    }
}

LRESULT CUploadFileWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        // While an image upload is running, its step runner sees each message first and may
        // consume it.
        if (m_steps && m_steps->HandleMessage(uMsg, wParam)) {
            bHandled = TRUE;
            return 0;
        }
        switch (uMsg) {
        case WM_IMPORT_UNPACK_DONE: {
            bHandled = TRUE;
            std::u16string reason = TakeMessageValue<std::u16string>().value_or(std::u16string());
            OnUnpacked(wParam == 1, std::move(reason));
            return 0;
        }
        case WM_IMPORT_IMAGE_CHECK_OK: {
            bHandled = TRUE;
            const std::unique_ptr<TextReply> reply = TakeMessageData<TextReply>();
            std::vector<std::string> pieces;
            // The reply lists the references the service lacks, separated by commas. Each known
            // one gets an empty entry meaning not uploaded yet.
            SplitString(reply ? Utf16ToUtf8(reply->text) : std::string(), ",", pieces);
            m_missing.clear();
            for (const std::string& piece : pieces) {
                // Only references this package brought can be uploaded; another name is not ours.
                const std::u16string ref = Utf8ToUtf16(piece);
                if (m_images.count(ref)) {
                    m_missing[ref];
                }
            }
            if (m_missing.empty()) {
                UploadNextBatch();
                return 0;
            }
            // A non-empty policy text is an error: it is shown in a box and the import fails with
            // an empty status.
            if (const std::u16string error = GetUploadPolicy(4); !error.empty()) {
                ShowMessageBox(m_hWnd, error, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
                Fail(u"");
                return 0;
            }
            UploadNextImage();
            return 0;
        }
        case WM_IMPORT_IMAGE_CHECK_NG: {
            bHandled = TRUE;
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            Fail(FormatOperationError(reply ? reply->message : std::u16string(), u"图片处理失败，请稍候再试"));
            return 0;
        }
        case WM_FAQ_UPLOAD_IMG_OK: {
            bHandled = TRUE;
            const std::u16string stored = ImageUploadSteps::TakeResult();
            Logger::GetInstance().Info("import image stored as " + Utf16ToUtf8(stored));
            // An empty stored name becomes "-", so that image counts as done and the next search
            // does not pick it again.
            m_missing[m_currentImage] = stored.empty() ? u"-" : stored;
            for (const auto& [ref, path] : m_missing) {
                if (path.empty()) {
                    UploadNextImage();
                    return 0;
                }
            }
            UploadNextBatch();
            return 0;
        }
        case WM_FAQ_UPLOAD_IMG_NG:
            bHandled = TRUE;
            Fail(FormatOperationError(ImageUploadSteps::TakeResult(), u"话术图片处理失败，请稍候再试"));
            return 0;
        case WM_FAQ_UPLOAD_RESULT:
            bHandled = TRUE;
            OnUploadResult(wParam == 1);
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CUploadFileWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Joins the worker before the base class finishes the window.
void CUploadFileWnd::OnFinalMessage(HWND hWnd) {
    JoinWorker();
    CustomWindowImplBase::OnFinalMessage(hWnd);
}

// In template mode any upload window blocks a new one; in other modes only one with the same
// caption does. Returns -1 when a window was raised or creation failed, else ShowModal's code.
int OpenUploadFileWnd(const UploadFileFields& fields) {
    const std::u16string caption = CUploadFileWnd::GetImportTitle(fields.mode);
    const std::u16string className = WindowClassNameOf(u"CUploadFileWnd");
    if (HWND existing = fields.mode == 3 ? ::FindWindow(className) : ::FindWindow(className, caption)) {
        ::SetForegroundWindow(existing);
        return -1;
    }
    auto* window = WindowImplBase::New<CUploadFileWnd>(fields);
    if (!window->Create(nullptr, caption, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
