/*
 * Converts single CSV fields to and from a form that fits on one physical line. CsvQuoteField
 * turns UTF-16 into UTF-8, escapes it with CsvEscape and wraps it in quotes when it holds a comma
 * or a quote. CsvSplitLine splits a line on unquoted commas and passes each field through
 * CsvUnescape. Doubled quotes are undone by the splitter's quote handling, not by CsvUnescape, so
 * the two unescaping steps together invert CsvEscape.
 */
#include "foundation/Csv.h"

#include "foundation/TextUtils.h"

void CsvEscape(std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\n':
            out += "^J";
            break;
        case '\r':
            out += "^M";
            break;
        case '"':
            out += "\"\"";
            break;
        case '^':
            out += "^^";
            break;
        default:
            out += c;
        }
    }
    text = std::move(out);
}

std::string CsvQuoteField(std::u16string_view field) {
    std::string text = Utf16ToUtf8(field);
    // An empty field stays empty rather than becoming a pair of quotes.
    if (text.empty()) {
        return text;
    }
    // Escaping adds no comma and only doubles existing quotes, so testing the raw text gives the
    // same answer as testing the escaped text.
    const bool quote = text.find_first_of(",\"") != std::string::npos;
    CsvEscape(text);
    return quote ? "\"" + text + "\"" : text;
}

void CsvUnescape(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only "^J", "^M" and "^^" are sequences; a caret before any other character, or a final
        // lone caret, is copied as is, so "^X" stays "^X".
        if (text[i] == '^' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'J' || next == 'M' || next == '^') {
                out += next == 'J' ? '\n' : next == 'M' ? '\r' : '^';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    text = std::move(out);
}

size_t CsvSplitLine(std::vector<std::string>& fields, std::string_view line) {
    fields.clear();
    // Everything from the first NUL on is ignored.
    if (const size_t nul = line.find('\0'); nul != std::string_view::npos) {
        line = line.substr(0, nul);
    }
    if (line.empty()) {
        return 0;
    }
    std::string field;
    bool inQuotes = false;
    size_t i = 0;
    // A quote opens quoting only at the start of the line or right after a comma; a quote inside
    // an unquoted field is kept as a plain character.
    if (line[0] == '"') {
        inQuotes = true;
        i = 1;
    }
    auto finish = [&] {
        CsvUnescape(field);
        fields.push_back(std::move(field));
        field.clear();
    };
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ',' && !inQuotes) {
            finish();
            if (i + 1 < line.size() && line[i + 1] == '"') {
                inQuotes = true;
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == '"' && inQuotes) {
            // Inside quotes a doubled quote yields one quote, so "a""b",c gives the fields a"b and
            // c.
            if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                // After a closing quote, characters up to the next comma are still appended to the
                // same field.
                inQuotes = false;
            }
        } else {
            field += c;
        }
    }
    // The last field is always pushed, so "a," yields two fields, "a" and an empty one.
    finish();
    return fields.size();
}
