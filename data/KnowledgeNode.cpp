/*
 * Builds and presents the nodes of the knowledge tree, each of them a category or a reply. A query
 * first resolves its column indices once into RowColumns, and the row constructor then reads each
 * row by index. While reading, it normalises line ends and colours and derives the lower-case
 * copies and question words that the search uses. The display methods derive a title, a preview
 * and thumbnail paths from the answer, the Image list and the Media JSON, looking up attachments
 * in the global document configuration. SortChildren orders the children by ShowOrder.
 */
#include "data/KnowledgeNode.h"

#include "chatapp/ReplyClipboard.h"
#include "data/DocumentConf.h"
#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/ModelRecords.h"
#include "foundation/TextUtils.h"
#include "media/MediaThumbnail.h"
#include "platform/sqlite/Sqlite.h"

#include <algorithm>
#include <cctype>

namespace {

// The lower-case copy, or empty when it would repeat the text.
std::u16string LowerCopy(const std::u16string& text) {
    // No unit changes under lower-casing, so an empty copy saves memory; readers such as the
    // search index fall back to the text itself.
    if (std::none_of(text.begin(), text.end(), [](char16_t c) { return ToLowerUnit(c) != c; })) {
        return {};
    }
    return ToLowerW(text);
}

// The question colour as the rows and the editor read it: six hexadecimal digits. The AI
// generator once sent its colours as "#AARRGGBB", and the replies the service made from them keep
// that form; they are read as the colour they name.
std::u16string QuestionColorOf(std::string_view stored) {
    // The ARGB form is nine characters, a '#' and eight hex digits. Its first two digits (alpha)
    // are dropped and the rest upper-cased, so "#80ff00aa" gives "FF00AA". Anything else, "ff00aa"
    // included, passes through unchanged.
    const bool argb = stored.size() == 9 && stored.front() == '#' &&
                      std::all_of(stored.begin() + 1, stored.end(), [](unsigned char c) { return std::isxdigit(c); });
    if (!argb) {
        return Utf8ToUtf16(stored);
    }
    std::u16string color;
    for (const char c : stored.substr(3)) {
        color += static_cast<char16_t>(std::toupper(static_cast<unsigned char>(c)));
    }
    return color;
}

constexpr size_t kPreviewLength = 500;
constexpr size_t kMaxImagePaths = 9;
// The page-facing-up emoji before each attachment line of a preview.
constexpr std::u16string_view kAttachmentGlyph = u"\U0001F4C4";

// The answer with its placeholders expanded; empty when that changes nothing. An answer that only
// places its pictures shows what the reply carries instead.
std::u16string DisplayTextOf(const std::u16string& answer, const std::string& media, const std::u16string& image) {
    std::u16string display = ReplaceFaqPlaceholders(answer);
    // Unchanged text gives empty, which GetTitleText reads as a sign to show the answer as stored.
    if (display == answer) {
        return {};
    }
    if (display.empty()) {
        // With neither media nor an image, the result stays empty, and the title then shows the
        // answer unexpanded.
        if (!media.empty()) {
            display += kShownFileMark;
        }
        if (!image.empty()) {
            display += kShownImageMark;
        }
    }
    return display;
}

void AddIfPresent(std::vector<std::u16string>& paths, std::u16string path) {
    // Stops at nine paths, and skips a path whose file size is not above zero.
    if (paths.size() < kMaxImagePaths && GetFileSize64(path) > 0) {
        paths.push_back(std::move(path));
    }
}

std::u16string CoverThumbnailOf(const std::u16string& mediaName) {
    return GetThumbnailPath(GetVideoCoverPath(mediaName));
}

// Stored texts end at a NUL, as they do when converted to wide text.
std::string_view UpToNul(std::string_view text) {
    // With no NUL, find gives npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

} // namespace

std::u16string LocalThumbnailPathOf(std::u16string_view imageName) {
    return GetLocalThumbnailPath(imageName);
}

KnowledgeNode::KnowledgeNode(int32_t kind) : NodeKind(kind) {}

// Resolves every index by name once per statement, so each row is read by index. A category query
// looks up only its name column, and the reply columns keep their defaults.
KnowledgeNode::RowColumns::RowColumns(const SqliteStatement& query, int32_t kind)
    : id(query.ColumnIndex("Id")), parentId(query.ColumnIndex("ParentId")), type(query.ColumnIndex("Type")),
      groupId(query.ColumnIndex("GroupId")), showOrder(query.ColumnIndex("ShowOrder")),
      updateDate(query.ColumnIndex("UpdateDate")) {
    if (kind != kReply) {
        name = query.ColumnIndex("Name");
        return;
    }
    question = query.ColumnIndex("Question");
    answer = query.ColumnIndex("Answer");
    questionPy = query.ColumnIndex("QuestionPy");
    questionPyShort = query.ColumnIndex("QuestionPyShort");
    answerPy = query.ColumnIndex("AnswerPy");
    answerPyShort = query.ColumnIndex("AnswerPyShort");
    questionColor = query.ColumnIndex("QuestionColor");
    quickAnswer = query.ColumnIndex("QuickAnswer");
    sendCount = query.ColumnIndex("SendCount");
    lastClickDate = query.ColumnIndex("LastClickDate");
    image = query.ColumnIndex("Image");
    media = query.ColumnIndex("Media");
}

KnowledgeNode::KnowledgeNode(const SqliteStatement& row, const RowColumns& columns, int32_t kind, bool folded)
    : NodeKind(kind), Folded(folded) {
    Id = row.GetIntAt(columns.id);
    ParentId = row.GetIntAt(columns.parentId);
    Type = row.GetIntAt(columns.type);
    GroupId = row.GetIntAt(columns.groupId);
    if (kind == kReply) {
        // Pinyin texts are cut at a NUL; the other texts are taken whole.
        AnswerPy = UpToNul(row.GetTextViewAt(columns.answerPy));
        AnswerPyShort = UpToNul(row.GetTextViewAt(columns.answerPyShort));
        Question = Utf8ToUtf16(row.GetTextViewAt(columns.question));
        QuestionPy = UpToNul(row.GetTextViewAt(columns.questionPy));
        QuestionPyShort = UpToNul(row.GetTextViewAt(columns.questionPyShort));
        QuestionColor = QuestionColorOf(row.GetTextViewAt(columns.questionColor));
        ShowOrder = row.GetIntAt(columns.showOrder);
        QuickAnswer = row.GetIntAt(columns.quickAnswer);
        SendCount = row.GetIntAt(columns.sendCount);
        LastClickDate = row.GetTextViewAt(columns.lastClickDate);
        Image = Utf8ToUtf16(row.GetTextViewAt(columns.image));
        Media = row.GetTextViewAt(columns.media);
        UpdateDate = row.GetTextViewAt(columns.updateDate);
        AnswerOrName = Utf8ToUtf16(row.GetTextViewAt(columns.answer));
        // The conversion runs only when a CR, LF or VT is present, which spares a copy for
        // single-line answers.
        if (std::any_of(AnswerOrName.begin(), AnswerOrName.end(),
                        [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\v'; })) {
            AnswerOrName = ConvertToCrLf(AnswerOrName);
        }
        if (!AnswerOrName.empty()) {
            AnswerLower = LowerCopy(AnswerOrName);
        }
        // Words and the lower copy are made only for a non-empty question, so both stay empty
        // otherwise.
        if (!Question.empty()) {
            MakeQuestionWords();
            QuestionLower = LowerCopy(Question);
        }
    } else {
        AnswerOrName = Utf8ToUtf16(row.GetTextViewAt(columns.name));
        ShowOrder = row.GetIntAt(columns.showOrder);
        UpdateDate = row.GetTextViewAt(columns.updateDate);
        // A category's words and lower copy come from its name.
        if (!AnswerOrName.empty()) {
            MakeQuestionWords();
            AnswerLower = LowerCopy(AnswerOrName);
        }
    }
}

KnowledgeNode::KnowledgeNode(const KnowledgeNode& other)
    : NodeKind(other.NodeKind), Id(other.Id), ParentId(other.ParentId), Type(other.Type), GroupId(other.GroupId),
      AnswerOrName(other.AnswerOrName), AnswerLower(other.AnswerLower), AnswerPy(other.AnswerPy),
      AnswerPyShort(other.AnswerPyShort), Question(other.Question),
      QuestionLower(other.QuestionLower), QuestionPy(other.QuestionPy), QuestionPyShort(other.QuestionPyShort),
      QuestionColor(other.QuestionColor), ShowOrder(other.ShowOrder), QuickAnswer(other.QuickAnswer),
      SendCount(other.SendCount), LastClickDate(other.LastClickDate), Image(other.Image), Media(other.Media),
      UpdateDate(other.UpdateDate), MatchValue(other.MatchValue), HintScore(other.HintScore), Folded(other.Folded) {
    // The children are not copied, so the copy has no Replies or SubCates; the question words are
    // rebuilt from the copied text rather than copied.
    MakeQuestionWords();
}

void KnowledgeNode::MakeQuestionWords() {
    // Cleared first, so that a repeated call does not append the words twice.
    QuestionWords.clear();
    const std::u16string& source = NodeKind == kReply ? Question : AnswerOrName;
    SplitW(QuestionWords, source, u" ", true, false);
}

std::u16string KnowledgeNode::GetTitleText() const {
    // Made when asked rather than kept beside every answer of a large tree; a date or time it
    // names is that of now.
    std::u16string display = DisplayTextOf(AnswerOrName, Media, Image);
    if (display.empty()) {
        return AnswerOrName;
    }
    // When the expansion left only file or image marks, the title is empty.
    if (display == kShownFileMark || display == kShownImageMark ||
        display == std::u16string(kShownFileMark) + std::u16string(kShownImageMark)) {
        return {};
    }
    return display;
}

std::u16string KnowledgeNode::GetPreviewText() const {
    const std::u16string title = GetTitleText();
    std::u16string text;
    if (!Question.empty()) {
        text = Question;
        if (!title.empty()) {
            text += u"\n\n" + title;
        }
    } else {
        text = title;
    }
    // For example, 520 units are cut to 500, or to 499 when the unit at index 499 is a high
    // surrogate, before the ellipsis is added.
    if (text.size() > kPreviewLength) {
        size_t cut = kPreviewLength;
        // Never keep half of a surrogate pair.
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) {
            --cut;
        }
        text.resize(cut);
        text += kEllipsis;
    }
    // A single blank keeps the preview non-empty for a reply that carries only local images.
    if (text.empty() && !GlobalData::GetInstance().JoinLocalImagePaths(Image).empty()) {
        text = u" ";
    }

    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    std::vector<std::u16string> lines;
    for (const DocumentInfo& record : ParseMediaJson(Media)) {
        if (record.MediaId.empty()) {
            continue;
        }
        // A cloud attachment is listed only when the document configuration knows it, while a
        // local one falls back to its file name.
        if (IsCloudFilePath(record.MediaId)) {
            if (const DocumentInfo* document = documents.FindCloudDocumentInText(record.MediaId)) {
                lines.push_back(std::u16string(kAttachmentGlyph) + std::u16string(kCloudNamePrefix) +
                                document->FileName);
            }
        } else if (const DocumentInfo* document = documents.FindDocumentByLocalPath(record.MediaId)) {
            lines.push_back(std::u16string(kAttachmentGlyph) + document->FileName);
        } else {
            lines.push_back(std::u16string(kAttachmentGlyph) + GetFileName(record.MediaId));
        }
    }
    if (lines.empty()) {
        return text;
    }
    const std::u16string joined = JoinW(lines, u"\n");
    return text.empty() ? joined : text + u"\n\n" + joined;
}

std::vector<std::u16string> KnowledgeNode::GetImagePaths() const {
    std::vector<std::u16string> paths;
    for (const std::u16string& name : SplitImageList(Image)) {
        AddIfPresent(paths, LocalThumbnailPathOf(name));
    }
    if (Media.empty()) {
        return paths;
    }
    const DocumentConf& documents = GlobalData::GetInstance().documentConf;
    for (const DocumentInfo& record : ParseMediaJson(Media)) {
        // Checked at the top, so the media loop stops once the image names have filled the nine
        // slots.
        if (paths.size() >= kMaxImagePaths) {
            break;
        }
        const std::u16string& id = record.MediaId;
        if (id.empty()) {
            continue;
        }
        if (!IsCloudFilePath(id)) {
            if (IsImageFile(id)) {
                AddIfPresent(paths, LocalThumbnailPathOf(id));
            } else if (IsVideoFile(id)) {
                AddIfPresent(paths, CoverThumbnailOf(id));
            }
            continue;
        }
        const DocumentInfo* document = documents.FindCloudDocumentInText(id);
        if (!document) {
            continue;
        }
        // The file type comes from the local path, while the thumbnail is looked up by the server
        // path.
        if (IsImageFile(document->AbsolutePath)) {
            AddIfPresent(paths, LocalThumbnailPathOf(document->ServerPath));
        } else if (IsVideoFile(document->AbsolutePath)) {
            AddIfPresent(paths, CoverThumbnailOf(document->ServerPath));
        }
    }
    return paths;
}

bool KnowledgeNode::HasTimeMacro() const {
    // A plain search for the mark in the stored answer, before any expansion.
    return AnswerOrName.find(kMarkTime) != std::u16string::npos;
}

bool KnowledgeNode::HasDateMacro() const {
    return AnswerOrName.find(kMarkDate) != std::u16string::npos;
}

void KnowledgeNode::SortChildren() {
    const auto byOrder = [](const std::unique_ptr<KnowledgeNode>& a, const std::unique_ptr<KnowledgeNode>& b) {
        return a->ShowOrder < b->ShowOrder;
    };
    // Ascending ShowOrder; the stable sort keeps load order among equal values.
    std::stable_sort(Replies.begin(), Replies.end(), byOrder);
    std::stable_sort(SubCates.begin(), SubCates.end(), byOrder);
}
