#pragma once

#include "foundation/WindowMessages.h"

// Messages of the reply editor and its popups (decimal ids, as the other windows of the program
// know them).
enum : UINT {
    WM_FAQ_FILE_DEL = 4065, // a file row's remove button: wParam the row's tag
    WM_ADDFAQ_IMAGE = 4069, // the image source popup: wParam 0 this computer, 1 emoticon library
    WM_ADDFAQ_FILE = 4070,  // the file source popup: wParam 0 this computer, 1 stored documents
    // The emoji popup to its owner: wParam the emoji's id. The editor knows it as WM_FAQ_EMOJI.
    WM_CLICK_EMOJI = 4134,
    WM_FAQ_EMOJI = WM_CLICK_EMOJI,
    WM_INSERT_IMAGE = 4244, // "imagebtn"
    WM_INSERT_FILE = 4245,  // "filebtn", "videobtn", "audiobtn": wParam 0, 1, 2
};
