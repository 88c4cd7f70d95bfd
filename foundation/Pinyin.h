#pragma once

#include <span>
#include <string>
#include <string_view>

// Chinese to pinyin keys for search, over GBK text (Utf16ToAnsi). Each double-byte character is
// looked up in the GB2312 start-code table of the 396 Mandarin syllables; ASCII adds nothing.

struct PinyinRow {
    // GB2312 code of the first level-1 character with this syllable, as hi * 256 + lo - 65536.
    int startCode;
    // Without tone; u-umlaut written "v" (lv, nv), the final "ue" as "ue" (lue, nue).
    const char* syllable;
};

// The 396 rows in syllable order; start codes rise strictly.
std::span<const PinyinRow> PinyinTable();

// Appends the syllables to full and their first letters to initials. Returns 0, or -1 when the
// text ends inside a double-byte character (what came before it stays appended).
int ChineseConvertPy(std::string_view gbkText, std::string& full, std::string& initials);
// Full pinyin of the text; its initials go to initials (replacing what it held).
std::string GetPinyin(std::string_view gbkText, std::string& initials);
