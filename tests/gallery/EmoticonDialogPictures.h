#pragma once

// The emoticon group editor, the add-emoticons dialog and the emoticon target dialog for the
// gallery: each maker creates and shows one as an agent would see it and answers its handle and
// paint manager (null handle: not made).

#include "platform/dui/PaintManagerUI.h"
#include "platform/win/WinTypes.h"

#include <utility>

namespace emoticonpictures {

using Made = std::pair<HWND, CPaintManagerUI*>;

Made AddEmoticonGroupWnd(bool addMode);
Made AddEmoticonWnd();
Made SelectEmoticonGroupWnd(int mode);

} // namespace emoticonpictures
