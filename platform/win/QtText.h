#pragma once

#include <QString>

#include <string>
#include <string_view>

// Wide text of the system (UTF-16) to and from Qt's, which is UTF-16 as well.
inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// For log lines, which the layer writes in UTF-8.
inline std::string ToUtf8Text(std::u16string_view text) {
    return ToQString(text).toStdString();
}
