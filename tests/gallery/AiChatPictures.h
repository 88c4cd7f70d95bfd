#pragma once

#include "platform/win/WinTypes.h"

class CPaintManagerUI;

// The AI generator's wizard and dialogs as the gallery shows them, with sample replies.
namespace aipictures {

struct Made {
    HWND hwnd = nullptr;
    CPaintManagerUI* pm = nullptr;
};

// step 0, 1 or 2 of the wizard.
Made MakeAiChatWnd(int step);
Made MakeAiChatInputWnd();
Made MakeAiChatProcessWnd(bool done);
Made MakeAiChatImportWnd(bool done);

} // namespace aipictures
