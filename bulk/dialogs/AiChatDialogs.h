#pragma once

#include "editors/EditorSupport.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class CButtonUI;
class CControlUI;
class CRichEditUI;
class CLabelUI;
class HttpTask;

// The AI wizard's input dialog: the source text typed in; its accept sets the client's content.
class CAiChatInputWnd : public CustomWindowImplBase {
public:
    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAiChatInputWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAiChatInputWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;

    void OnOk();
    void OnClose();
    void SetText(std::u16string_view text);

private:
    std::u16string EditText() const;

    CRichEditUI* m_edit = nullptr;
    std::u16string m_startText;
};

// The AI wizard's progress popup: the count as the generation goes, a stop before it ends.
class CAiChatProcessWnd : public CustomWindowImplBase {
public:
    explicit CAiChatProcessWnd(HWND owner) : m_owner(owner) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAiChatProcessWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAiChatProcessWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void OnClose();
    bool IsDone() const { return m_done; }
    std::u16string GetTipText() const;

private:
    HWND m_owner = nullptr;
    bool m_done = false;
    CControlUI* m_ring = nullptr;
    CControlUI* m_doneLabel = nullptr;
    CLabelUI* m_tip = nullptr;
    CButtonUI* m_cancel = nullptr;
};

// The AI wizard's import dialog: asks, sends the picked replies to the service, shows the outcome.
class CAiChatImportWnd : public CustomWindowImplBase {
public:
    CAiChatImportWnd(HWND owner, int count, std::u16string scopeName, std::string form,
                     EditorServices services = GetEditorServices());

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAiChatImportWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAiChatImportWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void OnImport();
    void OnClose();
    std::u16string GetText() const;
    bool IsDone() const { return m_done; }

private:
    HWND m_owner = nullptr;
    int m_count = 0;
    std::u16string m_scopeName;
    std::string m_form;
    EditorServices m_services;
    bool m_done = false;
    CLabelUI* m_text = nullptr;
    CButtonUI* m_importBtn = nullptr;
    CButtonUI* m_cancelBtn = nullptr;
};

// Each made as a child of the wizard, centred and run modally.
int RunAiChatInputWnd(HWND wizard);
// progressHwnd holds the popup's handle while it is open.
int RunAiChatProcessWnd(HWND wizard, HWND& progressHwnd);
int RunAiChatImportWnd(HWND wizard, int count, const std::u16string& scopeName, const std::string& form);
