#pragma once

#include "editors/EditorSupport.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

class CButtonUI;
class CLabelUI;

// What the opener gives the delete confirmation.
struct DelMsgFields {
    int id = 0;
    std::u16string question;
    int mode = 0;         // 1 reply, 2 reply category, 4 emoticon group, 5 emoticon
    HWND owner = nullptr; // receives the forwarded success (nothing without one)
};

// The one confirmation through which a category, reply, emoticon group or emoticon is deleted on
// the service. The opener composes the question and checks the rights.
class CDelMsgWnd : public CustomWindowImplBase {
public:
    explicit CDelMsgWnd(DelMsgFields fields, EditorServices services = GetEditorServices());
    ~CDelMsgWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CDelMsgWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CDelMsgWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void Confirm();
    std::u16string GetStatusText() const;

private:
    void SetBusy(bool busy);

    DelMsgFields m_fields;
    EditorServices m_services;
    CLabelUI* m_status = nullptr;
    CButtonUI* m_delBtn = nullptr;
};

// Opens the confirmation modally (owner: fields.owner); its modal code.
int OpenDelMsgWnd(const DelMsgFields& fields, std::u16string_view title);
