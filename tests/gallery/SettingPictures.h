#pragma once

// The settings window on each of its pages and the side-tab order popup, for the gallery: each maker
// creates and shows one as an agent would see it and answers its handle and paint manager (null
// handle: not made).

#include "platform/dui/PaintManagerUI.h"
#include "platform/win/WinTypes.h"

#include <utility>

namespace settingpictures {

using Made = std::pair<HWND, CPaintManagerUI*>;

// page: 0 account to 8 about.
Made SettingWnd(int page);
Made TagOrderWnd();

} // namespace settingpictures
