#pragma once

#include <string>
#include <string_view>
#include <vector>

// One CSV field at a time. Inside a field line feed is "^J", carriage return "^M", a quote two
// quotes and a caret two carets, so every record stays on one physical line.

void CsvEscape(std::string& text);
// The field in UTF-8, escaped, quoted when it holds "," or a quote.
std::string CsvQuoteField(std::u16string_view field);
void CsvUnescape(std::string& text);
// Clears fields and appends the unescaped fields of the line; returns their count.
size_t CsvSplitLine(std::vector<std::string>& fields, std::string_view line);
