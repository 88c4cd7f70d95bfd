#pragma once

#include "platform/desktop/Desktop.h"
#include "platform/win/WinTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The clipboard in the words of the system's code: open, empty, set and get data by format, close,
// registered formats by name. Data are owned byte strings instead of global memory handles.
//
// On X the clipboard is the CLIPBOARD selection of the installed desktop. What the system sets is
// gathered while the clipboard is open and offered as a whole when it is closed, so a reader never
// sees half a reply. Every registered format is a target of the same name with the exact bytes;
// the predefined formats have their standard counterparts:
//   CF_UNICODETEXT  UTF8_STRING and text/plain;charset=utf-8 (UTF-8, no terminating 0)
//   CF_HDROP        text/uri-list (file URIs, CR LF after each)
//   CF_BITMAP       image/png (CF_BITMAP holds PNG bytes here)
//   "HTML Format"   also text/html (the document between StartHTML and EndHTML)
// A counterpart is left out when a registered format of that name is set itself. Read from another
// program, every target is a registered format of its name, except image/png, which is CF_BITMAP;
// CF_UNICODETEXT, CF_HDROP and, for a picture offered only in another type, CF_BITMAP are listed
// after them when their counterparts are offered.

enum : UINT {
    CF_TEXT = 1,
    CF_BITMAP = 2,
    CF_OEMTEXT = 7,
    CF_DIB = 8,
    CF_UNICODETEXT = 13,
    CF_HDROP = 15,
};
inline constexpr UINT kFirstRegisteredFormat = 0xC000;

// Fails (ERROR_ACCESS_DENIED) while another thread of the process has the clipboard open; the
// thread that has it open may open it again.
BOOL OpenClipboard(HWND owner);
// Offers what was set since EmptyClipboard. When the desktop cannot take the clipboard, the
// clipboard stays as it was and the result is FALSE; the clipboard is closed either way.
BOOL CloseClipboard();
// Starts a new content; nothing reaches the desktop before CloseClipboard.
BOOL EmptyClipboard();
// The same id for the same name (case-sensitive, as X target names are) for the life of the
// process, from 0xC000 up; 0 for an empty name.
UINT RegisterClipboardFormat(std::u16string_view name);
// The registered name of a format; empty for the predefined formats and unknown ids.
std::u16string GetClipboardFormatName(UINT format);
// The format after the given one (0: the first); 0 after the last (last error ERROR_SUCCESS) or
// on failure.
UINT EnumClipboardFormats(UINT format);
// The data of a format; nullopt when it is not on the clipboard or cannot be read.
std::optional<std::string> GetClipboardData(UINT format);
// Needs the clipboard open and emptied by the calling thread. A format set twice keeps the last data.
BOOL SetClipboardData(UINT format, std::string data);

// The bytes CF_BITMAP holds for a picture file: the file itself when it is a PNG, else its picture
// encoded as PNG; nullopt when the file is no picture the image layer can read.
std::optional<std::string> LoadClipboardBitmap(const std::filesystem::path& path);

// --- Conversions between the Windows forms and the X targets (used by the calls above) ---

struct ClipboardFormatData {
    UINT format = 0;
    std::string bytes;
};

// The targets that offer the formats, in the formats' order (see above).
std::vector<ClipboardTarget> TargetsForFormats(const std::vector<ClipboardFormatData>& formats);
// The formats another program's targets give.
std::vector<UINT> FormatsForTargets(const std::vector<std::string>& targets);
// A picture another program offers in a type Qt reads (image/jpeg, image/bmp, ...) is CF_BITMAP
// too, converted to the PNG bytes CF_BITMAP holds; nullopt when the bytes are no such picture.
bool IsReadablePictureTarget(std::string_view name);
std::optional<std::string> PictureAsPng(std::string_view bytes, std::string_view target);

// UTF-16LE with a terminating 0 character <-> UTF-8 without one.
std::string UnicodeTextToUtf8(std::string_view utf16le);
std::string Utf8ToUnicodeText(std::string_view utf8);
// The DROPFILES block of CF_HDROP <-> text/uri-list. Paths in the Z: form of Wine become native
// paths; other drive paths keep their drive in the URI. Non-file URIs are left out.
std::string DropFilesToUriList(std::string_view dropFiles);
std::string UriListToDropFiles(std::string_view uriList);
std::vector<std::u16string> PathsOfDropFiles(std::string_view dropFiles);
std::string MakeDropFiles(const std::vector<std::u16string>& paths);
// The document of CF_HTML data (StartHTML to EndHTML, else the fragment); empty when the header
// does not hold.
std::string CfHtmlToHtml(std::string_view cfHtml);
