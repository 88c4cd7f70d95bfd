#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/ModelRecords.h"
#include "foundation/UiTexts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CButtonUI;
class CCheckBoxUI;
class CComboUI;
class CLabelUI;
class CListUI;
class CLocalFileListItemEditUI;
class HttpTask;
class ImageUploadSteps;

// What the opener gives the add-emoticons dialog.
struct AddEmoticonFields {
    int scope = 2;        // 0 network, 1 public, 2 private, 3 department
    int groupId = 0;      // the group to preselect
    int departmentId = 0; // the department of a department group
    HWND owner = nullptr; // hears of added emoticons
};

// Adds pictures of this computer to an emoticon group: each chosen file is a row with its keyword;
// "add" brings the pictures one at a time through the image upload steps, and once every picture
// has a stored path one request adds them all.
class CAddEmoticonWnd : public CustomWindowImplBase {
public:
    using QueueTask = std::function<void(std::unique_ptr<HttpTask>)>;
    static constexpr int64_t kMinFileSize = 5;
    static constexpr int64_t kMaxFileSize = 5'242'880;

    explicit CAddEmoticonWnd(AddEmoticonFields fields, QueueTask queueTask = {});
    ~CAddEmoticonWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAddEmoticonWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAddEmoticonWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void OnChooseImages();
    // The picker's files, in order: pictures of the allowed size not listed yet join the list.
    void AddFiles(const std::vector<std::u16string>& paths);
    void OnAdd();
    void OnCancel();
    const std::vector<Emoticon>& Items() const { return m_items; }
    CLocalFileListItemEditUI* GetRow(int index) const;
    CComboUI* GetCombo() const { return m_combo; }
    std::u16string GetStatusText() const;
    // "title" of the add request: the keywords joined by "|||", an empty one as one space.
    static std::u16string JoinTitles(const std::vector<Emoticon>& items);

private:
    void FillCombo();
    void RebuildList();
    void UploadNextImage();
    void OnImagePassed(const std::u16string& storedPath);
    void OnImageFailed(const std::u16string& error);
    void SubmitEmoticons();
    void SetBusy(bool busy);
    void SetStatus(std::u16string_view text, uint32_t color);
    int NextItemToUpload() const;

    AddEmoticonFields m_fields;
    QueueTask m_queueTask;
    std::unique_ptr<ImageUploadSteps> m_steps;
    std::vector<Emoticon> m_items;
    int m_current = -1;
    int m_listGeneration = 0;
    int64_t m_lastOversize = 0;
    CLabelUI* m_status = nullptr;
    CComboUI* m_combo = nullptr;
    CCheckBoxUI* m_autoKeyword = nullptr;
    CListUI* m_list = nullptr;
    CButtonUI* m_addBtn = nullptr;
};

// Opens the dialog modally, without a parent window; its modal code. While one is open it comes
// to the front instead (-1).
int OpenAddEmoticonWnd(const AddEmoticonFields& fields);
