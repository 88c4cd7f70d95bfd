#pragma once

#include "bulk/PackageFormat.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "service/ImageUploadSteps.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

class CButtonUI;
class CComboUI;
class CEditUI;
class CLabelUI;
class COptionUI;
class HttpTask;
struct ImportReply;

// What the opener gives the import window.
struct UploadFileFields {
    int mode = 2;         // 1 Excel sheet, 2 own package, 3 template
    int scope = -1;       // the scope shown by the opener (1, 2, 3, or -1)
    HWND owner = nullptr; // hears of the end of an import
    std::u16string templateName;
    int templateId = 0;
};

// Imports replies into one scope: an Excel sheet the service reads, a package of the own format
// (unpacked on a worker of the window, its missing images uploaded one at a time, then its rows
// sent in batches of 500, each read from the package when the one before was answered, whose
// counts are summed), or a template the service copies.
class CUploadFileWnd : public CustomWindowImplBase {
public:
    enum : UINT { WM_IMPORT_UNPACK_DONE = 4317 };
    using QueueTask = std::function<void(std::unique_ptr<HttpTask>)>;

    explicit CUploadFileWnd(UploadFileFields fields, QueueTask queueTask = {});
    ~CUploadFileWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CUploadFileWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CUploadFileWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

    static std::u16string GetImportTitle(int mode);
    void SetFilePath(std::u16string path);
    void OnSelectFile();
    void OnUpload();
    int ChosenScope() const;
    std::u16string StatusText() const;
    bool IsBusy() const { return m_busy; }

private:
    void FillGroupCombo();
    void ShowGroupLayout(bool show);
    void SetStatus(std::u16string_view text, ARGB color);
    void SetBusy(bool busy);
    void Fail(std::u16string_view text);
    void StartPackageImport();
    void JoinWorker();
    void OnUnpacked(bool ok, std::u16string reason);
    void UploadNextImage();
    void UploadNextBatch();
    void OnUploadResult(bool ok);
    void FinishImport(const ImportReply* reply);
    std::map<std::string, std::string> PrefixFields() const;
    void SelectColor(CControlUI* tile);
    void Queue(std::unique_ptr<HttpTask> task);

    UploadFileFields m_fields;
    QueueTask m_queueTask;
    int m_scope = 2;
    int m_groupId = 0;
    std::u16string m_filePath;
    std::u16string m_color = u"FFFFFF";
    int m_baseWidth = 0;
    int m_baseHeight = 0;
    bool m_busy = false;
    // Package state of one run.
    PackageFolders m_folders;
    std::thread m_worker;
    std::unique_ptr<PackageReader> m_reader;
    std::map<std::u16string, FaqCsvRow> m_images;
    std::map<std::u16string, std::u16string> m_missing; // reference -> stored path once uploaded
    std::u16string m_currentImage;
    int m_success = 0;
    int m_errors = 0;
    int m_duplicates = 0;
    std::unique_ptr<ImageUploadSteps> m_steps;
    std::vector<CControlUI*> m_tiles;
    CLabelUI* m_status = nullptr;
    COptionUI* m_pubOption = nullptr;
    COptionUI* m_priOption = nullptr;
    COptionUI* m_grpOption = nullptr;
    CControlUI* m_groupLayout = nullptr;
    CComboUI* m_groupCombo = nullptr;
    CEditUI* m_pathEdit = nullptr;
    CButtonUI* m_uploadBtn = nullptr;
};

// Opens the import window modally, or brings the one of the same caption to the front.
int OpenUploadFileWnd(const UploadFileFields& fields);
