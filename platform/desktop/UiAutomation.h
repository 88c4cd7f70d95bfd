#pragma once

#include "platform/desktop/Ole.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Finding and focusing the input element inside another program's window, in the words of the
// system's code (UI Automation). A program on this desktop that offers it is reached through its
// accessibility tree; where none is installed, creating the automation object fails and callers
// fall back to clicking.

enum : int {
    UIA_AutomationIdPropertyId = 30011,
    UIA_ClassNamePropertyId = 30012,
};

class IUIAutomationElement {
public:
    virtual ~IUIAutomationElement() = default;
    virtual HRESULT get_CurrentIsOffscreen(BOOL* offscreen) = 0;
    virtual HRESULT get_CurrentIsEnabled(BOOL* enabled) = 0;
    virtual HRESULT get_CurrentHasKeyboardFocus(BOOL* focused) = 0;
    virtual HRESULT SetFocus() = 0;
};

class IUIAutomation {
public:
    virtual ~IUIAutomation() = default;
    virtual HRESULT ElementFromHandle(HWND hwnd, std::unique_ptr<IUIAutomationElement>* element) = 0;
    // The first descendant of root whose property equals the value (a property condition searched
    // over TreeScope_Descendants); S_OK with a null element when none matches.
    virtual HRESULT FindFirst(IUIAutomationElement* root, int propertyId, std::u16string_view value,
                              std::unique_ptr<IUIAutomationElement>* found) = 0;
};

using UiAutomationFactory = std::function<HRESULT(std::unique_ptr<IUIAutomation>* automation)>;

// The creation of the automation object (CoCreateInstance of CLSID_CUIAutomation): the installed
// factory's answer, REGDB_E_CLASSNOTREG without one.
HRESULT CreateUiAutomation(std::unique_ptr<IUIAutomation>* automation);
// Null restores the default of the process.
void SetUiAutomationFactory(UiAutomationFactory factory);
