/*
 * Builds the date and time texts and the plain form of a reply, and puts a reply, an image or a
 * file list on the clipboard. Every copy goes through Retry, which repeats one attempt up to
 * kCopyAttempts times. Image and file copies wrap their single writer in CopyWith, which opens and
 * empties the clipboard before writing and closes it after. The reply copy hands its whole attempt
 * to WriteImClipboardFormats.
 */
#include "chatapp/ReplyClipboard.h"

#include "chatapp/ClipboardFormats.h"
#include "chatapp/ClipboardUtils.h"
#include "foundation/Constants.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/win/Clock.h"
#include "platform/win/WinTime.h"

#include <cstdio>
#include <functional>

namespace {

constexpr int kCopyAttempts = 20;
constexpr DWORD kCopyPauseMs = 50;

// A failure is logged and followed by a 50 ms pause, the last attempt included. All 20 failing
// attempts therefore add about one second of pauses.
bool Retry(const std::function<bool()>& attempt, const char* failure) {
    for (int i = 0; i < kCopyAttempts; ++i) {
        if (attempt()) {
            return true;
        }
        Logger::GetInstance().Error(failure);
        Sleep(kCopyPauseMs);
    }
    return false;
}

// Open, empty, one writer, close; the attempt counts only when the close succeeds too.
bool CopyWith(const std::function<bool()>& writer) {
    if (!ClipboardOpen()) {
        return false;
    }
    // The clipboard is closed even when emptying or writing fails, so a failed attempt never
    // leaves it open for the next one.
    if (!ClipboardEmpty() || !writer()) {
        ClipboardClose();
        return false;
    }
    return ClipboardClose();
}

} // namespace

// The year, month and day are printed without padding, e.g. 2024-03-05 becomes "2024年3月5日".
std::u16string GetReplyDateText() {
    const SYSTEMTIME now = GetLocalTime();
    return AsciiToUtf16(std::to_string(now.wYear)) + u"年" + AsciiToUtf16(std::to_string(now.wMonth)) + u"月" +
           AsciiToUtf16(std::to_string(now.wDay)) + u"日";
}

std::u16string GetReplyTimeText() {
    const SYSTEMTIME now = GetLocalTime();
    char text[16];
    // The hour is unpadded and the minute zero-padded to two digits, e.g. 09:05 gives "9:05" and
    // 14:30 gives "14:30". A 16-byte buffer holds any hour and minute pair.
    std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(now.wHour), static_cast<unsigned>(now.wMinute));
    return AsciiToUtf16(text);
}

std::u16string ReplaceFaqPlaceholders(std::u16string_view text) {
    std::u16string plain(text);
    // Only the single-digit markers "#图1#" to "#图9#" are removed.
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        ReplaceAllW(plain, std::u16string(u"#图") + digit + u"#", u"");
    }
    ReplaceAllW(plain, kMarkSegment, kCrLf);
    // The clock is read only when a date or time marker is present. Segment markers are replaced
    // first, so their CR LF is already in place.
    if (plain.find(kMarkDate) != std::u16string::npos) {
        ReplaceAllW(plain, kMarkDate, GetReplyDateText());
    }
    if (plain.find(kMarkTime) != std::u16string::npos) {
        ReplaceAllW(plain, kMarkTime, GetReplyTimeText());
    }
    return plain;
}

bool CopyFaqToClipboard(int hook, std::vector<std::u16string>& files, const std::vector<std::u16string>& images,
                        std::u16string_view text, FormatPathStyle pathStyle) {
    // The attempt is WriteImClipboardFormats itself, which handles the clipboard without CopyWith.
    // The files vector is passed by reference and may be changed there.
    return Retry([&] { return WriteImClipboardFormats(hook, files, images, text, pathStyle); },
                 "fail to copy faq to clipboard");
}

bool CopyImageToClipboard(std::u16string_view path) {
    return Retry([&] { return CopyWith([&] { return ClipboardSetImageFile(path); }); },
                 "fail to copy image to clipboard");
}

bool CopyFileToClipboard(const std::vector<std::u16string>& paths) {
    return Retry([&] { return CopyWith([&] { return ClipboardSetFiles(paths); }); }, "fail to copy file to clipboard");
}
