#pragma once

#include "editors/EditorSupport.h"

#include <functional>
#include <string>
#include <string_view>

class CComboUI;
class CControlUI;
class WindowImplBase;
class COptionUI;

// What the export and import windows share: the scope options with their department row.

// A file dialog filter literal with its inner NULs; the literal's own NUL closes it.
template <size_t N> std::u16string DialogFilter(const char16_t (&text)[N]) {
    return std::u16string(text, N);
}

std::u16string NumberText(int n);

// Calls showGroup with whether the group option is chosen whenever a scope option becomes chosen,
// while hasGroupRight answers true.
void BindScopeOptions(COptionUI* pub, COptionUI* pri, COptionUI* grp, std::function<bool()> hasGroupRight,
                      std::function<void(bool group)> showGroup);

// The agent's departments that the permission allows, the current one chosen.
void FillDepartmentCombo(CComboUI& combo, std::string_view permission);

// Shows or hides the department row; the window grows by the row's 35 pixels (scaled) over its
// base size while it shows, and stays topmost.
void ShowDepartmentRow(WindowImplBase& window, CControlUI* row, int baseWidth, int baseHeight, bool show);
