#pragma once

// The sign-up, captcha and guide windows for the gallery: each maker creates and shows one as an
// agent would see it and answers its handle and paint manager (null handle: not made).

#include "platform/dui/PaintManagerUI.h"
#include "platform/win/WinTypes.h"

#include <utility>

namespace shellpictures {

using Made = std::pair<HWND, CPaintManagerUI*>;

Made RegWndStep1();
Made RegWndStep2();
Made RegWndGuide();
Made CaptchaWnd();
Made GuideWnd(int page);

} // namespace shellpictures
