#pragma once

#include <string_view>

// Substring tests over prepared UTF-16 texts, the inner loop of every keystroke's search. They
// compare code units exactly; an empty word is contained in every text.

bool ContainsUnit(std::u16string_view text, char16_t unit);
bool ContainsText(std::u16string_view text, std::u16string_view word);
