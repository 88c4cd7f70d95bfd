/*
 * Downloads the cloud documents named by id into their local paths, one worker thread per row, and
 * shows each row's progress and the final tally. ShowDocuments builds the rows from the global
 * document list, and OnDownload turns each row into a CloudDownloadJob whose worker posts progress
 * and completion messages back to the window. HandleCustomMessage routes those messages to
 * OnProgress and OnDownloaded on the UI thread. m_state runs 0, then 1, then 2, and decides what
 * the download and close buttons do. Every close path, including OnDestroy and the destructor,
 * cancels the jobs and joins their threads before the jobs go away.
 */
#include "media/dialogs/ProgressWnd.h"

#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "kbwindow/FaqSortMessages.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/ProgressUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "service/BackgroundTransfers.h"

#include <cmath>

namespace {

constexpr ARGB kRed = 0xFFFA5151;
constexpr ARGB kGreen = 0xFF53C854;

} // namespace

// Keeps the ids and paths on the row, because OnDownload later reads its jobs straight from the
// list rows. The bar starts at 0 and is the pointer each job later updates.
void CProgressListItemUI::CreateItem(int32_t id, const std::u16string& name, const std::u16string& server,
                                     const std::u16string& local) {
    serverId = id;
    fileName = name;
    serverPath = server;
    localPath = local;
    SetFixedHeight(36);
    auto line = std::make_unique<CHorizontalLayoutUI>();
    line->ApplyAttributeList(u"padding=\"10,0,10,0\" bordersize=\"0,0,0,1\" bordercolor=\"#FFe7e7e7\"");
    line->SetChildVAlign(DT_VCENTER);
    // The line itself takes no mouse input, so clicks and hover go to the list element that holds
    // it.
    line->SetMouseEnabled(false);
    auto label = std::make_unique<CLabelUI>();
    label->ApplyAttributeList(u"noprefix=\"true\" endellipsis=\"true\" padding=\"0,0,10,0\"");
    label->SetText(name);
    label->SetToolTip(name);
    nameLabel = line->Add(std::move(label));
    auto bar = std::make_unique<CProgressUI>();
    bar->ApplyAttributeList(u"height=\"8\" width=\"120\" padding=\"0,14\" bkcolor=\"#ffe7e7e7\" "
                            u"forecolor=\"#FF1883d7\"");
    bar->SetValue(0);
    progressBar = line->Add(std::move(bar));
    Add(std::move(line));
}

CProgressWnd::CProgressWnd(std::vector<int> documentIds, std::u16string tip, HWND faqWnd)
    : m_documentIds(std::move(documentIds)), m_tip(std::move(tip)), m_faqWnd(faqWnd) {}

CProgressWnd::~CProgressWnd() {
    StopDownloads();
}

void CProgressWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_tipLabel = m_pm.FindControl<CLabelUI>(u"progress_tip_label");
    m_list = m_pm.FindControl<CListUI>(u"progress_list");
    m_downloadButton = m_pm.FindControl<CButtonUI>(u"download_btn");
    if (m_tipLabel) {
        m_tipLabel->SetText(m_tip);
    }
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleProgress);
    }
    BindDialogClick(m_pm, u"download_btn", [this] { OnDownload(); });
    BindDialogClick(m_pm, u"progress_close_btn", [this] { OnCloseClick(); });
    ShowDocuments();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CProgressWnd::OnClick(TNotifyUI& msg) {
    // The caption's close box ends the window the way its close button does.
    if (msg.pSender && msg.pSender->GetName() == u"closebtn") {
        OnCloseClick();
        return;
    }
    CustomWindowImplBase::OnClick(msg);
}

std::u16string CProgressWnd::GetTipText() const {
    return m_tipLabel ? m_tipLabel->GetText() : std::u16string();
}

CProgressListItemUI* CProgressWnd::GetRow(int index) const {
    return m_list ? dynamic_cast<CProgressListItemUI*>(m_list->GetItemAt(index)) : nullptr;
}

// Rows follow the order of m_documentIds. An id with no matching cloud document is silently
// dropped, so the list can be shorter than the ids given.
void CProgressWnd::ShowDocuments() {
    if (!m_list) {
        return;
    }
    m_list->RemoveAll();
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    for (const int id : m_documentIds) {
        const DocumentInfo* document = documents.FindCloudDocument(id);
        if (!document) {
            continue;
        }
        auto row = std::make_unique<CProgressListItemUI>();
        row->CreateItem(document->ServerId, document->DisplayName, document->ServerPath, document->AbsolutePath);
        m_list->Add(std::move(row));
    }
}

void CProgressWnd::OnDownload() {
    // In state 2 the button serves as the close button, so it notifies the knowledge-base window
    // and ends the dialog with 1.
    if (m_state == 2) {
        TellFaqWindow();
        Close(1);
        return;
    }
    // A click while downloading is ignored, since the button is also disabled then.
    if (m_state == 1) {
        return;
    }
    m_state = 1;
    if (m_downloadButton) {
        m_downloadButton->SetText(u"下载中...");
        m_downloadButton->SetEnabled(false);
    }
    // Joins any earlier workers before m_jobs is cleared, because each worker holds a raw pointer
    // to its job.
    StopDownloads();
    m_jobs.clear();
    for (int i = 0; m_list && i < m_list->GetCount(); ++i) {
        CProgressListItemUI* row = GetRow(i);
        if (!row) {
            continue;
        }
        auto job = std::make_unique<CloudDownloadJob>();
        job->transfer.objectName = row->serverPath;
        job->transfer.localPath = row->localPath;
        job->serverId = row->serverId;
        job->bar = row->progressBar;
        m_jobs.push_back(std::move(job));
    }
    const HWND hwnd = m_hWnd;
    for (const auto& owned : m_jobs) {
        CloudDownloadJob* job = owned.get();
        // Runs on the worker thread and posts only when the whole percent changes. For example,
        // done 512 of total 2048 floors to 25, and a later 520 still gives 25, so nothing is
        // posted. A total of 0 or less, as with an unknown size, posts nothing and avoids a
        // division by zero.
        job->transfer.onProgress = [hwnd, job](double done, double total) {
            if (total <= 0) {
                return;
            }
            const int percent = static_cast<int>(std::floor(done / total * 100));
            if (job->lastPercent.exchange(percent) != percent) {
                ::PostMessage(hwnd, WM_TRANSFER_PROGRESS, static_cast<WPARAM>(percent), job->serverId);
            }
        };
        m_threads.emplace_back([hwnd, job] {
            Logger::GetInstance().Info("new thread (download cloud file " + std::to_string(job->serverId) + ")");
            const std::u16string path = DownloadCloudFile(&job->transfer);
            ::PostMessage(hwnd, WM_CLOUD_FILE_DOWNLOADED, path.empty() ? 0 : 1, job->serverId);
            Logger::GetInstance().Info("close thread (download cloud file " + std::to_string(job->serverId) + ")");
        });
    }
}

// Unknown messages, and any message whose handler throws, leave bHandled FALSE so the base window
// still sees them.
LRESULT CProgressWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        switch (uMsg) {
        case WM_CLOUD_FILE_DOWNLOADED:
            OnDownloaded(wParam, static_cast<int32_t>(lParam));
            return 0;
        case WM_TRANSFER_PROGRESS:
            OnProgress(static_cast<int>(wParam), static_cast<int32_t>(lParam));
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CProgressWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CProgressWnd::HandleCustomMessage");
    }
    bHandled = FALSE;
    return 0;
}

void CProgressWnd::OnProgress(int percent, int32_t serverId) {
    for (const auto& job : m_jobs) {
        // Only a job that is still open takes progress, so a late progress message cannot repaint
        // a bar already marked done or failed. Only the first open job with that server id is
        // updated.
        if (job->serverId == serverId && job->bar && job->result == 0) {
            job->bar->SetValue(percent);
            if (percent >= 100) {
                job->bar->SetForeColor(kGreen);
            }
            return;
        }
    }
}

void CProgressWnd::OnDownloaded(WPARAM ok, int32_t serverId) {
    for (const auto& job : m_jobs) {
        // The result goes to the first still-open job with this server id, so two rows with the
        // same id each take one completion.
        if (job->serverId != serverId || job->result != 0) {
            continue;
        }
        if (ok) {
            job->result = 1;
            if (job->bar) {
                job->bar->SetValue(100);
                job->bar->SetForeColor(kGreen);
            }
        } else {
            job->result = -1;
            if (job->bar) {
                // Red whatever its value: a full bar hides its background.
                job->bar->SetForeColor(kRed);
                job->bar->SetBkColor(kRed);
            }
        }
        break;
    }
    int succeeded = 0;
    int failed = 0;
    // Any job still open ends the check. The summary appears only once every job has a result.
    for (const auto& job : m_jobs) {
        if (job->result == 0) {
            return;
        }
        (job->result == 1 ? succeeded : failed) += 1;
    }
    // After a confirmed close has already moved the state to 2, late completions still mark their
    // rows but do not rewrite the tip or the button.
    if (m_state != 1) {
        return;
    }
    m_state = 2;
    // Builds the tally, for example 3 succeeded and 1 failed. The failure part is added only when
    // at least one download failed.
    std::u16string summary = u"云文档下载完成（下载成功 " + AsciiToUtf16(std::to_string(succeeded));
    if (failed > 0) {
        summary += u"，下载失败 " + AsciiToUtf16(std::to_string(failed));
    }
    summary += u"）";
    if (m_tipLabel) {
        m_tipLabel->SetText(summary);
        m_tipLabel->SetTextColor(0xFF1883D7);
    }
    if (m_downloadButton) {
        m_downloadButton->SetText(u"关闭");
        m_downloadButton->SetEnabled(true);
    }
}

void CProgressWnd::OnCloseClick() {
    if (m_state == 0) {
        Close(1);
        return;
    }
    if (m_state == 1) {
        if (ShowMessageBox(nullptr, u"确实要关闭窗口吗？", kProductCaption,
                           MB_YESNO | MB_ICONINFORMATION | MB_SYSTEMMODAL) != IDYES) {
            return;
        }
        // The downloads may have ended while the question was open.
        if (m_state == 1) {
            // Bars that had not reached 100 turn red to mark those downloads as cut off.
            for (const auto& job : m_jobs) {
                if (job->bar && job->bar->GetValue() < 100) {
                    job->bar->SetForeColor(kRed);
                }
            }
            StopDownloads();
            m_state = 2;
        }
    }
    TellFaqWindow();
    Close(1);
}

void CProgressWnd::TellFaqWindow() {
    // Posted whatever the outcome, with zero parameters, and only while that window still exists.
    if (m_faqWnd && IsWindow(m_faqWnd)) {
        ::PostMessage(m_faqWnd, WM_CLOUD_FILE_DOWNLOADED, 0, 0);
    }
}

// Cancel flags are set on every job first so that all workers can wind down together, then each
// one is joined. A second call, such as the destructor's after OnDestroy, finds no threads and
// only sets the flags again.
void CProgressWnd::StopDownloads() {
    for (const auto& job : m_jobs) {
        job->transfer.cancel = 1;
    }
    for (std::jthread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
}

LRESULT CProgressWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Closed by the program (session end, exit) while downloading: the workers stop before the
    // jobs and rows they write go.
    StopDownloads();
    for (const auto& job : m_jobs) {
        // The bars belong to controls that are about to be destroyed. Clearing them makes any
        // completion message still in the queue skip the bar.
        job->bar = nullptr;
    }
    return CustomWindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
}

int OpenProgressWnd(const std::vector<int>& documentIds, const std::u16string& tip, HWND faqWnd) {
    // The search is by class name only, so any open download window comes to the front and this
    // call's ids are not used.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CProgressWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CProgressWnd>(documentIds, tip, faqWnd);
    if (!window->Create(nullptr, kTitleProgress, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
