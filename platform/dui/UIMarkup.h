#pragma once

#include "platform/dui/UIDefs.h"

#include <string>
#include <string_view>
#include <vector>

// The mark-up of labels with "showhtml": tags in angle or curly brackets, "<c #RRGGBB>" ... "</c>"
// (also "{c #AARRGGBB}" ... "{/c}") for a colour, "<b>", "<i>", "<u>" with their closing tags,
// "<f N>" ... "</f>" for font N of the window's table, "<n>" for a line break, "<x N>" for N pixels
// of space and "<v center>" (vertical centring, the labels' default). Anything else in brackets is
// shown as it is. "<<" and "{{" stand for a literal "<" and "{".
//
// Text from outside (replies, names, file names) must pass through EscapeMarkup before it is put
// into a mark-up label, so that it can never add tags of its own.
std::u16string EscapeMarkup(std::u16string_view text);

struct MarkupRun {
    std::u16string text;
    ARGB color = 0; // 0: the label's text colour
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int font = -1;          // -1: the label's font
    int spaceBefore = 0;    // pixels at 100 % from "<x N>"
    bool lineBreak = false; // the run is a line break ("<n>"); its text is empty
};

// Runs in order; adjacent text with the same look is one run. Unterminated tags are text.
std::vector<MarkupRun> ParseMarkup(std::u16string_view text);
// The text without its tags (escapes resolved), line breaks as "\n".
std::u16string StripMarkup(std::u16string_view text);
