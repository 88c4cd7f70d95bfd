#pragma once

#include "chatapp/SupportIM.h"

#include <string>
#include <string_view>
#include <vector>

// The placeholders of a reply text and the three copies a send makes before it pastes.
//   "#图1#" to "#图9#": the reply's n-th image at this place (removed in plain text)
//   "#分段#": a paragraph break (CR LF)
//   "#日期#", "#时间#": the date and time of sending

// The plain form of a reply text.
std::u16string ReplaceFaqPlaceholders(std::u16string_view text);
// "2024年3月5日" and "9:05" of the local time now.
std::u16string GetReplyDateText();
std::u16string GetReplyTimeText();

// Each copy tries up to 20 times, 50 ms apart, while another program holds the clipboard.
// The reply in the formats of the hook (-1: every format); paths inside the formats in the form the
// target program reads. The file list may be emptied (hooks that embed files).
bool CopyFaqToClipboard(int hook, std::vector<std::u16string>& files, const std::vector<std::u16string>& images,
                        std::u16string_view text, FormatPathStyle pathStyle = FormatPathStyle::Native);
bool CopyImageToClipboard(std::u16string_view path);
bool CopyFileToClipboard(const std::vector<std::u16string>& paths);
