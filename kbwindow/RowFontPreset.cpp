/*
 * Looks up the row sizes for a font preset code by a linear search through a fixed table of five
 * presets.
 */
#include "kbwindow/RowFontPreset.h"

#include <array>

namespace {

constexpr std::array<RowFontPreset, 5> kPresets = {{
    {u"7", 25, 25, u"0,2,60,18", u"'0,4,13,17'"},
    {u"2", 25, 25, u"0,3,60,23", u"'0,4,16,20'"},
    {u"1", 30, 30, u"0,5,60,25", u"'0,8,16,24'"},
    {u"6", 35, 35, u"0,5,60,30", u"'0,10,16,26'"},
    {u"8", 40, 40, u"0,5,60,35", u"'0,13,16,29'"},
}};

} // namespace

const RowFontPreset& RowFontPresetOf(std::u16string_view code) {
    for (const RowFontPreset& preset : kPresets) {
        if (preset.code == code) {
            return preset;
        }
    }
    // The third entry, code "1", answers any code the table lacks.
    return kPresets[2];
}
