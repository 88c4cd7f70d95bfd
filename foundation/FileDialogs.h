#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

// The three system file dialogs. The filter is written as the callers always have: description
// and pattern, each ended by a NUL, and one more NUL at the end ("图片\0*.png;*.jpg\0\0"). A
// cancelled dialog gives an empty result silently; a dialog that could not be shown at all is
// logged and reported to the agent in a message box.

std::u16string ShowOpenFileDialog(HWND owner, std::u16string_view filter, std::u16string_view title);
std::vector<std::u16string> ShowOpenFilesDialog(HWND owner, std::u16string_view filter, std::u16string_view title);
std::u16string ShowSaveFileDialog(HWND owner, std::u16string_view filter, std::u16string_view title,
                                  std::u16string_view proposedName);
