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
// The same new reply with four attachments (a cloud document among them), the list scrolled.
Made MakeAddFaqItemWndWithAttachments();
// The source popups: pictures, and files of a kind (0 document, 1 video, 2 audio).
Made MakeAddFaqImageWnd();
Made MakeAddFaqFileWnd(int kind);
// The emoticon picker on a public group with three emoticons ticked.
Made MakeSelectEmoticonWnd();

} // namespace replypictures
