#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ListContainerElementUI.h"
#include "service/HttpTransfers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CButtonUI;
class CLabelUI;
class CListUI;
class CProgressUI;

// One row of the download window: the document's name and its progress bar.
class CProgressListItemUI : public CListContainerElementUI {
public:
    std::u16string_view GetClass() const override { return u"ProgressListItemUI"; }

    void CreateItem(int32_t serverId, const std::u16string& fileName, const std::u16string& serverPath,
                    const std::u16string& localPath);

    int32_t serverId = 0;
    std::u16string fileName;
    std::u16string serverPath;
    std::u16string localPath;
    CLabelUI* nameLabel = nullptr;
    CProgressUI* progressBar = nullptr;
};

// One document download. The worker writes only the transfer record; the window owns the job and
// its row and joins the worker before the job goes.
struct CloudDownloadJob {
    DownloadProgress transfer;
    int32_t serverId = 0;
    int result = 0; // 1 downloaded, -1 failed, 0 open (UI thread)
    std::atomic<int> lastPercent{-1};
    CProgressUI* bar = nullptr; // UI thread only
};

// Downloads cloud documents that a send needs, one thread each, with a progress bar per row, and
// sums up the result. Every way of closing it stops the transfers and waits for their threads.
class CProgressWnd : public CustomWindowImplBase {
public:
    CProgressWnd(std::vector<int> documentIds, std::u16string tip, HWND faqWnd);
    ~CProgressWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CProgressWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CProgressWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void ShowDocuments();
    void OnDownload();
    void OnCloseClick();

    // 0 not started, 1 downloading, 2 finished or stopped.
    int GetState() const { return m_state; }
    CListUI* GetList() const { return m_list; }
    CProgressListItemUI* GetRow(int index) const;
    std::u16string GetTipText() const;
    size_t RunningThreads() const { return m_threads.size(); }

private:
    void OnDownloaded(WPARAM ok, int32_t serverId);
    void OnProgress(int percent, int32_t serverId);
    // Sets every job's cancel flag and waits for the threads.
    void StopDownloads();
    void TellFaqWindow();

    std::vector<int> m_documentIds;
    std::u16string m_tip;
    HWND m_faqWnd = nullptr;
    int m_state = 0;
    CLabelUI* m_tipLabel = nullptr;
    CListUI* m_list = nullptr;
    CButtonUI* m_downloadButton = nullptr;
    std::vector<std::unique_ptr<CloudDownloadJob>> m_jobs;
    std::vector<std::jthread> m_threads;
};

// The knowledge-base window's opener: an open download window comes to the front (the list is
// dropped); otherwise one runs modally, centred. Its modal code, -1 when none ran.
int OpenProgressWnd(const std::vector<int>& documentIds, const std::u16string& tip, HWND faqWnd);
