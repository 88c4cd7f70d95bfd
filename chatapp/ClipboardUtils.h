#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The clipboard steps every send is made of, each with its one log line (info on success, error
// with the last error code on failure). None throws; failures are false, nullopt or 0.

bool ClipboardOpen();
bool ClipboardEmpty();
bool ClipboardClose();
std::optional<std::string> ClipboardGetData(UINT format);
// The clipboard takes the data on success.
bool ClipboardSetData(UINT format, std::string data);
// The id of a named format; 0 on failure.
UINT ClipboardRegisterFormat(std::u16string_view name);

// Writers; the caller has opened and emptied the clipboard. An empty text or list sets nothing
// and succeeds.
// UTF-8 text up to its first 0 byte, with a terminating 0 byte, under a named format.
bool ClipboardSetUtf8(std::string_view text, std::u16string_view formatName);
// UTF-16 text up to its first 0 character, with a terminating 0 character, under a named format.
bool ClipboardSetUnicode(std::u16string_view text, std::u16string_view formatName);
// The same under a format id; an empty text is set as a lone 0 character.
bool ClipboardSetUnicodeById(std::u16string_view text, UINT format);
// The files as CF_HDROP (the DROPFILES block) with "Preferred DropEffect" 1 (copy).
bool ClipboardSetFiles(const std::vector<std::u16string>& paths);
// The picture of an image file as CF_BITMAP.
bool ClipboardSetImageFile(std::u16string_view path);

// One saved clipboard format.
struct ClipboardEntry {
    UINT format = 0;
    // The registered name (up to 100 characters); empty for the predefined formats.
    std::u16string name;
    uint32_t size = 0;
    std::string data;
};

// The agent's clipboard, saved before a send and put back after it.
class CClipboardBackup {
public:
    // The whole backup never holds more than this; a format that would pass it is left out.
    static constexpr size_t kSizeCap = 64u * 1024 * 1024;

    virtual ~CClipboardBackup() = default;

    // Replaces the saved entries with every format on the clipboard now, up to the size cap.
    bool Backup();
    // Puts every saved entry back. With none, true without touching the clipboard. When not all
    // of them can be put back the clipboard is left as it is and the result is false.
    bool Restore();
    void Clear();
    const std::vector<ClipboardEntry>& Entries() const { return m_entries; }

private:
    std::vector<ClipboardEntry> m_entries;
};
