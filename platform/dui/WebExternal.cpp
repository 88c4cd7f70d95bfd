/*
 * Helpers behind window.external dispatch: they name dispatch results for the page, match method
 * names without regard to ASCII case, and convert page values to the Int32 or String parameter a
 * method declares. ConvertWebValue picks a path by parameter type and then by the alternative the
 * value holds. It rejects anything it cannot convert, so the caller can answer with a type
 * mismatch.
 */
#include "platform/dui/WebExternal.h"

#include <cmath>
#include <cstdio>
#include <limits>

std::string DispatchErrorName(HRESULT result) {
    switch (result) {
    case S_OK:
        return {};
    case DISP_E_MEMBERNOTFOUND:
        return "DISP_E_MEMBERNOTFOUND";
    case DISP_E_TYPEMISMATCH:
        return "DISP_E_TYPEMISMATCH";
    case DISP_E_UNKNOWNNAME:
        return "DISP_E_UNKNOWNNAME";
    case DISP_E_NONAMEDARGS:
        return "DISP_E_NONAMEDARGS";
    case DISP_E_BADPARAMCOUNT:
        return "DISP_E_BADPARAMCOUNT";
    default:
        // Any code not listed, other failures included, is reported under this one name.
        return "E_FAIL";
    }
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Only A-Z are folded; every other code unit must match exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

bool ToInt32(double number, int32_t& out) {
    if (!std::isfinite(number)) {
        return false;
    }
    // Halves go to the even neighbour, as the first platform's number conversion did.
    const double rounded = std::nearbyint(number);
    // Checked after rounding, so 2147483647.4 passes and 2147483647.6 rounds to 2147483648 and
    // fails.
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = static_cast<int32_t>(rounded);
    return true;
}

bool ParseInt32(std::u16string_view text, int32_t& out) {
    // Only ASCII spaces are trimmed; a tab or other blank fails the digit check below.
    while (!text.empty() && text.front() == u' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == u' ') {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // At most ten digits keep the int64 sum from overflowing. The range check below then rejects
    // values like 9999999999 or 2147483648, while -2147483648 passes. A lone sign leaves empty
    // text and fails here.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    int64_t value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
        value = value * 10 + (c - u'0');
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

std::u16string NumberText(double number) {
    char buffer[32];
    // Fifteen significant digits: 0.1 gives 0.1 and 1e21 gives 1e+21. The resulting ASCII bytes
    // are widened one by one.
    std::snprintf(buffer, sizeof buffer, "%.15g", number);
    const std::string text(buffer);
    return std::u16string(text.begin(), text.end());
}

} // namespace

bool ConvertWebValue(const WebValue& value, WebArgType type, WebArg& out) {
    if (type == WebArgType::Int32) {
        int32_t number = 0;
        if (const auto* d = std::get_if<double>(&value)) {
            if (!ToInt32(*d, number)) {
                return false;
            }
        } else if (const auto* b = std::get_if<bool>(&value)) {
            // True converts to -1 and false to 0.
            number = *b ? -1 : 0;
        } else if (const auto* s = std::get_if<std::u16string>(&value)) {
            if (!ParseInt32(*s, number)) {
                return false;
            }
        } else {
            // Nothing (null or undefined) has no integer form.
            return false;
        }
        out = number;
        return true;
    }
    if (const auto* s = std::get_if<std::u16string>(&value)) {
        out = *s;
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d)) {
            return false;
        }
        out = NumberText(*d);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        // A boolean passed to a text parameter becomes the word True or False.
        out = std::u16string(*b ? u"True" : u"False");
    } else {
        return false;
    }
    return true;
}
