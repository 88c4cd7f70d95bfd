#pragma once

#include "data/DocumentConf.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "media/dialogs/LocalFileListItemEditUI.h"
#include "service/HttpTransfers.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CButtonUI;
class CComboUI;
class CEditUI;
class CLabelUI;
class CListUI;
class CProgressUI;

// One row of the upload list: the row of the file dialogs with a progress bar that takes the
// path's place while the file uploads.
class CLocalFileListItemProgressUI : public CLocalFileListItemEditUI {
public:
    std::u16string_view GetClass() const override { return u"LocalFileListItemProgressUI"; }

    void CreateItem(const std::u16string& path, const std::u16string& title, const std::u16string& hint,
                    const std::u16string& icon, int index);

    CProgressUI* progressBar = nullptr;
};

// One file of a batch. The worker that takes it writes only the transfer and its own fields
// until it posts its outcome; the UI thread reads them after that message.
struct CloudUploadJob {
    DownloadProgress transfer; // objectName: the object name; localPath: the source file
    std::u16string title;      // as typed, possibly empty
    int row = 0;
    int categoryId = 0;
    int result = 0; // UI thread: 1 added, -1 failed
    std::atomic<int> lastPercent{-1};
};

// The pool of five upload workers. The dialog and the workers share it, so a worker whose request
// outlasts the dialog still finds what it uses; stopping asks every transfer of the workers to end.
class CloudUploadPool {
public:
    explicit CloudUploadPool(HWND dialog);
    ~CloudUploadPool();

    void Start(int workers);
    // Replaces what waits by the jobs of a new batch.
    void Queue(const std::vector<std::shared_ptr<CloudUploadJob>>& jobs);
    // Empties the queue, cancels the transfers under way and waits for the workers.
    void Stop();
    int Active() const { return m_active.load(); }
    size_t Workers() const { return m_workers.size(); }

private:
    void Run(std::stop_token stop);

    HWND m_dialog = nullptr;
    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::shared_ptr<CloudUploadJob>> m_queue;
    std::vector<std::shared_ptr<CloudUploadJob>> m_running;
    std::vector<std::jthread> m_workers;
    std::atomic<int> m_active{0};
};

// Adds files from the computer as cloud documents of one category: object-storage uploads by five
// workers, each registered with the service, progress and failures per row, a copy of each added
// file in the local cloud-document cache, and a sync asked of the knowledge-base window after.
class CAddCloudFileWnd : public CustomWindowImplBase {
public:
    static constexpr int64_t kMinSize = 5;
    static constexpr int64_t kMaxSize = 209'715'200;

    CAddCloudFileWnd(int categoryId, HWND faqWnd) : m_categoryId(categoryId), m_faqWnd(faqWnd) {}
    ~CAddCloudFileWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddCloudFileWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddCloudFileWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void LoadCategories();
    void OnSelectFiles();
    // The files the agent chose, as the file dialog hands them.
    void AddFiles(const std::vector<std::u16string>& paths);
    void ShowFiles();
    void OnRemoveFile(int index);
    void OnAdd();
    void OnCancel();

    const std::vector<DocumentInfo>& Files() const { return m_files; }
    CListUI* GetList() const { return m_list; }
    CLocalFileListItemProgressUI* GetRow(int index) const;
    int Succeeded() const { return m_succeeded; }
    int Failed() const { return m_failed; }
    bool Finished() const { return m_finished; }
    int WorkerCount() const { return m_pool ? static_cast<int>(m_pool->Workers()) : 0; }

private:
    bool ApplyTitles();
    void OnUploaded(bool ok, int row, const std::u16string& message);
    void OnProgress(int percent, int row);
    void CopyToCloudCache(const CloudUploadJob& job);
    void MarkRowFailed(int row, const std::u16string& message);
    void StopWorkers();

    int m_categoryId = 0;
    HWND m_faqWnd = nullptr;
    std::u16string m_categoryName;
    CComboUI* m_combo = nullptr;
    CListUI* m_list = nullptr;
    CButtonUI* m_addButton = nullptr;
    std::vector<DocumentInfo> m_files;
    std::vector<std::shared_ptr<CloudUploadJob>> m_jobs;
    std::shared_ptr<CloudUploadPool> m_pool;
    int64_t m_refusedSize = 0;
    int m_expected = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    bool m_finished = false;
    bool m_busy = false;
};

// The knowledge-base window's opener ("添加云文档"): an open dialog comes to the front; otherwise one
// runs modally, centred, with the category proposed.
int OpenAddCloudFileWnd(int categoryId, HWND faqWnd);
