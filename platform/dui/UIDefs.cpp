/*
 * Turns attribute strings of layouts into numbers, rectangles, sizes, colours, flags and
 * name/value lists, and does the rectangle arithmetic the controls use. The rectangle and size
 * parsers split their text on commas and read each field with ParseIntAttr. The rectangle helpers
 * treat a RECT as half-open and share RectIsEmpty as their one test of emptiness.
 */
#include "platform/dui/UIDefs.h"

#include "platform/dui/ControlUI.h"

#include <algorithm>

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// Reads the numbers of "a,b,c,d" into out; stops at the first that is missing.
void ReadNumbers(std::u16string_view value, int* out, size_t count) {
    // Each field runs to the next comma and is read with fallback 0, so "5,,7" gives 5, 0, 7.
    // Slots after the last field keep what the caller put there, so "1,2" read into four zeroes
    // gives 1, 2, 0, 0.
    size_t i = 0;
    for (size_t n = 0; n < count && i <= value.size(); ++n) {
        const size_t comma = value.find(u',', i);
        const size_t end = comma == std::u16string_view::npos ? value.size() : comma;
        out[n] = ParseIntAttr(value.substr(i, end - i), 0);
        if (comma == std::u16string_view::npos) {
            break;
        }
        i = comma + 1;
    }
}

} // namespace

// Without a control the default answers are empty strings.
std::u16string IToolTipCallBack::GetCustomToolTip(CControlUI* control) {
    return control ? control->GetToolTip() : std::u16string();
}

std::u16string IToolTipCallBack::GetCustomToolTipImage(CControlUI* control) {
    return control ? control->GetUserToolTipImage() : std::u16string();
}

// Leading blanks and one sign are skipped, and reading stops at the first non-digit: "12px" gives
// 12 and "-3" gives -3, while "", "-" or "px" give fallback.
int ParseIntAttr(std::u16string_view value, int fallback) {
    size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) {
        ++i;
    }
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) {
        negative = value[i] == u'-';
        ++i;
    }
    if (i >= value.size() || value[i] < u'0' || value[i] > u'9') {
        return fallback;
    }
    long long n = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
        // Capping at 1,000,000,000 while reading keeps a long run of digits from overflowing and
        // makes the cast to int fit.
        n = std::min<long long>(n * 10 + (value[i] - u'0'), 1'000'000'000LL);
    }
    return static_cast<int>(negative ? -n : n);
}

RECT ParseRectAttr(std::u16string_view value) {
    int v[4] = {0, 0, 0, 0};
    ReadNumbers(value, v, 4);
    return RECT{v[0], v[1], v[2], v[3]};
}

SIZE ParseSizeAttr(std::u16string_view value) {
    int v[2] = {0, 0};
    ReadNumbers(value, v, 2);
    return SIZE{v[0], v[1]};
}

ARGB ParseColorAttr(std::u16string_view value) {
    while (!value.empty() && IsBlank(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && IsBlank(value.back())) {
        value.remove_suffix(1);
    }
    if (!value.empty() && value.front() == u'#') {
        value.remove_prefix(1);
    } else if (value.size() > 2 && value[0] == u'0' && (value[1] == u'x' || value[1] == u'X')) {
        value.remove_prefix(2);
    }
    // Only six or eight hex digits are read; "#F00" or a stray letter gives 0, the "none" colour.
    if (value.size() != 6 && value.size() != 8) {
        return 0;
    }
    uint32_t color = 0;
    for (const char16_t c : value) {
        const int d = HexDigit(c);
        if (d < 0) {
            return 0;
        }
        color = (color << 4) | static_cast<uint32_t>(d);
    }
    // Six digits get an opaque alpha: "#FF8000" gives 0xFFFF8000.
    return value.size() == 6 ? (0xFF000000u | color) : color;
}

bool ParseBoolAttr(std::u16string_view value) {
    // Only "1", or "true" in any case, is true; " true" and "yes" are false.
    if (value == u"1") {
        return true;
    }
    if (value.size() != 4) {
        return false;
    }
    const char16_t* word = u"true";
    for (size_t i = 0; i < 4; ++i) {
        char16_t c = value[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

// Each value runs to the next matching quote, so the other quote kind may appear inside it: a="1"
// b='x "y"' gives (a,1) and (b,x "y"). A missing "=", an unquoted or unclosed value, or an empty
// name ends the list, keeping the pairs read so far.
std::vector<std::pair<std::u16string, std::u16string>> ParseAttributeList(std::u16string_view list) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    size_t i = 0;
    for (;;) {
        while (i < list.size() && IsBlank(list[i])) {
            ++i;
        }
        if (i >= list.size()) {
            break;
        }
        const size_t eq = list.find(u'=', i);
        if (eq == std::u16string_view::npos) {
            break;
        }
        std::u16string_view name = list.substr(i, eq - i);
        while (!name.empty() && IsBlank(name.back())) {
            name.remove_suffix(1);
        }
        size_t q = eq + 1;
        while (q < list.size() && IsBlank(list[q])) {
            ++q;
        }
        if (q >= list.size() || (list[q] != u'"' && list[q] != u'\'')) {
            break;
        }
        const char16_t quote = list[q];
        const size_t close = list.find(quote, q + 1);
        if (close == std::u16string_view::npos || name.empty()) {
            break;
        }
        out.emplace_back(std::u16string(name), std::u16string(list.substr(q + 1, close - q - 1)));
        i = close + 1;
    }
    return out;
}

bool RectIsEmpty(const RECT& rc) {
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

bool RectContains(const RECT& rc, POINT pt) {
    // Right and bottom edges are outside: {0,0,10,10} holds (9,9) but not (10,0).
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

bool RectIntersects(const RECT& a, const RECT& b) {
    return !RectIsEmpty(RectIntersect(a, b));
}

RECT RectIntersect(const RECT& a, const RECT& b) {
    // {0,0,10,10} and {5,5,20,20} overlap in {5,5,10,10}; disjoint rectangles give an inverted
    // one, which is replaced by the all-zero rectangle.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (RectIsEmpty(r)) {
        return RECT{};
    }
    return r;
}

RECT RectUnion(const RECT& a, const RECT& b) {
    // An empty rectangle never stretches the union.
    if (RectIsEmpty(a)) {
        return b;
    }
    if (RectIsEmpty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT RectInflate(const RECT& rc, int dx, int dy) {
    return RECT{rc.left - dx, rc.top - dy, rc.right + dx, rc.bottom + dy};
}

RECT RectDeflate(const RECT& rc, const RECT& inset) {
    // {0,0,100,50} less {10,5,10,5} is {10,5,90,45}.
    return RECT{rc.left + inset.left, rc.top + inset.top, rc.right - inset.right, rc.bottom - inset.bottom};
}

RECT RectOffset(const RECT& rc, int dx, int dy) {
    return RECT{rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
}
