#pragma once

#include "platform/win/WinTypes.h"

#include <string_view>

// A window of ours as the screen would show it, drawn into a picture: for the demo's screenshots
// and for checking a layout by eye. Works offscreen and for hidden windows (it paints, it does not
// read the screen). UI thread.

// Saves the window's pixels at its present size as a PNG file; false when the window is not ours
// or the file cannot be written.
bool SaveWindowImage(HWND hwnd, std::u16string_view pngPath);
