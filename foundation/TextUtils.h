#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Conversions between wide text (UTF-16) and narrow text (UTF-8 or the ANSI code page, GBK), and
// the small string tools every part of the system uses. None keeps state; none throws on bad text.

// Each conversion reads its input up to the first NUL and gives an empty string for empty input.
// Malformed UTF-8 and unpaired surrogates become U+FFFD; characters GBK lacks become "?".
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);

// Locale-free lower-casing: only A to Z change, as the system has always compared text.
std::u16string ToLowerW(std::u16string_view text);
std::string ToLowerA(std::string_view text);
// The value of one hex digit (either case), or -1.
int HexValue(char c);
inline char16_t ToLowerUnit(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

std::string TrimString(std::string_view text, std::string_view chars);
std::u16string TrimW(std::u16string_view text, std::u16string_view chars);
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);
void ReplaceAllW(std::u16string& text, std::u16string_view search, std::u16string_view replacement);
// Clears out; cuts at every character of separators; trims blanks; keeps non-empty pieces.
size_t SplitString(std::string_view text, std::string_view separators, std::vector<std::string>& out);
// 'a=1&b=2' style lists; the first value of a repeated key stays. Always true.
bool ParseKeyValueList(std::string_view text, std::string_view pairSeparators, std::string_view keyValueSeparator,
                       std::map<std::string, std::string>& out);
std::string JoinStrings(const std::vector<std::string>& pieces, std::string_view separator);
std::u16string JoinW(const std::vector<std::u16string>& pieces, std::u16string_view separator);
// Appends to out (never clears it); returns out's size, or 0 when text or separator is empty.
size_t SplitW(std::vector<std::u16string>& out, std::u16string_view text, std::u16string_view separator, bool trim,
              bool keepEmpty);
std::vector<std::u16string> SplitImageList(std::u16string_view text);

std::u16string ConvertToCrLf(std::u16string_view text);
std::u16string ConvertToLf(std::u16string_view text);
// The one-line preview of a reply.
std::u16string LineBreaksToSpaces(std::u16string_view text);
std::u16string StripExternalTag(std::u16string_view text);
// MD5 of the text's GBK bytes as 32 lowercase hex digits; empty for an empty text.
std::u16string Md5Name(std::u16string_view text);
bool IsMobileNumber(std::u16string_view text);

// Search-result mark-up: every run of matched characters is wrapped in "<c #FF0000>...</c>"; the
// text's own "<" and "{" are escaped (EscapeMarkup), so a reply cannot add mark-up.
std::u16string HighlightKeyword(std::u16string_view text, const std::set<std::u16string>& keywords);
// Splits a search text into its keyword set: CJK characters alone, other runs cut at blanks.
void SplitKeywordTokens(std::u16string_view text, std::set<std::u16string>& keywords);

// Query-value encoding of the whole system: ASCII letters and digits stay, a blank becomes "+",
// every other byte "%XX" with upper-case hex ("-", ".", "_", "~" included).
std::string UrlEncode(std::string_view text);
std::u16string UrlEncodeW(std::u16string_view text);

// Hotkey texts.
bool IsReservedHotkey(std::u16string_view hotkeyText);
bool IsHotkeyKey(unsigned virtualKey);
std::u16string VirtualKeyToText(unsigned virtualKey);

// Narrow ASCII text to wide, for literals and numbers.
std::u16string AsciiToUtf16(std::string_view text);
