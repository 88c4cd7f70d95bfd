#pragma once

#include "bulk/PackageFormat.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <atomic>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class CButtonUI;
class CComboUI;
class CEditUI;
class CLabelUI;
class COptionUI;

// Exports one scope of the knowledge base: the service's Excel sheet (kind 1) or the own package
// (kind 2). Both run on a worker of the window; its status changes come back as posted messages
// and closing the window stops and joins it.
class CExportFaqWnd : public CustomWindowImplBase {
public:
    enum : UINT { WM_EXPORT_STATUS = 4341, WM_EXPORT_END = 4342 };

    CExportFaqWnd(int kind, int initialScope);
    ~CExportFaqWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CExportFaqWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CExportFaqWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

    // Sets the target as the save dialog would (tests and the gallery).
    void SetTargetPath(std::u16string path);
    void OnSelectFile();
    void OnExport();
    int ChosenScope() const;
    std::u16string StatusText() const;
    bool IsExporting() const { return m_worker.joinable() && !m_finished; }

    static std::u16string CaptionOf(int kind);

private:
    void FillGroupCombo();
    void ShowGroupLayout(bool show);
    void SetStatus(std::u16string_view text, bool error);
    void SetExporting(bool exporting);
    void StopWorker();
    void StartPackageExport(std::vector<PackageRow> rows);
    void StartExcelExport(std::string url);

    int m_kind;
    int m_initialScope;
    std::u16string m_targetPath;
    int m_baseWidth = 0;
    int m_baseHeight = 0;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::stop_source m_transferStop; // ends the Excel download in flight
    bool m_finished = true;
    CLabelUI* m_status = nullptr;
    COptionUI* m_pubOption = nullptr;
    COptionUI* m_priOption = nullptr;
    COptionUI* m_grpOption = nullptr;
    CControlUI* m_groupLayout = nullptr;
    CComboUI* m_groupCombo = nullptr;
    CEditUI* m_pathEdit = nullptr;
    CButtonUI* m_exportBtn = nullptr;
};

// Opens the export window modally, or brings one of the same caption to the front; its modal code.
int OpenExportFaqWnd(HWND owner, int kind, int initialScope);
