#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <functional>
#include <memory>
#include <string>

class CButtonUI;
class CEditUI;
class CLabelUI;
class HttpTask;

// What the opener gives the emoticon edit.
struct ModEmoticonFields {
    int id = 0;
    std::u16string title;      // the keyword at opening
    std::u16string imageFile;  // the local picture shown
    std::u16string storedPath; // the service's path, sent back unchanged
    HWND owner = nullptr;      // hears of an accepted change
};

// Changes the keyword of one emoticon on the service; the picture itself stays.
class CModEmoticonWnd : public CustomWindowImplBase {
public:
    static constexpr size_t kTitleLimit = 50;

    explicit CModEmoticonWnd(ModEmoticonFields fields,
                             std::function<void(std::unique_ptr<HttpTask>)> queueTask = {});
    ~CModEmoticonWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CModEmoticonWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CModEmoticonWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void Save();
    std::u16string GetStatusText() const;

private:
    ModEmoticonFields m_fields;
    std::function<void(std::unique_ptr<HttpTask>)> m_queueTask;
    CEditUI* m_edit = nullptr;
    CLabelUI* m_status = nullptr;
    CButtonUI* m_save = nullptr;
};

// Opens the edit modally, topmost and centred; its modal code.
int OpenModEmoticonWnd(const ModEmoticonFields& fields);

struct FaqDialogRequest;
// The emoticon dialogs of this library that the knowledge-base window asks for; false for others
// (the emoticon picker and the delete confirmations come from elsewhere).
bool OpenMediaDialog(const FaqDialogRequest& request);
