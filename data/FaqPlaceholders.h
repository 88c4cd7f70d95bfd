#pragma once

#include <string>
#include <string_view>

// The sent form of a reply text: image tags "#图1#" to "#图9#" removed, "#分段#" as CR LF, "#日期#"
// and "#时间#" filled in. The expansion belongs to the chat-app layer, which installs it at start;
// the database writers and the knowledge nodes reach it through here.
using FaqPlaceholderExpander = std::u16string (*)(std::u16string_view text);

void SetFaqPlaceholderExpander(FaqPlaceholderExpander expander);
// Until an expander is installed the text comes back unchanged (logged once).
std::u16string ExpandFaqPlaceholders(std::u16string_view text);
