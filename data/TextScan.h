#pragma once

#include <string>
#include <string_view>

// Substring tests over prepared texts, the inner loop of every keystroke's search. They compare
// code units exactly; an empty word is contained in every text.

bool ContainsUnit(std::u16string_view text, char16_t unit);
bool ContainsText(std::u16string_view text, std::u16string_view word);

// A word made ready once for being sought in many texts: wide texts, and one-byte texts (the
// pinyin of the search index) when the word is plain ASCII.
class ScanWord {
public:
    explicit ScanWord(std::u16string word);

    const std::u16string& Text() const { return m_wide; }
    bool IsAscii() const { return m_ascii; }
    // The one-byte form; empty unless the word is plain ASCII.
    const std::string& Bytes() const { return m_narrow; }

    bool In(std::u16string_view text) const;
    // False for a word that is not plain ASCII.
    bool InBytes(std::string_view text) const;

private:
    std::u16string m_wide;
    std::string m_narrow;
    bool m_ascii = false;
    // The first and last unit repeated across a vector register.
    alignas(16) char16_t m_wideFirst[8] = {};
    alignas(16) char16_t m_wideLast[8] = {};
    alignas(16) char m_byteFirst[16] = {};
    alignas(16) char m_byteLast[16] = {};
};
