/*
 * Converts a reply's answer between the service's stored text and the rich edit box's segment
 * list. EncodeAnswer walks the segments in order, numbering image objects into placeholders and
 * collecting their keys. DecodeAnswer scans the text one unit or surrogate pair at a time, turning
 * placeholders and emoji with a local picture into objects and keeping everything else as text.
 * Both directions use the global emoji table, and objects are sized through AnswerObjectSize. The
 * remaining helpers classify paths, detect blank answers and normalise line ends.
 */
#include "editors/FaqAnswerText.h"

#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "media/ImageUtils.h"

namespace {

constexpr std::u16string_view kSegmentMark = u"#分段#";
// The box shows emoji at text height and image thumbnails at most this large.
constexpr int kEmojiSide = 20;
constexpr int kImageSide = 96;

// An image object shows its key as the file, and as it has no emoji id its object id is -1.
RichEditSegment ImageObject(const std::u16string& key) {
    RichEditSegment segment;
    segment.isImage = true;
    segment.imagePath = key;
    segment.objectId = -1;
    segment.objectKind = kAnswerObjectImage;
    AnswerObjectSize(key, kAnswerObjectImage, segment.width, segment.height);
    return segment;
}

// The emoji object of a text, when the table has it with a picture on this computer.
bool EmojiObject(std::u16string_view code, RichEditSegment& out) {
    const GlobalData& data = GlobalData::GetInstance();
    const auto found = data.emojiByCode.find(std::u16string(code));
    // An emoji missing from the table, or whose picture file is absent on disk, returns false and
    // stays as plain text.
    if (found == data.emojiByCode.end() || found->second.filePath.empty() || !FileExists(found->second.filePath)) {
        return false;
    }
    out = RichEditSegment{};
    out.isImage = true;
    out.imagePath = found->second.filePath;
    out.objectId = found->second.id;
    out.objectKind = kAnswerObjectEmoji;
    AnswerObjectSize(out.imagePath, kAnswerObjectEmoji, out.width, out.height);
    return true;
}

// A fixed set of single characters tried as emoji: one whole range minus one code point, plus the
// listed ones. Whether a character actually becomes an object still depends on EmojiObject.
bool IsSingleEmojiChar(char16_t c) {
    if (c >= 0x2100 && c <= 0x27FF) {
        return c != 0x263B;
    }
    switch (c) {
    case 0x2B05:
    case 0x2B06:
    case 0x2B07:
    case 0x2934:
    case 0x2935:
    case 0x3297:
    case 0x3298:
    case 0x3299:
    case 0x00A9:
    case 0x00AE:
    case 0x303D:
    case 0x3030:
    case 0x2B55:
    case 0x2B1C:
    case 0x2B1B:
    case 0x2B50:
    case 0x231A:
        return true;
    default:
        return false;
    }
}

} // namespace

EncodedAnswer EncodeAnswer(const std::vector<RichEditSegment>& segments) {
    EncodedAnswer out;
    const GlobalData& data = GlobalData::GetInstance();
    // Only image objects are counted, so placeholders run 1, 2, 3 in box order and the n-th key
    // pairs with the n-th placeholder.
    int counter = 0;
    // Example: text "Hi", image a, an emoji, then image b encode to "Hi#图1#", the emoji's code,
    // then "#图2#", with keys [a, b].
    for (const RichEditSegment& segment : segments) {
        if (!segment.isImage) {
            out.text += segment.text;
        } else if (segment.objectKind == kAnswerObjectEmoji) {
            // An emoji object whose id is no longer in the table is dropped from the text.
            if (const Emoji* emoji = data.FindEmoji(segment.objectId)) {
                out.text += emoji->code;
            }
        } else if (segment.objectKind == kAnswerObjectImage) {
            ++counter;
            out.text += u"#图" + Utf8ToUtf16(std::to_string(counter)) + u"#";
            out.keys.push_back(segment.imagePath);
        }
    }
    return out;
}

std::vector<RichEditSegment> DecodeAnswer(std::u16string_view answer, const std::vector<std::u16string>& keys) {
    std::vector<RichEditSegment> out;
    std::u16string pending;
    // Marks which keys a placeholder used, so the rest can be appended after the text.
    std::vector<bool> used(keys.size(), false);
    // Pending text is only emitted before an object or at the end, so adjacent characters merge
    // into one text segment.
    auto flush = [&] {
        if (!pending.empty()) {
            RichEditSegment text;
            text.text = std::move(pending);
            out.push_back(std::move(text));
            pending.clear();
        }
    };
    auto object = [&](RichEditSegment segment) {
        flush();
        out.push_back(std::move(segment));
    };
    size_t i = 0;
    while (i < answer.size()) {
        const char16_t c = answer[i];
        // A placeholder is exactly four units with one digit from 1 to 9; a digit beyond the key
        // count leaves it as ordinary text. Example with keys [a, b]: "x#图2#y#图7#" gives text "x",
        // image b, text "y#图7#", then the unused image a at the end.
        if (c == u'#' && answer.size() - i >= 4 && answer[i + 1] == u'图' && answer[i + 2] >= u'1' &&
            answer[i + 2] <= u'9' && answer[i + 3] == u'#') {
            const size_t n = static_cast<size_t>(answer[i + 2] - u'0');
            if (n <= keys.size()) {
                // Here n is at least 1 and at most the key count, so n - 1 indexes keys; a number
                // used twice yields the image twice.
                used[n - 1] = true;
                object(ImageObject(keys[n - 1]));
                i += 4;
                continue;
            }
        }
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < answer.size() && answer[i + 1] >= 0xDC00 && answer[i + 1] <= 0xDFFF) {
            const char32_t point = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (answer[i + 1] - 0xDC00);
            // Pairs up to this bound are looked up as emoji, and both units are consumed either
            // way. Pairs above it fall through and reach the text one unit at a time, unchanged.
            if (point <= 0x1FAF6) {
                RichEditSegment emoji;
                if (EmojiObject(answer.substr(i, 2), emoji)) {
                    object(std::move(emoji));
                } else {
                    pending.append(answer.substr(i, 2));
                }
                i += 2;
                continue;
            }
        }
        if (IsSingleEmojiChar(c)) {
            RichEditSegment emoji;
            if (EmojiObject(answer.substr(i, 1), emoji)) {
                object(std::move(emoji));
            } else {
                pending += c;
            }
            ++i;
            continue;
        }
        // A digit directly followed by U+20E3 is kept as text with U+FE0F inserted between them,
        // consuming both input units and logging a warning.
        if (c >= u'0' && c <= u'9' && i + 1 < answer.size() && answer[i + 1] == 0x20E3) {
            std::u16string keycap{c, 0xFE0F, 0x20E3};
            Logger::GetInstance().Warn("fix emoji char = " + Utf16ToUtf8(keycap));
            pending += keycap;
            i += 2;
            continue;
        }
        pending += c;
        ++i;
    }
    flush();
    // Keys never named by a placeholder become image objects after all the text, in key order.
    for (size_t k = 0; k < keys.size(); ++k) {
        if (!used[k]) {
            out.push_back(ImageObject(keys[k]));
        }
    }
    return out;
}

void AnswerObjectSize(const std::u16string& file, int kind, int& width, int& height) {
    // Every kind other than image, emoji included, gets the 20-pixel square.
    if (kind != kAnswerObjectImage) {
        width = height = kEmojiSide;
        return;
    }
    width = height = kImageSide;
    const ImageSize size = GetImageSize(file);
    if (size.IsKnown()) {
        // Fits the longer side into 96 without ever enlarging: 400×200 gives 96×48, and 50×30
        // stays 50×30. An unknown size keeps 96×96, and the max with 1 turns a very thin 1000×5
        // into 96×1 rather than 96×0.
        const double scale = std::min(1.0, static_cast<double>(kImageSide) / std::max(size.width, size.height));
        width = std::max(1, static_cast<int>(size.width * scale));
        height = std::max(1, static_cast<int>(size.height * scale));
    }
}

bool IsLocalPath(std::u16string_view path) {
    // Anything shorter than three units, such as "C:", is never local.
    if (path.size() < 3) {
        return false;
    }
    // On this platform a file of this computer has an absolute path from the root; stored paths
    // on the service never begin with a separator.
    if (path[0] == u'/') {
        return true;
    }
    const char16_t first = path[0];
    const bool letter = (first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z');
    if (letter && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) {
        return true;
    }
    // Exactly two leading backslashes followed by a host name count as local; a third backslash in
    // the third position does not.
    return path[0] == u'\\' && path[1] == u'\\' && path[2] != u'\\';
}

bool IsAnswerBlank(std::u16string_view answer) {
    // Example: mark, space, mark is blank, and so is an empty answer. Only spaces are trimmed, so
    // a tab or line break between marks counts as content.
    size_t start = 0;
    while (true) {
        const size_t mark = answer.find(kSegmentMark, start);
        const std::u16string_view piece =
            answer.substr(start, mark == std::u16string_view::npos ? std::u16string_view::npos : mark - start);
        if (!TrimW(piece, u" ").empty()) {
            return false;
        }
        if (mark == std::u16string_view::npos) {
            return true;
        }
        start = mark + kSegmentMark.size();
    }
}

std::u16string ToLfLineEnds(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Example: "a\r\nb\rc" becomes "a\nb\nc", while LF followed by CR yields two LFs.
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}
