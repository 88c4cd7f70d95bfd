#pragma once

// The reply editor and its emoji popup for the gallery, with sample text, pictures and emoji.

#include "platform/win/WinTypes.h"

class CPaintManagerUI;

namespace replypictures {

struct Made {
    HWND hwnd = nullptr;
    CPaintManagerUI* pm = nullptr;
};

// A new reply of 退换货 with text, two pictures and emoji, the second colour chosen.
Made MakeAddFaqItemWnd();
// The emoji popup with three emoji used last.
Made MakeEmojiWnd();

} // namespace replypictures
