/*
 * Emulates a Win32-style clipboard over the desktop's own clipboard, with one process-wide session
 * that records which thread has it open. EmptyClipboard starts a pending list of formats,
 * SetClipboardData fills it, and CloseClipboard hands it to the desktop; it is kept as ours when
 * the desktop accepts ownership. While the clipboard is ours, reads come from that list. Otherwise
 * they come from another program's targets, which are read once per open and mapped to format ids.
 * Calls must run OpenClipboard, then reads or writes, then CloseClipboard, all on the same thread.
 */
#include "platform/desktop/Clipboard.h"

#include "platform/desktop/LastError.h"
#include "platform/image/Image.h"
#include "platform/image/ImageCodecs.h"
#include "platform/win/QtText.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Format names and ids for the life of the process.
class FormatRegistry {
public:
    UINT Register(std::u16string_view name) {
        std::lock_guard guard(m_lock);
        if (auto it = m_ids.find(name); it != m_ids.end()) {
            return it->second;
        }
        // At most 0x3FFF names get an id; past that Register returns 0, the same value
        // RegisterClipboardFormat gives for an empty name.
        if (m_names.size() >= 0x3FFF) {
            return 0;
        }
        // Ids follow registration order: the first name gets kFirstRegisteredFormat, the second
        // gets one more, and a name registered again returns its first id.
        const auto id = static_cast<UINT>(kFirstRegisteredFormat + m_names.size());
        m_names.emplace_back(name);
        m_ids.emplace(std::u16string(name), id);
        return id;
    }
    std::u16string Name(UINT id) {
        std::lock_guard guard(m_lock);
        // The first test keeps the unsigned subtraction from wrapping; ids below the base or past
        // the last name give an empty name.
        if (id < kFirstRegisteredFormat || id - kFirstRegisteredFormat >= m_names.size()) {
            return {};
        }
        return m_names[id - kFirstRegisteredFormat];
    }

private:
    std::mutex m_lock;
    std::map<std::u16string, UINT, std::less<>> m_ids;
    std::vector<std::u16string> m_names;
};

FormatRegistry& Registry() {
    static FormatRegistry registry;
    return registry;
}

// Only the thread that has the clipboard open touches the session fields, so the lock guards the
// opener alone and is never held across a call into the desktop (which may wait on another program).
struct ClipboardSession {
    std::mutex lock;
    std::optional<std::thread::id> openBy;

    // pending is set only by EmptyClipboard during the current open. ours holds what the last
    // accepted close handed over. The foreign fields cache another program's targets for one open.
    std::optional<std::vector<ClipboardFormatData>> pending;
    std::vector<ClipboardFormatData> ours;
    bool foreignRead = false;
    std::vector<std::string> foreignTargets;
    std::vector<UINT> foreignFormats;
};

ClipboardSession& Session() {
    static ClipboardSession session;
    return session;
}

bool OpenedByThisThread() {
    ClipboardSession& s = Session();
    std::lock_guard guard(s.lock);
    if (s.openBy && *s.openBy == std::this_thread::get_id()) {
        return true;
    }
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The formats on the clipboard now, as the opener sees them; null for another program's clipboard.
const std::vector<ClipboardFormatData>* OwnFormats(ClipboardSession& s) {
    // pending wins even before close, so the opener reads back what it has just set. ours counts
    // only while the desktop still reports the clipboard as ours.
    if (s.pending) {
        return &*s.pending;
    }
    if (GetDesktop()->ClipboardIsOurs()) {
        return &s.ours;
    }
    return nullptr;
}

void ReadForeignTargets(ClipboardSession& s) {
    // Targets are read at most once per open, because OpenClipboard clears the flag. A failed read
    // counts as no targets, and it is not retried in the same open.
    if (s.foreignRead) {
        return;
    }
    s.foreignRead = true;
    s.foreignTargets = GetDesktop()->ClipboardTargets().value_or(std::vector<std::string>());
    s.foreignFormats = FormatsForTargets(s.foreignTargets);
}

std::optional<std::string> ReadForeign(ClipboardSession& s, UINT format) {
    ReadForeignTargets(s);
    const std::shared_ptr<Desktop> desktop = GetDesktop();
    auto read = [&](std::string_view target) -> std::optional<std::string> {
        return Contains(s.foreignTargets, target) ? desktop->ReadClipboard(target) : std::nullopt;
    };
    // A registered format is read from the target with the same name, in UTF-8.
    if (format >= kFirstRegisteredFormat) {
        return read(ToUtf8Text(GetClipboardFormatName(format)));
    }
    switch (format) {
    case CF_UNICODETEXT:
        // UTF-8 targets are tried in this order; Latin-1 STRING is the last resort and is
        // converted through QString.
        for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"}) {
            if (auto text = read(target)) {
                return Utf8ToUnicodeText(*text);
            }
        }
        if (auto latin1 = read("STRING")) {
            std::string out =
                ToUtf8Text(FromQString(QString::fromLatin1(latin1->data(), static_cast<qsizetype>(latin1->size()))));
            return Utf8ToUnicodeText(out);
        }
        return std::nullopt;
    case CF_HDROP:
        if (auto list = read("text/uri-list")) {
            if (std::string block = UriListToDropFiles(*list); !block.empty()) {
                return block;
            }
        }
        return std::nullopt;
    // PNG is returned as it is; otherwise the first listed picture target that reads and converts
    // gives PNG.
    case CF_BITMAP:
        if (auto png = read("image/png")) {
            return png;
        }
        for (const std::string& target : s.foreignTargets) {
            if (IsReadablePictureTarget(target)) {
                if (auto picture = read(target)) {
                    if (auto png = PictureAsPng(*picture, target)) {
                        return png;
                    }
                }
            }
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

BOOL OpenClipboard(HWND) {
    ClipboardSession& s = Session();
    std::lock_guard guard(s.lock);
    const std::thread::id me = std::this_thread::get_id();
    // A second open by the same thread succeeds and keeps the session state; any other thread gets
    // ERROR_ACCESS_DENIED until the opener closes.
    if (s.openBy) {
        if (*s.openBy == me) {
            return TRUE;
        }
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.openBy = me;
    // A fresh open drops any unclosed pending list and the foreign cache, so it sees the clipboard
    // as it is now.
    s.pending.reset();
    s.foreignRead = false;
    s.foreignTargets.clear();
    s.foreignFormats.clear();
    return TRUE;
}

BOOL CloseClipboard() {
    if (!OpenedByThisThread()) {
        return FALSE;
    }
    ClipboardSession& s = Session();
    bool ok = true;
    // The lock is not held here because OwnClipboard may wait on another program. The error is
    // cleared first, so a refusal that sets none is reported as ERROR_ACCESS_DENIED. pending is
    // dropped either way; on refusal ours keeps its old list.
    if (s.pending) {
        SetLastError(ERROR_SUCCESS);
        ok = GetDesktop()->OwnClipboard(TargetsForFormats(*s.pending));
        if (ok) {
            s.ours = std::move(*s.pending);
        } else if (GetLastError() == ERROR_SUCCESS) {
            SetLastError(ERROR_ACCESS_DENIED);
        }
        s.pending.reset();
    }
    std::lock_guard guard(s.lock);
    s.openBy.reset();
    return ok ? TRUE : FALSE;
}

BOOL EmptyClipboard() {
    if (!OpenedByThisThread()) {
        return FALSE;
    }
    // Any earlier pending list in this open is replaced by an empty one.
    Session().pending.emplace();
    return TRUE;
}

UINT RegisterClipboardFormat(std::u16string_view name) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Registry().Register(name);
}

std::u16string GetClipboardFormatName(UINT format) {
    return Registry().Name(format);
}

UINT EnumClipboardFormats(UINT format) {
    if (!OpenedByThisThread()) {
        return 0;
    }
    ClipboardSession& s = Session();
    std::vector<UINT> formats;
    if (const auto* own = OwnFormats(s)) {
        for (const ClipboardFormatData& data : *own) {
            formats.push_back(data.format);
        }
    } else {
        ReadForeignTargets(s);
        formats = s.foreignFormats;
    }
    SetLastError(ERROR_SUCCESS);
    // Format 0 starts the walk; any other format gives the one after it. Example: with formats {1,
    // 13}, 0 gives 1, 1 gives 13, and 13 gives 0. The end of the list and an unknown format both
    // return 0 with ERROR_SUCCESS.
    if (format == 0) {
        return formats.empty() ? 0 : formats.front();
    }
    auto it = std::find(formats.begin(), formats.end(), format);
    return it == formats.end() || it + 1 == formats.end() ? 0 : *(it + 1);
}

std::optional<std::string> GetClipboardData(UINT format) {
    if (!OpenedByThisThread()) {
        return std::nullopt;
    }
    ClipboardSession& s = Session();
    std::optional<std::string> data;
    if (const auto* own = OwnFormats(s)) {
        // There is no break, so the last matching entry wins; SetClipboardData keeps one entry per
        // format anyway.
        for (const ClipboardFormatData& entry : *own) {
            if (entry.format == format) {
                data = entry.bytes;
            }
        }
    } else {
        data = ReadForeign(s, format);
    }
    if (!data) {
        SetLastError(ERROR_NOT_FOUND);
    }
    return data;
}

BOOL SetClipboardData(UINT format, std::string data) {
    if (!OpenedByThisThread()) {
        return FALSE;
    }
    if (format == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ClipboardSession& s = Session();
    // Writing is refused until EmptyClipboard has run in this open.
    if (!s.pending) {
        SetLastError(ERROR_CLIPBOARD_NOT_OWNED);
        return FALSE;
    }
    // A repeated format keeps its place and takes the new bytes; a new format is appended, and
    // EnumClipboardFormats follows that order.
    for (ClipboardFormatData& entry : *s.pending) {
        if (entry.format == format) {
            entry.bytes = std::move(data);
            return TRUE;
        }
    }
    s.pending->push_back({format, std::move(data)});
    return TRUE;
}

std::optional<std::string> LoadClipboardBitmap(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // PNG files are returned byte for byte, without EXIF rotation; other images are decoded,
    // rotated by EXIF and encoded as PNG.
    if (DetectImageFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == ImageFormat::Png) {
        return bytes;
    }
    Image image;
    if (!image.Decode(path)) {
        return std::nullopt;
    }
    image.RotateExif();
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory) {
        return std::nullopt;
    }
    std::string error;
    const bool encoded = imagecodec::EncodePng(image, memory, false, error);
    // The stream is closed before buffer and size are read, since open_memstream sets them only on
    // flush or close.
    std::fclose(memory);
    std::optional<std::string> png;
    if (encoded) {
        png.emplace(buffer, size);
    }
    std::free(buffer);
    return png;
}
