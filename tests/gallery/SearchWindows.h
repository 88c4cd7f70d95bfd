#pragma once

// The gallery's pictures of the search windows: the docked search box under a chat window, its
// result popup on each of its three tabs, and the global search window with local hits and with
// an AI answer. Each maker returns the window to draw and its paint manager (null when it could not
// be made); the box that owns a popup stays until ReleaseSearchWindows.

#include "platform/dui/PaintManagerUI.h"
#include "platform/win/WinTypes.h"

#include <utility>

namespace gallery {

using ShownWindow = std::pair<HWND, CPaintManagerUI*>;

ShownWindow MakeMiniChatWnd();
ShownWindow MakeSearchListReplies();
ShownWindow MakeSearchListFiles();
ShownWindow MakeSearchListEmoticons();
ShownWindow MakeGlobalSearchLocal();
ShownWindow MakeGlobalSearchAi();
// Destroys the boxes kept for their popups and the sample documents and emoticons.
void ReleaseSearchWindows();

} // namespace gallery
