#pragma once

#include "chatapp/SupportIM.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The chat apps' own rich clipboard formats. A reply (its text with the image placeholders, its
// image files and, for some apps, its other files) is written in the formats the target app's hook
// calls for, plus plain text. Reply text is escaped wherever it enters XML or HTML, so a reply can
// never add an element or a file of its own; JSON is dumped with invalid UTF-8 replaced.
//
// Paths inside the formats go through MapFormatPath in the form the target program reads: the
// native path for a native program, Wine's Z: form for a Windows program run under Wine. Files are
// read (sizes, embedded pictures) by their native paths.

// Writes every format of the hook in one open of the clipboard (open, empty, set, close). For hooks
// 23, 46 and 41 the formats embed the files, and the list is emptied once the first format is set.
bool WriteImClipboardFormats(int hook, std::vector<std::u16string>& files, const std::vector<std::u16string>& images,
                             std::u16string_view text, FormatPathStyle pathStyle = FormatPathStyle::Native);

// The walk over a reply text every format shares: runs of plain text and the placed images, each
// turned into a UTF-8 piece by its builder, the pieces joined by the separator. A builder may
// give an empty piece; it is left out, separator and all.
using SegmentBuilder = std::function<std::string(std::u16string_view)>;
std::string BuildSegments(std::u16string_view text, const std::vector<std::u16string>& images,
                          const SegmentBuilder& textBuilder, const SegmentBuilder& imageBuilder,
                          std::u16string_view separator);

// "." and ".." resolved; a drive path keeps its drive ("C:\b.png"); an absolute path becomes
// "/home/a/b.png" (native) or "Z:\home\a\b.png" (Wine).
std::u16string MapFormatPath(std::u16string_view path, FormatPathStyle style);

// Rich-edit XML formats (UTF-8 unless wide).
std::string BuildQQRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                            FormatPathStyle style = FormatPathStyle::Native);
std::string BuildWeChatRichEdit1001(std::u16string_view text, const std::vector<std::u16string>& images,
                                    FormatPathStyle style = FormatPathStyle::Native);
std::string BuildWeChatRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                                const std::vector<std::u16string>& files,
                                FormatPathStyle style = FormatPathStyle::Native);
std::u16string BuildJimRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                                FormatPathStyle style = FormatPathStyle::Native);
std::string BuildYixinRichEdit(std::u16string_view text, const std::vector<std::u16string>& images,
                               FormatPathStyle style = FormatPathStyle::Native);
std::u16string BuildSkinEditViewXml(std::u16string_view text, const std::vector<std::u16string>& images,
                                    const std::vector<std::u16string>& files,
                                    FormatPathStyle style = FormatPathStyle::Native);
// One element printed by RapidXML ("<name>text</name>" and LF, the text escaped).
std::string MakeXmlElement(const char* name, std::string_view text);

// JSON and text formats.
std::string BuildQnRichText(std::u16string_view text, const std::vector<std::u16string>& images,
                            FormatPathStyle style = FormatPathStyle::Native);
std::string BuildStfText(std::u16string_view text, const std::vector<std::u16string>& images,
                         FormatPathStyle style = FormatPathStyle::Native);
std::string BuildDingJson(std::u16string_view text, const std::vector<std::u16string>& images,
                          FormatPathStyle style = FormatPathStyle::Native);
std::u16string BuildDingText(std::u16string_view text, const std::vector<std::u16string>& images,
                             FormatPathStyle style = FormatPathStyle::Native);
std::string BuildPddJson(std::u16string_view text, const std::vector<std::u16string>& images,
                         FormatPathStyle style = FormatPathStyle::Native);

// HTML formats.
std::string WrapCfHtml(std::string_view fragment);
std::string BuildHtmlFormat(std::u16string_view text, const std::vector<std::u16string>& images,
                            FormatPathStyle style = FormatPathStyle::Native);
std::string BuildWebHtmlFormat(std::u16string_view text, const std::vector<std::u16string>& images,
                               FormatPathStyle style = FormatPathStyle::Native);
std::string BuildCloudHubX(std::u16string_view text, const std::vector<std::u16string>& images,
                           FormatPathStyle style = FormatPathStyle::Native);

// Escapes (UTF-8 in and out).
// Character data: "&", "<", ">".
std::string EscapeMarkupText(std::string_view text);
// An attribute value in double quotes: also both quotes.
std::string EscapeMarkupAttribute(std::string_view text);
// Inside a CDATA section: a "]]>" is split over two sections.
std::string EscapeCdata(std::string_view text);
