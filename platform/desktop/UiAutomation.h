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

inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// The element (or the program, or the bus that leads to it) is no longer there.
inline constexpr HRESULT UIA_E_ELEMENTNOTAVAILABLE = static_cast<HRESULT>(0x80040201u);
// The program did not answer within the time the caller may wait.
inline constexpr HRESULT UIA_E_TIMEOUT = static_cast<HRESULT>(0x80131505u);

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

// The automation of this desktop: the accessibility bus (AT-SPI), for a factory of the program.
// REGDB_E_CLASSNOTREG at once when the desktop names no accessibility bus (no AT_SPI_BUS_ADDRESS,
// no AT_SPI_BUS on the X root window, no session bus); the bus is joined in the background.
//
// The element of a window (ElementFromHandle) is the accessible applications of the window's
// process (_NET_WM_PID): nothing of another program is ever searched. FindFirst walks the
// window's own top-level accessibles (those named as the window's title, else all of the
// process's) in document order; a class name matches the object attribute "class", an automation
// id the AccessibleId property or the object attribute "id", and both match an accessible name
// equal to the value (toolkits that expose neither, such as Qt 6.4, give only the name).
// Off screen is neither "showing" nor "visible", enabled is "enabled", keyboard focus "focused";
// SetFocus is the Component interface's GrabFocus.
//
// Every call runs on one thread of the backend and waits for it a bounded time: 300 ms on the UI
// thread (failing at once while that thread is stuck in an earlier call), 3000 ms elsewhere;
// UIA_E_TIMEOUT past it. A search that outlives its caller is kept for the next FindFirst of the
// same root and condition.
HRESULT CreateAccessibilityBusAutomation(std::unique_ptr<IUIAutomation>* automation);
