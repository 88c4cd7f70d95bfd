/*
 * Converts text between UTF-16, UTF-8 and the CP936 (GBK) code page, and provides the string, URL,
 * keyword-highlight and hotkey-text helpers built on those conversions. The UTF-8 paths are
 * hand-written. The GBK paths go through iconv descriptors kept one per thread and direction, and
 * each call resets them before converting. Most converters first cut their input at the first NUL.
 * The UTF-8 decoder is sized by a pre-count and retried once with a larger buffer. ReplaceAllW's
 * byte-wise FindUnits search underlies LineBreaksToSpaces and StripExternalTag.
 */
#include "foundation/TextUtils.h"

#include "foundation/Constants.h"
#include "foundation/Digest.h"
#include "foundation/Logger.h"
#include "platform/dui/UIMarkup.h"
#include "platform/win/VirtualKeys.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Written for each ill-formed UTF-8 sequence and each unpaired surrogate.
constexpr char16_t kReplacement = 0xFFFD;

// Both overloads cut the view at its first NUL, so the converters calling them treat input as a C
// string: u"ab\0cd" is handled as u"ab".
std::u16string_view UpToNul(std::u16string_view text) {
    const size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

std::string_view UpToNul(std::string_view text) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Picks 1 to 4 bytes by the size of cp, e.g. 0xE9 gives 0xC3 0xA9; Utf16ToUtf8 only passes values
// that are not surrogates and at most 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One iconv descriptor per thread and direction: opening one per call would dominate the cost of
// the many short conversions (pinyin, cache names).
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Valid()) {
            iconv_close(m_cd);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open reports failure with (iconv_t)-1, so a descriptor that failed to open is neither
    // closed nor handed out.
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Opened on a thread's first call and closed when that thread ends; nullptr when iconv cannot open
// the conversion, which the callers answer with empty text.
iconv_t GbkToUtf16Handle() {
    thread_local IconvHandle handle("UTF-16LE", "CP936");
    return handle.Valid() ? handle.Get() : nullptr;
}

iconv_t Utf16ToGbkHandle() {
    thread_local IconvHandle handle("CP936", "UTF-16LE");
    return handle.Valid() ? handle.Get() : nullptr;
}

} // namespace

// Three bytes per unit is the worst case, since a surrogate pair takes four bytes for its two
// units.
std::string Utf16ToUtf8(std::u16string_view text) {
    text = UpToNul(text);
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

namespace {

// Decodes text into out from its start, cut to the units written; false when out was too short.
bool DecodeUtf8Into(std::string_view text, std::u16string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // The caller sizes out; end guards every write, so a short buffer ends the call with false
    // instead of writing past it.
    char16_t* o = out.data();
    const char16_t* const end = o + out.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII (pinyin columns are all ASCII) eight bytes at a time.
        while (n - i >= 8 && end - o >= 8) {
            uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            // Any set high bit means a non-ASCII byte, left to the byte-wise code below.
            if (word & 0x8080808080808080ULL) {
                break;
            }
            for (size_t k = 0; k < 8; ++k) {
                o[k] = static_cast<char16_t>(s[i + k]);
            }
            i += 8;
            o += 8;
        }
        if (i == n) {
            break;
        }
        const unsigned char b = s[i];
        // Checked before this step writes; a character beyond U+FFFF checks again for its second
        // unit.
        if (o == end) {
            return false;
        }
        if (b < 0x80) {
            *o++ = static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // The three-byte form of most CJK characters, whose second byte has no narrower range.
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && n - i >= 3 && (s[i + 1] & 0xC0) == 0x80 &&
            (s[i + 2] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            // Bytes E4 B8 AD give (0x4 << 12) | (0x38 << 6) | 0x2D = 0x4E2D.
            i += 3;
            continue;
        }
        // Lead byte: number of continuation bytes and the allowed range of the first one, so that
        // overlong forms, surrogates and values above U+10FFFF are refused.
        int extra;
        // lo and hi bound only the first continuation byte: E0 needs at least A0, ED at most 9F,
        // F0 at least 90, F4 at most 8F.
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
            if (b == 0xE0) {
                lo = 0xA0;
            } else if (b == 0xED) {
                hi = 0x9F;
            }
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
            if (b == 0xF0) {
                lo = 0x90;
            } else if (b == 0xF4) {
                hi = 0x8F;
            }
        } else {
            *o++ = kReplacement;
            // Bytes 80–C1 and F5–FF cannot begin a character, so each becomes one U+FFFD.
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            const unsigned char cb = s[j];
            const unsigned char minB = k == 0 ? lo : 0x80;
            const unsigned char maxB = k == 0 ? hi : 0xBF;
            if (cb < minB || cb > maxB) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cb & 0x3F);
        }
        if (!ok) {
            // The maximal ill-formed prefix becomes one replacement character.
            *o++ = kReplacement;
            // j stops at the refused byte, which is decoded afresh: E4 B8 41 gives U+FFFD, then
            // 'A'.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            if (end - o < 2) {
                return false;
            }
            // 0x1F600 - 0x10000 = 0xF600, giving units 0xD83D and 0xDE00.
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        i = j;
    }
    // The pre-count can exceed what is written, e.g. an F5 byte counts two units but yields one.
    out.resize(static_cast<size_t>(o - out.data()));
    return true;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    text = UpToNul(text);
    // Well-formed text takes one unit for each byte that does not continue a character and one
    // more for a character beyond U+FFFF, so the result is allocated at its size (Chinese text
    // takes a third of its bytes; a knowledge tree holds tens of megabytes of it). Malformed text
    // may take more, never more units than bytes.
    size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // E4 B8 AD counts 1; F0 9F 98 80 counts 2, its lead byte once plus once for b >= 0xF0.
        units += static_cast<size_t>((b & 0xC0) != 0x80) + static_cast<size_t>(b >= 0xF0);
    }
    std::u16string out(units, u'\0');
    // A lone continuation byte counts zero yet yields U+FFFD, so "\x80" estimates 0 units and
    // fails; the retry allows one unit per byte, which no input exceeds.
    if (!DecodeUtf8Into(text, out)) {
        out.assign(text.size(), u'\0');
        DecodeUtf8Into(text, out);
    }
    return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
    text = UpToNul(text);
    if (text.empty()) {
        return {};
    }
    iconv_t cd = GbkToUtf16Handle();
    if (!cd) {
        return {};
    }
    // Resets the shift state the reused descriptor may hold from an earlier call that stopped on
    // an error.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::u16string out;
    // Should a call fill this buffer, iconv fails with E2BIG and the loop keeps what was produced
    // and calls again.
    std::string buffer(text.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const size_t produced = buffer.size() - outLeft;
        // iconv writes UTF-16LE, so each unit is rebuilt low byte first.
        for (size_t k = 0; k + 1 < produced; k += 2) {
            out += static_cast<char16_t>(static_cast<unsigned char>(buffer[k]) |
                                         (static_cast<unsigned char>(buffer[k + 1]) << 8));
        }
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // An invalid or cut byte sequence: one "?" for the byte, then go on.
            out += u'?';
            // The bad byte is skipped, so "A\x81" with nothing after the \x81 gives "A?".
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
    text = UpToNul(text);
    if (text.empty()) {
        return {};
    }
    iconv_t cd = Utf16ToGbkHandle();
    if (!cd) {
        return {};
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Each unit is written low byte first by hand, matching the UTF-16LE the descriptor was opened
    // for on any host.
    std::string bytes(text.size() * 2, '\0');
    for (size_t k = 0; k < text.size(); ++k) {
        bytes[2 * k] = static_cast<char>(text[k] & 0xFF);
        bytes[2 * k + 1] = static_cast<char>(text[k] >> 8);
    }
    std::string out;
    std::string buffer(text.size() * 2 + 8, '\0');
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // A character GBK lacks (or an unpaired surrogate) becomes the default character.
            out += '?';
            const auto unit =
                static_cast<char16_t>(static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8));
            size_t skip = 2;
            // A high surrogate followed by a low one is skipped as one four-byte step, so such a
            // pair gives a single "?".
            if (IsHighSurrogate(unit) && inLeft >= 4) {
                const auto next =
                    static_cast<char16_t>(static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8));
                if (IsLowSurrogate(next)) {
                    skip = 4;
                }
            }
            // Keeps the skip within the bytes still left.
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// Folds unit by unit, so the result keeps the text's length and positions, which HighlightKeyword
// relies on.
std::u16string ToLowerW(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        c = ToLowerUnit(c);
    }
    return out;
}

// -1 for anything but 0–9, a–f and A–F; 'b' gives 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Only A–Z change; every other byte, including UTF-8 sequences, is kept.
std::string ToLowerA(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

namespace {

// Strips leading and trailing units found in chars; text made only of them gives empty: "  ab "
// with " " gives "ab".
template <typename CharT>
std::basic_string<CharT> TrimImpl(std::basic_string_view<CharT> text, std::basic_string_view<CharT> chars) {
    const size_t first = text.find_first_not_of(chars);
    if (first == std::basic_string_view<CharT>::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(chars);
    return std::basic_string<CharT>(text.substr(first, last - first + 1));
}

// An empty search would match forever and returns at once. Searching resumes after the inserted
// text, so replacing "a" with "aa" in "aa" gives "aaaa" and ends.
template <typename CharT>
void ReplaceAllImpl(std::basic_string<CharT>& text, std::basic_string_view<CharT> search,
                    std::basic_string_view<CharT> replacement) {
    if (search.empty()) {
        return;
    }
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::basic_string<CharT>::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

// Where search first occurs in text at or after pos; npos when nowhere. The standard library
// looks for a UTF-16 unit one unit at a time; memchr looks for one of its bytes many at a time,
// and a byte found at the wrong place in its unit is passed over. Of the unit's two bytes the
// one that is not zero is looked for, so that ASCII text does not stop the search at every unit.
size_t FindUnits(std::u16string_view text, std::u16string_view search, size_t pos) {
    const size_t n = search.size();
    if (n == 0 || pos > text.size() || text.size() - pos < n) {
        return std::u16string_view::npos;
    }
    const char16_t first = search.front();
    unsigned char unitBytes[sizeof(char16_t)];
    std::memcpy(unitBytes, &first, sizeof first);
    // The first unit's bytes in memory order pick the side: 0x0061 on a little-endian host is 61
    // 00, side 0; 0x4E00 is 00 4E, side 1.
    const size_t side = unitBytes[0] != 0 ? 0 : 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t lastStart = text.size() - n;
    size_t unit = pos;
    while (unit <= lastStart) {
        const size_t from = unit * sizeof(char16_t) + side;
        // Reaches the side byte of the last possible start: 5 units, a 2-unit search and unit 0
        // give lastStart 3 and 7 bytes, ending at byte 6 + side.
        const size_t length = (lastStart - unit) * sizeof(char16_t) + 1;
        const auto* hit = static_cast<const unsigned char*>(std::memchr(bytes + from, unitBytes[side], length));
        if (!hit) {
            return std::u16string_view::npos;
        }
        const size_t offset = static_cast<size_t>(hit - bytes);
        unit = offset / sizeof(char16_t);
        // The full compare confirms a candidate; a mismatch resumes at the next unit.
        if (offset % sizeof(char16_t) == side && text.compare(unit, n, search) == 0) {
            return unit;
        }
        ++unit;
    }
    return std::u16string_view::npos;
}

// Separator goes only between pieces: {"a","b","c"} with "," gives "a,b,c"; no pieces give empty
// text.
template <typename CharT>
std::basic_string<CharT> JoinImpl(const std::vector<std::basic_string<CharT>>& pieces,
                                  std::basic_string_view<CharT> separator) {
    std::basic_string<CharT> out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

} // namespace

std::string TrimString(std::string_view text, std::string_view chars) {
    return TrimImpl(text, chars);
}

std::u16string TrimW(std::u16string_view text, std::u16string_view chars) {
    return TrimImpl(text, chars);
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
    ReplaceAllImpl(text, search, replacement);
}

// FindUnits returns npos for an empty search, so that case also ends at once; searching resumes
// after each replacement.
void ReplaceAllW(std::u16string& text, std::u16string_view search, std::u16string_view replacement) {
    size_t pos = 0;
    while ((pos = FindUnits(text, search, pos)) != std::u16string_view::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

// Splits at any single separator character, trims spaces off each piece and drops empty ones,
// replacing out: "a, ,b" with "," gives {"a","b"} and 2.
size_t SplitString(std::string_view text, std::string_view separators, std::vector<std::string>& out) {
    out.clear();
    size_t start = 0;
    // <= lets the last piece, ending at size, be taken; start then passes size.
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string piece = TrimString(text.substr(start, end - start), " ");
        if (!piece.empty()) {
            out.push_back(std::move(piece));
        }
        start = end + 1;
    }
    return out.size();
}

// Always true. Pieces lacking the separator or with an empty key are skipped, and emplace keeps a
// repeated key's first value: "a=1;b=2;a=3" gives a=1, b=2. The value begins one character after
// the separator's position.
bool ParseKeyValueList(std::string_view text, std::string_view pairSeparators, std::string_view keyValueSeparator,
                       std::map<std::string, std::string>& out) {
    out.clear();
    std::vector<std::string> pieces;
    SplitString(text, pairSeparators, pieces);
    for (const std::string& piece : pieces) {
        const size_t pos = keyValueSeparator.empty() ? std::string::npos : piece.find(keyValueSeparator);
        if (pos == std::string::npos) {
            continue;
        }
        std::string key = piece.substr(0, pos);
        if (!key.empty()) {
            out.emplace(std::move(key), piece.substr(pos + 1));
        }
    }
    return true;
}

std::string JoinStrings(const std::vector<std::string>& pieces, std::string_view separator) {
    return JoinImpl(pieces, separator);
}

std::u16string JoinW(const std::vector<std::u16string>& pieces, std::u16string_view separator) {
    return JoinImpl(pieces, separator);
}

// Unlike SplitString, appends without clearing out, returns out's whole size and splits at a whole
// string. Empty text or separator returns 0: u"a||b" on u"|" gives a, b, or a, "", b with
// keepEmpty.
size_t SplitW(std::vector<std::u16string>& out, std::u16string_view text, std::u16string_view separator, bool trim,
              bool keepEmpty) {
    if (text.empty() || separator.empty()) {
        return 0;
    }
    auto add = [&](std::u16string_view piece) {
        std::u16string value = trim ? TrimW(piece, u" ") : std::u16string(piece);
        if (!value.empty() || keepEmpty) {
            out.push_back(std::move(value));
        }
    };
    size_t start = 0;
    for (size_t pos; (pos = text.find(separator, start)) != std::u16string_view::npos;) {
        add(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    add(text.substr(start));
    return out.size();
}

// Entries are trimmed of spaces and empty ones dropped.
std::vector<std::u16string> SplitImageList(std::u16string_view text) {
    std::vector<std::u16string> out;
    SplitW(out, text, kImageListSeparator, true, false);
    return out;
}

// CR, LF, CRLF and vertical tab each become one CRLF: "a\r\nb\nc\v" gives "a\r\nb\r\nc\r\n"; an
// eighth extra is reserved for growth.
std::u16string ConvertToCrLf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else if (c == u'\n' || c == u'\v') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// CRLF and lone CR become LF; vertical tabs, unlike in ConvertToCrLf, stay.
std::u16string ConvertToLf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// kCrLf is replaced before kCr and kLf, so a sequence matching kCrLf becomes one kBlank rather
// than two; the ends are then trimmed.
std::u16string LineBreaksToSpaces(std::u16string_view text) {
    std::u16string out(text);
    ReplaceAllW(out, kCrLf, kBlank);
    ReplaceAllW(out, kCr, kBlank);
    ReplaceAllW(out, kLf, kBlank);
    ReplaceAllW(out, kTab, kBlank);
    return TrimW(out, kBlank);
}

// Removes the tag wherever it occurs, then trims kBlank from both ends.
std::u16string StripExternalTag(std::u16string_view text) {
    std::u16string out(text);
    ReplaceAllW(out, u"[外部]", u"");
    return TrimW(out, kBlank);
}

// The digest is of the GBK form, so units Utf16ToAnsi cannot convert all hash as "?".
std::u16string Md5Name(std::u16string_view text) {
    if (UpToNul(text).empty()) {
        return {};
    }
    return AsciiToUtf16(Md5Hex(Utf16ToAnsi(text)));
}

// Only the length of 11 units and the leading '1' are checked.
bool IsMobileNumber(std::u16string_view text) {
    return text.size() == 11 && text[0] == u'1';
}

std::u16string HighlightKeyword(std::u16string_view text, const std::set<std::u16string>& keywords) {
    // The result goes into mark-up labels: the text itself (a reply, from outside) is escaped so
    // that it can never add tags of its own.
    if (text.empty() || keywords.empty()) {
        return EscapeMarkup(text);
    }
    // Matches are found folded, yet marks index the original text, valid because ToLowerW keeps
    // positions.
    const std::u16string folded = ToLowerW(text);
    std::vector<bool> marks(text.size(), false);
    for (const std::u16string& keyword : keywords) {
        if (keyword.empty()) {
            continue;
        }
        const std::u16string foldedKeyword = ToLowerW(keyword);
        // Each keyword's search resumes after its match; matches of different keywords may overlap
        // and merge in marks.
        for (size_t pos = folded.find(foldedKeyword); pos != std::u16string::npos;
             pos = folded.find(foldedKeyword, pos + foldedKeyword.size())) {
            std::fill(marks.begin() + static_cast<std::ptrdiff_t>(pos),
                      marks.begin() + static_cast<std::ptrdiff_t>(pos + foldedKeyword.size()), true);
        }
    }
    std::u16string out;
    out.reserve(text.size() + 16);
    // Equally marked runs are escaped separately and marked ones wrapped, so touching matches
    // share one tag: "Hello" with {"ll","lo"} gives "He<c #FF0000>llo</c>".
    for (size_t i = 0; i < text.size();) {
        const bool marked = marks[i];
        const size_t start = i;
        while (i < text.size() && marks[i] == marked) {
            ++i;
        }
        const std::u16string run = EscapeMarkup(text.substr(start, i - start));
        out += marked ? u"<c #FF0000>" + run + u"</c>" : run;
    }
    return out;
}

// Each unit from 0x4E02 to 0xFA29 becomes its own keyword and ends the pending run; a space ends
// it too. "ab", a space, one such unit, then "c" give three keywords; the set drops duplicates.
void SplitKeywordTokens(std::u16string_view text, std::set<std::u16string>& keywords) {
    keywords.clear();
    std::u16string run;
    auto flush = [&] {
        if (!run.empty()) {
            keywords.insert(run);
            run.clear();
        }
    };
    for (const char16_t c : text) {
        if (c >= 0x4E02 && c <= 0xFA29) {
            flush();
            keywords.insert(std::u16string(1, c));
        } else if (c == u' ') {
            flush();
        } else {
            run += c;
        }
    }
    flush();
}

// Only ASCII letters and digits are kept; a space becomes "+"; every other byte, "-", "." and "_"
// included, becomes "%" and two upper-case hex digits: "a b/" gives "a+b%2F".
std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            out += ch;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

// The UTF-8 bytes are escaped, so "é" gives "%C3%A9"; the ASCII result widens back exactly.
std::u16string UrlEncodeW(std::u16string_view text) {
    return Utf8ToUtf16(UrlEncode(Utf16ToUtf8(text)));
}

// Exact, case-sensitive match against kReservedHotkeys.
bool IsReservedHotkey(std::u16string_view hotkeyText) {
    return std::find(kReservedHotkeys.begin(), kReservedHotkeys.end(), hotkeyText) != kReservedHotkeys.end();
}

// 0x30–0x39 and 0x41–0x5A are codes CharacterOfKey returns as the characters '0'–'9' and 'A'–'Z';
// of the function keys only F1 to F10 pass.
bool IsHotkeyKey(unsigned vk) {
    return vk == VK_SPACE || (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) ||
           (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_MULTIPLY || vk == VK_ADD || vk == VK_SUBTRACT ||
           vk == VK_DECIMAL || vk == VK_DIVIDE || (vk >= VK_F1 && vk <= VK_F10) || (vk >= VK_OEM_1 && vk <= VK_OEM_3) ||
           (vk >= VK_OEM_4 && vk <= VK_OEM_7);
}

namespace {

// The character the US keyboard layout gives each accepted key with no modifier down, as the
// stored hotkey texts were made on it.
char16_t CharacterOfKey(unsigned vk) {
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) {
        return static_cast<char16_t>(vk);
    }
    // VK_NUMPAD7 gives '7' by its offset from VK_NUMPAD0.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
    }
    switch (vk) {
    case VK_MULTIPLY:
        return u'*';
    case VK_ADD:
        return u'+';
    case VK_SUBTRACT:
        return u'-';
    case VK_DECIMAL:
        return u'.';
    case VK_DIVIDE:
        return u'/';
    case VK_OEM_1:
        return u';';
    case VK_OEM_PLUS:
        return u'=';
    case VK_OEM_COMMA:
        return u',';
    case VK_OEM_MINUS:
        return u'-';
    case VK_OEM_PERIOD:
        return u'.';
    case VK_OEM_2:
        return u'/';
    case VK_OEM_3:
        return u'`';
    case VK_OEM_4:
        return u'[';
    case VK_OEM_5:
        return u'\\';
    case VK_OEM_6:
        return u']';
    case VK_OEM_7:
        return u'\'';
    default:
        return 0;
    }
}

} // namespace

// Keys IsHotkeyKey refuses give empty text; VK_F5 gives "F5".
std::u16string VirtualKeyToText(unsigned vk) {
    std::u16string text;
    if (!IsHotkeyKey(vk)) {
        return text;
    }
    if (vk >= VK_F1 && vk <= VK_F10) {
        text = u"F" + AsciiToUtf16(std::to_string(vk - VK_F1 + 1));
    } else if (vk == VK_SPACE) {
        text = u"空格";
    } else if (const char16_t c = CharacterOfKey(vk); c != 0) {
        // The prefix on VK_NUMPAD0 to VK_DIVIDE keeps VK_SUBTRACT apart from VK_OEM_MINUS and
        // VK_DECIMAL from VK_OEM_PERIOD, which share characters.
        if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) {
            text = u"小";
        }
        text += c;
    }
    Logger::GetInstance().Info("Virtual Key " + std::to_string(vk) + " -> " + Utf16ToUtf8(text));
    return text;
}

// Each byte is widened by its unsigned value, so bytes above 0x7F become U+0080–U+00FF rather than
// being decoded as UTF-8.
std::u16string AsciiToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    return out;
}
