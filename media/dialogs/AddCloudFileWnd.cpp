/*
 * Lets the agent pick files from the computer, titles them, uploads each to object storage and
 * registers it as a cloud document of one category. OnSelectFiles and AddFiles fill m_files, and
 * ShowFiles turns them into rows whose positions match the file indexes. OnAdd checks titles, the
 * upload policy and object names, then builds one CloudUploadJob per row and queues the batch on a
 * CloudUploadPool. Worker threads in Run upload, post the add request and post
 * WM_CLOUD_FILE_UPLOADED, while each transfer's progress callback posts WM_TRANSFER_PROGRESS. The
 * UI thread handles both in HandleCustomMessage, and OnDestroy stops the pool and asks for a sync
 * when anything was added.
 */
#include "media/dialogs/AddCloudFileWnd.h"

#include "data/CloudDocument.h"
#include "foundation/Constants.h"
#include "foundation/Endpoints.h"
#include "foundation/FileDialogs.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/ProgressUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/BackgroundTransfers.h"
#include "service/HttpTransport.h"
#include "service/ObjectStorage.h"
#include "service/TypedCalls.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

// Worker count for the pool OnAdd creates on the first batch; a later batch reuses that pool.
constexpr int kWorkers = 5;
// Bar colour for a failed row, and for a row left under 100 on cancel.
constexpr ARGB kRed = 0xFFFA5151;
// Bar colour once a row's progress reaches 100.
constexpr ARGB kGreen = 0xFF53C854;
// Combo items keep at most this many characters: a 50-character name shows its first 44 plus
// "...", and the full name is passed as the item's third argument.
constexpr size_t kComboNameLength = 44;

// Open-dialog filter of null-separated description/pattern pairs ending in a double null; the
// first pair takes every type, the rest one kind each.
constexpr std::u16string_view kFilter =
    u"视频、音频、文稿、图片、压缩包\0"
    u"*.mp4;*.webm;*.avi;*.mkv;*.wmv;*.flv;*.mov;*.mpg;*.mpeg;*.3gp;*.vob;*.mp3;*.wav;*.wma;*.ogg;*.flac;*.amr;"
    u"*.pdf;*.xls;*.xlsx;*.doc;*.docx;*.ppt;*.pptx;*.txt;*.rtf;*.png;*.jpg;*.jpeg;*.jfif;*.bmp;*.gif;*.zip;*.rar;"
    u"*.7z;\0"
    u"视频(mp4,webm,avi,mkvwmv,flv,mov,mpg,mpeg,3gp,vob)\0*.mp4;*.webm;*.avi;*.mkv;*.wmv;*.flv;*.mov;*.mpg;*.mpeg;"
    u"*.3gp;*.vob;\0"
    u"音频(mp3,wav,wma,ogg,flac,amr)\0*.mp3;*.wav;*.wma;*.ogg;*.flac;*.amr;\0"
    u"文稿(pdf,xls,xlsx,doc,docx,ppt,pptx,txt,rtf)\0*.pdf;*.xls;*.xlsx;*.doc;*.docx;*.ppt;*.pptx;*.txt;*.rtf;\0"
    u"图片(png,jpg,jpeg,jfif,bmp,gif)\0*.png;*.jpg;*.jpeg;*.jfif;*.bmp;*.gif;\0"
    u"压缩包(zip,rar,7z)\0*.zip;*.rar;*.7z;\0\0";

// Every box from this file has no owner and is system-modal; the caller gets the pressed button's
// id.
int ShowBox(std::u16string_view text, UINT icon) {
    return ShowMessageBox(nullptr, text, kProductCaption, icon | MB_SYSTEMMODAL);
}

} // namespace

// --- Row ---

void CLocalFileListItemProgressUI::CreateItem(const std::u16string& path, const std::u16string& title,
                                              const std::u16string& hint, const std::u16string& icon, int index) {
    // The base row supplies the path label, title edit and remove button used below; the bar
    // starts hidden at 0 and OnAdd swaps it in for the path label.
    CLocalFileListItemEditUI::CreateItem(path, title, hint, icon, index);
    auto bar = std::make_unique<CProgressUI>();
    bar->ApplyAttributeList(u"height=\"16\" padding=\"0,4,0,4\" bkcolor=\"#ffe7e7e7\" forecolor=\"#FF1883d7\" "
                            u"align=\"center\" font=\"2\"");
    bar->SetVisible(false);
    bar->SetValue(0);
    // The row's text container owns the bar; progressBar is only a pointer into it, valid as long
    // as the row.
    progressBar = m_texts->Add(std::move(bar));
}

// --- Pool ---

CloudUploadPool::CloudUploadPool(HWND dialog) : m_dialog(dialog) {}

// Destroying the pool cancels and joins its workers, so no worker runs past it.
CloudUploadPool::~CloudUploadPool() {
    Stop();
}

// A thread that cannot be created is logged and skipped, so the pool may have fewer workers than
// asked; Workers() reports the real count.
void CloudUploadPool::Start(int workers) {
    for (int i = 0; i < workers; ++i) {
        try {
            m_workers.emplace_back([this](std::stop_token stop) { Run(stop); });
        } catch (const std::system_error&) {
            Logger::GetInstance().Warn("Create upload worker thread failed");
        }
    }
}

// assign drops any jobs still waiting but leaves running ones alone; notify_all wakes every idle
// worker, each of which takes one job under the lock.
void CloudUploadPool::Queue(const std::vector<std::shared_ptr<CloudUploadJob>>& jobs) {
    {
        std::lock_guard lock(m_lock);
        m_queue.assign(jobs.begin(), jobs.end());
    }
    m_wake.notify_all();
}

// Under the lock the queue is emptied before the running transfers are cancelled, so no worker can
// pick up a new job; then every worker is told to stop, woken and joined. Clearing m_workers makes
// a second Stop join nothing.
void CloudUploadPool::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_queue.clear();
        for (const auto& job : m_running) {
            job->transfer.cancel = 1;
        }
    }
    for (std::jthread& worker : m_workers) {
        worker.request_stop();
    }
    m_wake.notify_all();
    for (std::jthread& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    m_workers.clear();
}

void CloudUploadPool::Run(std::stop_token stop) {
    Logger& log = Logger::GetInstance();
    std::ostringstream id;
    id << std::this_thread::get_id();
    log.Info("Cloud upload worker started, thread=" + id.str());
    // Every request of this worker (the upload and the add, up to 60 s) ends once it is stopped.
    TransferStopScope scope(stop);
    for (;;) {
        std::shared_ptr<CloudUploadJob> job;
        {
            std::unique_lock lock(m_lock);
            // With a stop token the wait returns false only when stop is requested and the queue
            // is empty; Stop empties the queue first, so a stopped worker leaves the loop.
            if (!m_wake.wait(lock, stop, [this] { return !m_queue.empty(); })) {
                break;
            }
            job = m_queue.front();
            m_queue.pop_front();
            // The job is listed as running before the lock is released, so a Stop from here on can
            // set its cancel flag.
            m_running.push_back(job);
        }
        // m_active counts workers between taking a job and posting its outcome.
        ++m_active;
        const std::string path = Utf16ToUtf8(job->transfer.localPath);
        log.Info("Thread " + id.str() + " start to upload cloud file to oss : " + path);
        // Blocks for the whole transfer; onProgress is called on this thread.
        const bool uploaded = UploadFileToOss(&job->transfer);
        log.Info("Thread " + id.str() + " finish upload cloud file : " + path + " result : " +
                 (uploaded ? "success" : "fail"));
        bool ok = false;
        std::u16string message;
        // A failed upload skips the add request; only code 1 from the add counts as success, and
        // an empty server message falls back to a generic text.
        if (!uploaded) {
            message = u"云文档上传失败";
        } else {
            const nlohmann::json body{{"categoryId", job->categoryId},
                                      {"cloud",
                                       {{"fileName", Utf16ToUtf8(job->title)},
                                        {"objectName", Utf16ToUtf8(job->transfer.objectName)}}}};
            // Body shape: {"categoryId":7,"cloud":{"fileName":"<title>","objectName":"<object>"}};
            // the title may be empty as typed.
            const ApiResult<Dummy> result = HttpPostJsonResult(ServiceUrl(kApiCloudAdd), body.dump());
            ok = result.code == 1;
            if (!ok) {
                log.Warn("云文档提交失败 " + result.message);
                message = Utf8ToUtf16(result.message);
                if (message.empty()) {
                    message = u"云文档提交失败";
                }
            }
        }
        {
            std::lock_guard lock(m_lock);
            // Removed from m_running before posting, so a later Stop no longer touches this
            // finished transfer.
            std::erase(m_running, job);
        }
        ::PostMessage(m_dialog, WM_CLOUD_FILE_UPLOADED, ok ? 1 : 0, job->row, MakeMessageData(std::move(message)));
        // Decremented only after the outcome is posted.
        --m_active;
    }
    log.Info("Cloud upload worker exit, thread=" + id.str());
}

// --- Dialog ---

CAddCloudFileWnd::~CAddCloudFileWnd() {
    // StopWorkers may run here, in OnCancel and in OnDestroy; after the first, the pool has no
    // workers left to join.
    StopWorkers();
}

void CAddCloudFileWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_combo = m_pm.FindControl<CComboUI>(u"filegroupcombo");
    m_list = m_pm.FindControl<CListUI>(u"file_list");
    m_addButton = m_pm.FindControl<CButtonUI>(u"addbtn");
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleAddCloudFile);
    }
    if (m_combo) {
        m_combo->SetTextStyle(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // Each button is wired to its handler here; the close button goes through OnClick.
    BindDialogClick(m_pm, u"addbtn", [this] { OnAdd(); });
    BindDialogClick(m_pm, u"cancelbtn", [this] { OnCancel(); });
    BindDialogClick(m_pm, u"selectfilebtn", [this] { OnSelectFiles(); });
    // Fills the combo and selects the category given to the constructor.
    LoadCategories();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CAddCloudFileWnd::OnClick(TNotifyUI& msg) {
    // The close button goes through OnCancel, so closing mid-upload asks first and cancels the
    // transfers.
    if (msg.pSender && msg.pSender->GetName() == u"closebtn") {
        OnCancel();
        return;
    }
    CustomWindowImplBase::OnClick(msg);
}

void CAddCloudFileWnd::LoadCategories() {
    if (!m_combo) {
        return;
    }
    // Only roots marked Cloud and their direct subcategories are listed, in order; every item with
    // a non-zero Id gets a 16-pixel left padding.
    m_combo->RemoveAll();
    const int height = GlobalData::GetInstance().ScaleToDpi(25);
    auto add = [&](const DocumentCate& category) {
        const bool cut = category.Name.size() > kComboNameLength;
        const std::u16string text = cut ? category.Name.substr(0, kComboNameLength) + u"..." : category.Name;
        const int index = m_combo->AddItem(text, static_cast<UINT_PTR>(category.Id),
                                           cut ? std::u16string_view(category.Name) : std::u16string_view(), height);
        if (category.Id != 0) {
            if (CListLabelElementUI* item = m_combo->GetListItem(index)) {
                item->SetAttribute(u"padding", u"16,0,0,0");
            }
        }
    };
    for (const auto& root : GlobalData::GetInstance().documentConf.Roots) {
        if (!root->Cloud) {
            continue;
        }
        add(*root);
        for (const auto& category : root->SubCates) {
            add(*category);
        }
    }
    // Items are matched by tag; when none equals m_categoryId nothing is selected and OnAdd keeps
    // the constructor's id.
    for (int i = 0; i < m_combo->GetCount(); ++i) {
        if (static_cast<int>(m_combo->GetListItem(i)->GetTag()) == m_categoryId) {
            m_combo->SelectItem(i, false, false);
            break;
        }
    }
}

void CAddCloudFileWnd::OnSelectFiles() {
    // A cancelled dialog gives an empty list, which AddFiles ignores.
    AddFiles(ShowOpenFilesDialog(m_hWnd, kFilter, u"请选择文件（按住Ctrl多选）"));
}

void CAddCloudFileWnd::AddFiles(const std::vector<std::u16string>& paths) {
    // Ignored while a batch runs. Files outside kMinSize..kMaxSize are skipped and only the last
    // refused size is kept: picking a 300 MB and a 1 MB file adds the second and stores 314572800.
    if (paths.empty() || m_busy) {
        return;
    }
    bool refused = false;
    for (const std::u16string& path : paths) {
        const int64_t size = GetFileSize64(path);
        if (size < kMinSize || size > kMaxSize) {
            m_refusedSize = size;
            refused = true;
            continue;
        }
        AppendChosenFile(m_files, path);
    }
    ShowFiles();
    // Posted, so the warning box appears after this call has returned and the rows are rebuilt.
    if (refused) {
        ::PostMessage(m_hWnd, WM_FILE_SIZE_EXCEEDED, 0, 0);
    }
}

CLocalFileListItemProgressUI* CAddCloudFileWnd::GetRow(int index) const {
    // Null when there is no list or the item is not a progress row.
    return m_list ? dynamic_cast<CLocalFileListItemProgressUI*>(m_list->GetItemAt(index)) : nullptr;
}

void CAddCloudFileWnd::ShowFiles() {
    if (!m_list) {
        return;
    }
    // Rebuilds every row from m_files, so row i always shows m_files[i]; OnAdd and the job
    // messages rely on that pairing.
    m_list->RemoveAll();
    for (size_t i = 0; i < m_files.size(); ++i) {
        const DocumentInfo& file = m_files[i];
        // Image files show their own picture as the icon; other files show their type icon.
        const std::u16string icon = file.Icon == kIconFileImage ? file.AbsolutePath : file.Icon;
        auto row = std::make_unique<CLocalFileListItemProgressUI>();
        row->CreateItem(file.AbsolutePath, file.GetFileName(), u"请输入标题（为空时自动设置为文件名）", icon,
                        static_cast<int>(i));
        const int index = static_cast<int>(i);
        // Each handler captures its own row index; a rebuild makes new rows with new handlers.
        row->removeButton->OnNotify += [this, index](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                // After the click is handled: the rebuild frees this button.
                ::PostMessage(m_hWnd, WM_REMOVE_FILE_ROW, static_cast<WPARAM>(index), 0);
            }
            return true;
        };
        m_list->Add(std::move(row));
    }
}

void CAddCloudFileWnd::OnRemoveFile(int index) {
    // Guards against a busy batch and against an index that no longer exists when the posted
    // message arrives.
    if (m_busy || index < 0 || index >= static_cast<int>(m_files.size())) {
        return;
    }
    m_files.erase(m_files.begin() + index);
    ShowFiles();
}

bool CAddCloudFileWnd::ApplyTitles() {
    // Copies the category and typed title into each file, then compares each pair of display
    // names; two equal names reject the whole batch before anything is uploaded.
    for (size_t i = 0; i < m_files.size(); ++i) {
        DocumentInfo& file = m_files[i];
        file.CategoryId = m_categoryId;
        if (CLocalFileListItemProgressUI* row = GetRow(static_cast<int>(i))) {
            file.FileName = row->titleEdit->GetText();
        }
        file.DisplayName = file.GetFileName();
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        for (size_t j = i + 1; j < m_files.size(); ++j) {
            if (m_files[i].DisplayName == m_files[j].DisplayName) {
                ShowBox(u"文件名重复", MB_ICONERROR);
                return false;
            }
        }
    }
    return true;
}

void CAddCloudFileWnd::OnAdd() {
    if (m_busy) {
        return;
    }
    // Adding with no files closes the dialog with 1.
    if (m_files.empty()) {
        Close(1);
        return;
    }
    m_categoryName.clear();
    // The combo's current item, when there is one, overrides the proposed category.
    if (m_combo && m_combo->GetCurSel() >= 0) {
        const CListLabelElementUI* item = m_combo->GetListItem(m_combo->GetCurSel());
        m_categoryId = static_cast<int>(item->GetTag());
        m_categoryName = item->GetText();
    }
    if (!ApplyTitles()) {
        return;
    }
    std::vector<std::u16string> paths;
    for (const DocumentInfo& file : m_files) {
        // Each file's cloud-cache path goes with the category to GetUploadObjectNames, which
        // leaves its result in GlobalData.
        paths.push_back(file.GetCloudCachePath());
    }
    // Confirmation is asked only for more than one file.
    if (m_files.size() > 1 &&
        ShowMessageBox(nullptr,
                       u"确实要添加云文档吗？\n\n添加云文档数量：" + AsciiToUtf16(std::to_string(m_files.size())) +
                           u"\n\n添加到分类：" + m_categoryName,
                       kProductCaption, MB_YESNO | MB_ICONINFORMATION | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    if (const std::u16string error = GetUploadPolicy(kUploadPolicyCloud); !error.empty()) {
        ShowBox(error, MB_ICONERROR);
        return;
    }
    if (const std::u16string error = GetUploadObjectNames(paths, m_categoryId); !error.empty()) {
        ShowBox(error, MB_ICONERROR);
        return;
    }
    const std::vector<std::u16string> names = GlobalData::GetInstance().uploadObjectNames;
    // One object name is needed per file, in the same order; any other count stops the batch.
    if (names.size() != m_files.size()) {
        ShowBox(u"上传路径获取失败，请稍候再试\n\n- 如果指定分类下，已存在同名文件，请调整标题", MB_ICONERROR);
        return;
    }
    // From here the batch is committed: m_busy is set only here and never cleared in this file, so
    // AddFiles, OnRemoveFile and OnAdd do nothing for the rest of the dialog's life.
    m_busy = true;
    if (CControlUI* body = m_pm.FindControl(u"v_layout")) {
        body->SetEnabled(false);
    }
    if (m_addButton) {
        m_addButton->SetText(u"上传中...");
        m_addButton->SetEnabled(false);
    }
    if (!m_pool) {
        m_pool = std::make_shared<CloudUploadPool>(m_hWnd);
        m_pool->Start(kWorkers);
    }
    m_jobs.clear();
    m_succeeded = m_failed = 0;
    m_finished = false;
    // The number of outcomes OnUploaded waits for, one per job.
    m_expected = static_cast<int>(names.size());
    const HWND hwnd = m_hWnd;
    for (size_t i = 0; i < names.size(); ++i) {
        CLocalFileListItemProgressUI* row = GetRow(static_cast<int>(i));
        if (row) {
            row->pathLabel->SetVisible(false);
            row->progressBar->SetVisible(true);
            row->titleEdit->SetEnabled(false);
            row->removeButton->SetEnabled(false);
        }
        auto job = std::make_shared<CloudUploadJob>();
        job->transfer.objectName = names[i];
        job->transfer.localPath = m_files[i].AbsolutePath;
        job->title = m_files[i].FileName;
        job->row = static_cast<int>(i);
        job->categoryId = m_categoryId;
        // The callback holds a raw pointer; the job stays alive in m_jobs, and a shared_ptr
        // capture would make the job own itself through its transfer.
        CloudUploadJob* raw = job.get();
        job->transfer.onProgress = [hwnd, raw](double done, double total) {
            if (total <= 0) {
                return;
            }
            // Rounds down, e.g. 1,500,000 of 2,000,000 bytes gives 75; exchange posts only when
            // the percentage changes, so a file sends at most about 101 progress messages.
            const int percent = static_cast<int>(std::floor(done / total * 100));
            if (raw->lastPercent.exchange(percent) != percent) {
                ::PostMessage(hwnd, WM_TRANSFER_PROGRESS, static_cast<WPARAM>(percent), raw->row);
            }
        };
        m_jobs.push_back(std::move(job));
    }
    // Replaces whatever was waiting in the pool with this batch.
    m_pool->Queue(m_jobs);
}

LRESULT CAddCloudFileWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        switch (uMsg) {
        case WM_CLOUD_FILE_UPLOADED: {
            // Takes the text the worker attached with MakeMessageData; a missing value becomes an
            // empty message.
            const std::optional<std::u16string> message = TakeMessageValue<std::u16string>();
            OnUploaded(wParam != 0, static_cast<int>(lParam), message.value_or(std::u16string()));
            return 0;
        }
        case WM_TRANSFER_PROGRESS:
            OnProgress(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_FILE_SIZE_EXCEEDED:
            // Shows the size recorded by AddFiles for the last refused file.
            ShowBox(FormatFileTooLarge(u"云文档添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 200 MB 之间",
                                       m_refusedSize),
                    MB_ICONERROR);
            return 0;
        case WM_REMOVE_FILE_ROW:
            OnRemoveFile(static_cast<int>(wParam));
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // An exception is logged and the message then falls through as unhandled.
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CAddCloudFileWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CAddCloudFileWnd::HandleCustomMessage");
    }
    bHandled = FALSE;
    return 0;
}

void CAddCloudFileWnd::OnProgress(int percent, int row) {
    CLocalFileListItemProgressUI* item = GetRow(row);
    // Progress arriving after a row's outcome is ignored, so a late message cannot repaint a
    // finished row.
    if (!item || row >= static_cast<int>(m_jobs.size()) || m_jobs[static_cast<size_t>(row)]->result != 0) {
        return;
    }
    item->progressBar->SetValue(percent);
    if (percent >= 100) {
        item->progressBar->SetForeColor(kGreen);
    }
}

void CAddCloudFileWnd::MarkRowFailed(int row, const std::u16string& message) {
    CLocalFileListItemProgressUI* item = GetRow(row);
    if (!item) {
        return;
    }
    // The server's message, when present, replaces the bar's text; the bar turns fully red with
    // white text.
    if (!message.empty()) {
        item->progressBar->SetText(message);
    }
    item->progressBar->SetForeColor(kRed);
    item->progressBar->SetBkColor(kRed);
    item->progressBar->SetTextColor(0xFFFFFFFF);
}

void CAddCloudFileWnd::OnUploaded(bool ok, int row, const std::u16string& message) {
    // A second outcome for the same row is ignored; a row outside m_jobs is still counted.
    if (row >= 0 && row < static_cast<int>(m_jobs.size())) {
        CloudUploadJob& job = *m_jobs[static_cast<size_t>(row)];
        if (job.result != 0) {
            return;
        }
        job.result = ok ? 1 : -1;
        if (ok) {
            CopyToCloudCache(job);
        } else {
            MarkRowFailed(row, message);
        }
    }
    (ok ? m_succeeded : m_failed) += 1;
    // The end runs once, when successes and failures reach m_expected: the add button is hidden,
    // the body re-enabled, and the dialog closes with 1 only if nothing failed, otherwise it stays
    // open showing the red rows.
    if (m_succeeded + m_failed < m_expected || m_finished) {
        return;
    }
    m_finished = true;
    if (m_addButton) {
        m_addButton->SetVisible(false);
    }
    if (CControlUI* body = m_pm.FindControl(u"v_layout")) {
        body->SetEnabled(true);
    }
    if (m_failed == 0) {
        ShowBox(u"上传成功", MB_ICONINFORMATION);
        Close(1);
    } else {
        ShowBox(u"上传完成\n\n注意：有文件处理失败了", MB_ICONWARNING);
    }
}

// Rebuilds the record the server will sync and lets MakeCloudDocumentInfo derive its path, so the
// local copy lands where the synced document will look; an empty title becomes the file's base
// name.
void CAddCloudFileWnd::CopyToCloudCache(const CloudUploadJob& job) {
    // The place the synced record of this document will name, through the same sanitiser.
    FileRow row;
    row.title = Utf16ToUtf8(job.title.empty() ? GetFileBaseName(job.transfer.localPath) : job.title);
    row.objectName = Utf16ToUtf8(job.transfer.objectName);
    row.categoryId = job.categoryId;
    const std::u16string target = MakeCloudDocumentInfo(row).AbsolutePath;
    const std::u16string folder = GetParentFolder(target);
    if (!FolderExists(folder) && !CreateDirectories(folder)) {
        Logger::GetInstance().Warn("云文档目录创建失败 " + Utf16ToUtf8(folder));
        return;
    }
    // An existing file at the target is kept; failures are only logged and do not change the
    // success count.
    if (FileExists(target)) {
        return;
    }
    std::error_code ec;
    std::filesystem::copy_file(ToFsPath(job.transfer.localPath), ToFsPath(target),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        Logger::GetInstance().Warn("电脑文件拷贝到云文档目录失败 " + Utf16ToUtf8(job.transfer.localPath));
    }
}

void CAddCloudFileWnd::OnCancel() {
    // With nothing chosen, or after the batch ended, the dialog closes with 2 at once.
    if (m_files.empty() || m_finished) {
        Close(2);
        return;
    }
    if (ShowMessageBox(nullptr, u"确实要取消添加文档吗？", kProductCaption,
                       MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    // Sets every job's cancel flag, marks unfinished rows red, then joins the workers before
    // closing with 2.
    for (const auto& job : m_jobs) {
        job->transfer.cancel = 1;
        if (CLocalFileListItemProgressUI* row = GetRow(job->row); row && row->progressBar->GetValue() < 100) {
            row->progressBar->SetForeColor(kRed);
        }
    }
    StopWorkers();
    Close(2);
}

void CAddCloudFileWnd::StopWorkers() {
    if (m_pool) {
        m_pool->Stop();
    }
}

LRESULT CAddCloudFileWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Workers are joined before the sync request, so nothing is posted to the dialog afterwards.
    StopWorkers();
    if (m_succeeded > 0) {
        // The sync goes to the knowledge-base window that opened the dialog while it still exists,
        // otherwise through GlobalData.
        if (m_faqWnd && IsWindow(m_faqWnd)) {
            ::PostMessage(m_faqWnd, WM_PERIOD_SYNC, 0, 0);
        } else {
            GlobalData::GetInstance().PostToFaqSortWnd(WM_PERIOD_SYNC, 0);
        }
    }
    return CustomWindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
}

// Only one instance: an open one comes to the front and -1 is returned, as on a failed Create;
// otherwise the modal result (1 after adding, 2 after cancelling).
int OpenAddCloudFileWnd(int categoryId, HWND faqWnd) {
    if (const HWND open = FindWindow(WindowClassNameOf(u"CAddCloudFileWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CAddCloudFileWnd>(categoryId, faqWnd);
    if (!window->Create(nullptr, kTitleAddCloudFile, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
