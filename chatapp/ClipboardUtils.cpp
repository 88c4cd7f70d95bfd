/*
 * Wraps the raw clipboard calls in steps that each log one line and report failure as false,
 * nullopt or 0. On them it builds writers that encode text, file lists and pictures for a format,
 * and CClipboardBackup, which copies every clipboard format into memory and writes them back
 * later. The writers expect the clipboard to be open and emptied already; Backup and Restore open
 * and close it themselves.
 */
#include "chatapp/ClipboardUtils.h"

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/LastError.h"

namespace {

constexpr std::u16string_view kPreferredDropEffect = u"Preferred DropEffect";
constexpr size_t kMaxFormatName = 100;

std::string ErrorSuffix() {
    return ", last error=" + std::to_string(GetLastError());
}

// One step's line: info with the step text, or error with "fail to " before it and the code after.
bool LogStep(bool ok, const std::string& step) {
    Logger& log = Logger::GetInstance();
    if (ok) {
        log.Info(step);
    } else {
        log.Error("fail to " + step + ErrorSuffix());
    }
    return ok;
}

// Gives little-endian UTF-16 bytes up to the first 0 character, then two zero bytes: "Ab" gives 41
// 00 62 00 00 00, and an empty text gives only the two zeros.
std::string UnicodeBytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text.substr(0, text.find(u'\0'))) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

} // namespace

bool ClipboardOpen() {
    return LogStep(OpenClipboard(nullptr) != FALSE, "open clipboard");
}

bool ClipboardEmpty() {
    return LogStep(EmptyClipboard() != FALSE, "empty clipboard");
}

bool ClipboardClose() {
    return LogStep(CloseClipboard() != FALSE, "close clipboard");
}

std::optional<std::string> ClipboardGetData(UINT format) {
    std::optional<std::string> data = GetClipboardData(format);
    LogStep(data.has_value(), "get clipboard data, id " + std::to_string(format));
    return data;
}

bool ClipboardSetData(UINT format, std::string data) {
    return LogStep(SetClipboardData(format, std::move(data)) != FALSE,
                   "set clipboard data (format " + std::to_string(format) + ")");
}

UINT ClipboardRegisterFormat(std::u16string_view name) {
    const UINT id = RegisterClipboardFormat(name);
    LogStep(id != 0, "register clipboard format, name " + Utf16ToUtf8(name) + ", id " + std::to_string(id));
    return id;
}

bool ClipboardSetUtf8(std::string_view text, std::u16string_view formatName) {
    if (text.empty()) {
        return true;
    }
    if (formatName.empty()) {
        Logger::GetInstance().Warn("format name is empty (utf8)");
        return false;
    }
    // The name is registered on each call; registering a name already known returns the same id.
    const UINT format = ClipboardRegisterFormat(formatName);
    if (format == 0) {
        return false;
    }
    // Only the bytes before the first 0 are kept and one 0 is added, so "ab", 0, "cd" is stored as
    // "ab" and 0.
    std::string bytes(text.substr(0, text.find('\0')));
    bytes += '\0';
    return ClipboardSetData(format, std::move(bytes));
}

bool ClipboardSetUnicode(std::u16string_view text, std::u16string_view formatName) {
    if (text.empty()) {
        return true;
    }
    if (formatName.empty()) {
        Logger::GetInstance().Warn("format name is empty (unicode)");
        return false;
    }
    const UINT format = ClipboardRegisterFormat(formatName);
    if (format == 0) {
        return false;
    }
    return ClipboardSetUnicodeById(text, format);
}

bool ClipboardSetUnicodeById(std::u16string_view text, UINT format) {
    return ClipboardSetData(format, UnicodeBytes(text));
}

bool ClipboardSetFiles(const std::vector<std::u16string>& paths) {
    if (paths.empty()) {
        return true;
    }
    // The effect format is registered first, so a failed registration returns before anything is
    // set.
    const UINT effectFormat = ClipboardRegisterFormat(kPreferredDropEffect);
    if (effectFormat == 0) {
        return false;
    }
    // The value 1 as a four-byte little-endian DWORD.
    std::string effect = {'\x01', '\0', '\0', '\0'}; // DROPEFFECT_COPY
    if (!ClipboardSetData(CF_HDROP, MakeDropFiles(paths))) {
        return false;
    }
    return ClipboardSetData(effectFormat, std::move(effect));
}

bool ClipboardSetImageFile(std::u16string_view path) {
    if (path.empty()) {
        return true;
    }
    std::optional<std::string> bitmap = LoadClipboardBitmap(ToFsPath(path));
    if (!bitmap) {
        Logger::GetInstance().Error("fail to load image (bitmap), path " + Utf16ToUtf8(path));
        return false;
    }
    return ClipboardSetData(CF_BITMAP, std::move(*bitmap));
}

void CClipboardBackup::Clear() {
    m_entries.clear();
}

bool CClipboardBackup::Backup() {
    // Clearing first means a failed open leaves the backup empty rather than holding an earlier
    // copy.
    Clear();
    if (!ClipboardOpen()) {
        return false;
    }
    Logger& log = Logger::GetInstance();
    size_t total = 0;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        ClipboardEntry entry;
        entry.format = format;
        // Registered formats keep their name, because Restore registers the name again to get an
        // id; predefined formats keep only their id.
        if (format >= kFirstRegisteredFormat) {
            entry.name = GetClipboardFormatName(format).substr(0, kMaxFormatName);
        }
        std::optional<std::string> data = ClipboardGetData(format);
        if (!data || data->empty()) {
            continue;
        }
        // This is written as a subtraction so it cannot overflow, as total never passes the cap.
        // With 60 MiB saved, a 5 MiB format is skipped, yet a later 3 MiB one still fits.
        if (data->size() > kSizeCap - total) {
            log.Warn("skip clipboard format over the backup size cap: " + std::to_string(format) + " (" +
                     std::to_string(data->size()) + " bytes)");
            continue;
        }
        total += data->size();
        entry.size = static_cast<uint32_t>(data->size());
        entry.data = std::move(*data);
        m_entries.push_back(std::move(entry));
    }
    ClipboardClose();
    return true;
}

bool CClipboardBackup::Restore() {
    if (m_entries.empty()) {
        return true;
    }
    if (!ClipboardOpen()) {
        return false;
    }
    // Every format is made sure of before the clipboard is emptied, so a restore that cannot put
    // everything back leaves the clipboard as it is.
    std::vector<UINT> formats;
    for (const ClipboardEntry& entry : m_entries) {
        const UINT format = entry.name.empty() ? entry.format : ClipboardRegisterFormat(entry.name);
        if (format == 0) {
            ClipboardClose();
            return false;
        }
        formats.push_back(format);
    }
    if (!ClipboardEmpty()) {
        ClipboardClose();
        return false;
    }
    bool all = true;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].size != 0 && !m_entries[i].data.empty()) {
            // The set is evaluated before "&& all", so each entry is tried even after a failure.
            // The data is copied into the call, so the entries remain for another Restore.
            all = ClipboardSetData(formats[i], m_entries[i].data) && all;
        }
    }
    return ClipboardClose() && all;
}
