#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "kbwindow/ManagerServices.h"

#include <map>
#include <string>
#include <vector>

class CButtonUI;
class CEditUI;
class CListUI;
class CPhraseListItemUI;

// The phrase manager: the agent adds phrases, deletes them and drags them into order. Every change
// goes to the service first; the phrase list of GlobalData takes it only when the service accepts
// it. One request at a time: the body is disabled while one runs. Closing with the close button
// tells the opener (the docked search box) to rebuild its phrase bar.
class CPhraseWnd : public CustomWindowImplBase {
public:
    explicit CPhraseWnd(HWND opener, ManagerServices services = GetManagerServices());
    ~CPhraseWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CPhraseWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CPhraseWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    // Enter adds the phrase typed, wherever the focus is.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The rows anew from GlobalData's phrase list, in its order.
    void BuildPhraseList();
    void OnAddPhrase();
    // "click" of a row's delete button.
    void OnDeletePhrase(TNotifyUI& msg);
    // "dragend" of a row.
    void OnPhraseDragEnd(CPhraseListItemUI* row);
    void OnSetPhrase();
    void OnClose();

    HWND GetOpener() const { return m_opener; }
    CListUI* GetPhraseList() const { return m_list; }
    CPhraseListItemUI* GetRow(int index) const;
    int GetRowCount() const;
    const std::u16string& GetPendingText() const { return m_pendingText; }
    int GetPendingId() const { return m_pendingId; }
    // True while a request the dialog started runs.
    bool IsBusy() const;

private:
    void Queue(int kind, std::u16string_view path, std::map<std::string, std::string> fields);
    void EndRequest();
    void ShowFailure(std::u16string_view fallback);

    HWND m_opener = nullptr;
    ManagerServices m_services;
    std::u16string m_pendingText;
    int m_pendingId = 0;
    CEditUI* m_edit = nullptr;
    CButtonUI* m_addButton = nullptr;
    CListUI* m_list = nullptr;
};

// Opens the phrase manager single-instance: an open one comes to the front (answer -1); otherwise
// the dialog, told its opener, runs modally, owned by owner and centred (answer its modal code).
int OpenPhraseWnd(HWND opener, HWND owner);
