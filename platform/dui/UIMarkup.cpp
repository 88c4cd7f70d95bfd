/*
 * Parses label mark-up into styled runs. ParseMarkup scans the text and hands each bracketed body
 * to ApplyTag. ApplyTag pushes a changed copy of the current style onto a stack, pops it on a
 * known closing tag, or records a line break or pending space. Plain text becomes runs carrying
 * the style on top of the stack. EscapeMarkup doubles opening brackets so that its output parses
 * back to the original text, and StripMarkup flattens the runs into plain text.
 */
#include "platform/dui/UIMarkup.h"

#include <algorithm>

namespace {

// One level of the style stack; colour 0 and font -1 mean the label's own.
struct Style {
    ARGB color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int font = -1;
};

// A run opened by "<x N>" space, or a line-break run, takes no more text, so later text of the
// same look starts a new run.
bool SameLook(const MarkupRun& run, const Style& style) {
    return run.color == style.color && run.bold == style.bold && run.italic == style.italic &&
           run.underline == style.underline && run.font == style.font && !run.lineBreak && run.spaceBefore == 0;
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Applies one tag body (between the brackets); false when it is not a tag we know.
bool ApplyTag(std::u16string_view body, std::vector<Style>& stack, std::vector<MarkupRun>& runs, int& pendingSpace) {
    body = Trim(body);
    if (body.empty()) {
        return false;
    }
    const bool closing = body.front() == u'/';
    if (closing) {
        body.remove_prefix(1);
    }
    // The name ends at the first space: "<c #FF0000>" has name "c" and argument "#FF0000", while
    // "<b x>" is unknown because b takes no argument.
    const size_t blank = body.find(u' ');
    const std::u16string_view name = body.substr(0, blank);
    const std::u16string_view arg =
        blank == std::u16string_view::npos ? std::u16string_view() : Trim(body.substr(blank));
    auto push = [&](auto change) {
        Style next = stack.back();
        change(next);
        stack.push_back(next);
    };
    if (closing) {
        if (name != u"c" && name != u"b" && name != u"i" && name != u"u" && name != u"f") {
            return false;
        }
        // Any known closing name pops only the top level, whatever opened it, so "<b><i>x</b>y"
        // leaves y bold. The base style is never popped.
        if (stack.size() > 1) {
            stack.pop_back();
        }
        return true;
    }
    if (name == u"c") {
        const ARGB color = ParseColorAttr(arg);
        // A colour that reads as 0 rejects the tag, so the tag is shown as text.
        if (color == 0) {
            return false;
        }
        push([color](Style& s) { s.color = color; });
        return true;
    }
    if (name == u"b" && arg.empty()) {
        push([](Style& s) { s.bold = true; });
        return true;
    }
    if (name == u"i" && arg.empty()) {
        push([](Style& s) { s.italic = true; });
        return true;
    }
    if (name == u"u" && arg.empty()) {
        push([](Style& s) { s.underline = true; });
        return true;
    }
    if (name == u"f" && !arg.empty()) {
        // An unreadable font number gives -1, the label's font.
        const int font = ParseIntAttr(arg, -1);
        push([font](Style& s) { s.font = font; });
        return true;
    }
    if (name == u"n" && arg.empty()) {
        MarkupRun run;
        run.lineBreak = true;
        runs.push_back(run);
        return true;
    }
    if (name == u"x" && !arg.empty()) {
        // Negative widths count as 0, and several "<x N>" before the same text add up.
        pendingSpace += std::max(0, ParseIntAttr(arg, 0));
        return true;
    }
    if (name == u"v") {
        return true; // labels centre vertically already
    }
    return false;
}

} // namespace

std::u16string EscapeMarkup(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 4);
    for (const char16_t c : text) {
        out += c;
        if (c == u'<' || c == u'{') {
            out += c;
        }
    }
    return out;
}

std::vector<MarkupRun> ParseMarkup(std::u16string_view text) {
    std::vector<MarkupRun> runs;
    std::vector<Style> stack(1);
    int pendingSpace = 0;
    auto append = [&](std::u16string_view piece) {
        if (piece.empty()) {
            return;
        }
        const Style& style = stack.back();
        if (!runs.empty() && pendingSpace == 0 && SameLook(runs.back(), style)) {
            runs.back().text += piece;
            return;
        }
        MarkupRun run;
        run.text = piece;
        run.color = style.color;
        run.bold = style.bold;
        run.italic = style.italic;
        run.underline = style.underline;
        run.font = style.font;
        run.spaceBefore = pendingSpace;
        pendingSpace = 0;
        runs.push_back(std::move(run));
    };
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c != u'<' && c != u'{') {
            const size_t next = text.find_first_of(u"<{", i);
            const size_t end = next == std::u16string_view::npos ? text.size() : next;
            append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // A doubled bracket is one literal character: "<<b>" gives the text "<b>".
        if (i + 1 < text.size() && text[i + 1] == c) {
            append(text.substr(i, 1));
            i += 2;
            continue;
        }
        const char16_t close = c == u'<' ? u'>' : u'}';
        const size_t end = text.find(close, i + 1);
        // For an unclosed bracket or an unknown tag, only the bracket is emitted below and the
        // rest is read on as ordinary text, so "<z>" shows as "<z>".
        if (end != std::u16string_view::npos && ApplyTag(text.substr(i + 1, end - i - 1), stack, runs, pendingSpace)) {
            i = end + 1;
            continue;
        }
        append(text.substr(i, 1));
        ++i;
    }
    return runs;
}

std::u16string StripMarkup(std::u16string_view text) {
    std::u16string out;
    for (const MarkupRun& run : ParseMarkup(text)) {
        // The pixels of "<x N>" are dropped; only line breaks leave a mark.
        if (run.lineBreak) {
            out += u'\n';
        } else {
            out += run.text;
        }
    }
    return out;
}
