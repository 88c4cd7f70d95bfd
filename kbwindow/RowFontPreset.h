#pragma once

#include <string>
#include <string_view>

// The sizes a reply row takes from the font preset of the settings ("7" min, "2" small, "1" big,
// "6" huge, "8" max): the header height and line height at 100 %, where the hotkey label sits and
// where the attachment icon is drawn.
struct RowFontPreset {
    std::u16string_view code;
    int headerHeight;
    int lineHeight;
    std::u16string_view hotkeyPos;
    std::u16string_view iconDest;
};

// The preset of a code; an unknown code gets the "big" preset, the default of the settings.
const RowFontPreset& RowFontPresetOf(std::u16string_view code);
