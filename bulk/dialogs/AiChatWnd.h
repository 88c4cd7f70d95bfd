#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CButtonUI;
class CCheckListUI;
class CComboUI;
class CControlUI;
class CLabelUI;
class COptionUI;
class CRichEditUI;
class CTabLayoutUI;
class HttpTask;

// Ours: to the wizard from its text fetch, wParam 1 with the text (a std::u16string) or 0.
inline constexpr UINT WM_AI_TEXT_LOADED = 4321;

// What the wizard needs of the program around it. Tests put their own.
struct AiChatServices {
    std::function<void(std::unique_ptr<HttpTask>)> queueTask;
    // "/client/ai/token", blocking; 0 when the call fails.
    std::function<int32_t()> fetchMaxLength;
    // The uploaded file's text into the work file (runs on the wizard's fetch thread).
    std::function<std::optional<std::u16string>(const std::string& objectKey, const std::u16string& workFile)>
        fetchSourceText;
    // The three dialogs, each modal with the wizard as parent by default.
    std::function<void(HWND wizard)> runInput;
    std::function<void(HWND wizard, HWND& progressHwnd)> runProgress;
    std::function<void(HWND wizard, int count, const std::u16string& scopeName, const std::string& form)> runImport;
};
AiChatServices DefaultAiChatServices();

// The three-step wizard that turns a computer file or a typed text into new replies by AI: target
// and source, the source text, then the generation with its replies to tick and import.
class CAiChatWnd : public CustomWindowImplBase {
public:
    explicit CAiChatWnd(AiChatServices services = DefaultAiChatServices());
    ~CAiChatWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CAiChatWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CAiChatWnd"); }
    std::unique_ptr<CControlUI> CreateControl(std::u16string_view type) override;
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The agent's actions (the buttons' handlers).
    void OnSelectFile();
    void OnDirectInput();
    void OnNotifyUpload();
    void OnNotifyNextConfirm();
    void OnNotifyNextChat();
    void OnClose();
    void OnScope(int scope);
    void OnColourTile(CControlUI* tile);

    // For tests and the pictures.
    int GetStep() const;
    int GetScopeType() const { return m_scopeType; }
    const std::u16string& GetFilePath() const { return m_filePath; }
    int GetRowCount() const;
    CCheckListUI* GetList() const { return m_list; }
    std::u16string GetChatTip() const;
    const std::u16string& GetWorkFile() const { return m_workFile; }
    HWND GetProgressHwnd() const { return m_progressHwnd; }
    // The pictures show each step with replies the client already holds.
    void ShowStep(int step);
    void ShowNewRows();

private:
    LRESULT SwitchMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    void FillGroupCombo();
    void FillCategoryCombo(int scope, int groupId);
    void SetChatTip(size_t count);
    void ShowSourceLabel();
    bool Ask(std::u16string_view text, UINT style = 0x1044);
    void Refuse(std::u16string_view text);
    void OnTextLoaded(bool ok);
    std::u16string ContentText() const;
    void SetContentText(std::u16string_view text);
    void ShowCharCount();

    AiChatServices m_services;
    std::u16string m_workFile;
    int m_scopeType = 2;
    std::u16string m_scopeName;
    int m_groupId = -1;
    std::u16string m_groupName;
    int m_categoryId = 0;
    std::u16string m_categoryName;
    std::u16string m_colourValue;
    std::u16string m_colourName;
    std::u16string m_filePath;
    std::u16string m_fileLabelText;
    std::u16string m_confirmTipText;
    std::vector<CControlUI*> m_colourTiles;
    int m_lastShownId = 0;
    std::vector<int> m_pickedIds;
    HWND m_progressHwnd = nullptr;
    uint32_t m_serial = 0; // the generation this wizard started
    HWND m_self = nullptr;

    CTabLayoutUI* m_tabs = nullptr;
    COptionUI* m_steps[3] = {};
    int m_currentStep = 0;
    COptionUI* m_priOption = nullptr;
    COptionUI* m_pubOption = nullptr;
    COptionUI* m_grpOption = nullptr;
    CControlUI* m_groupLayout = nullptr;
    CComboUI* m_groupCombo = nullptr;
    CComboUI* m_categoryCombo = nullptr;
    CLabelUI* m_fileLabel = nullptr;
    CButtonUI* m_uploadBtn = nullptr;
    CRichEditUI* m_content = nullptr;
    CLabelUI* m_confirmTip = nullptr;
    CLabelUI* m_chatTip = nullptr;
    CCheckListUI* m_list = nullptr;
    bool m_groupComboBound = false;

    // Fetches the uploaded file's text off the UI thread; stopped and joined with the wizard.
    std::jthread m_textFetch;
};

// The opener of the import mode chooser and the settings: brings an open wizard to the front, or
// runs a new one modally.
void OpenAiChatWnd(HWND owner = nullptr);
