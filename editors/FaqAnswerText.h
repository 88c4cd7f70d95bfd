#pragma once

#include "platform/dui/RichEditUI.h"

#include <string>
#include <string_view>
#include <vector>

// The answer of a reply as the service stores it and as the reply editor's box holds it. Stored:
// plain text with LF line breaks, "#图" + n + "#" for the n-th picture of the reply's image list
// (one digit: at most 9 pictures), an emoji as its own characters. In the box: text, emoji
// objects (kind 1, the emoji's id) and image objects (kind 2, id -1, the file shown is the
// image's key: a thumbnail).

inline constexpr int kAnswerObjectEmoji = 1;
inline constexpr int kAnswerObjectImage = 2;
// A reply holds at most this many pictures.
inline constexpr size_t kMaxAnswerImages = 9;

struct EncodedAnswer {
    std::u16string text;
    std::vector<std::u16string> keys; // the image keys in answer order
};

// The box's content as stored text; objects of other kinds are left out.
EncodedAnswer EncodeAnswer(const std::vector<RichEditSegment>& segments);
// A stored answer as the box's content: the placeholders whose number names a key become image
// objects, emoji with a picture become emoji objects; keys no placeholder used follow at the end.
std::vector<RichEditSegment> DecodeAnswer(std::u16string_view answer, const std::vector<std::u16string>& keys);

// The size the box shows an object at (100 %): emoji at text height, pictures fitted into a
// square of 96 pixels.
void AnswerObjectSize(const std::u16string& file, int kind, int& width, int& height);

// A drive path ("C:\", "c:/"), a network path ("\\host") or an absolute path ("/home/..."): a file
// on this computer rather than a stored path on the service.
bool IsLocalPath(std::u16string_view path);
// Empty, or only segment marks and blanks.
bool IsAnswerBlank(std::u16string_view answer);
// CR LF and lone CR become LF.
std::u16string ToLfLineEnds(std::u16string_view text);
