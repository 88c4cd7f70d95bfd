#include "data/KnowledgeNode.h"

#include "chatapp/ReplyClipboard.h"
#include "foundation/Constants.h"
#include "foundation/TextUtils.h"
#include "platform/sqlite/Sqlite.h"

namespace {

// The lower-case copy, or empty when it would repeat the text.
std::u16string LowerCopy(const std::u16string& text) {
    std::u16string lower = ToLowerW(text);
    if (lower == text) {
        lower.clear();
    }
    return lower;
}

} // namespace

KnowledgeNode::KnowledgeNode(int32_t kind) : NodeKind(kind) {}

KnowledgeNode::KnowledgeNode(const SqliteStatement& row, int32_t kind, bool folded) : NodeKind(kind), Folded(folded) {
    Id = row.GetInt("Id");
    ParentId = row.GetInt("ParentId");
    Type = row.GetInt("Type");
    GroupId = row.GetInt("GroupId");
    if (kind == kReply) {
        AnswerPy = Utf8ToUtf16(row.GetTextView("AnswerPy"));
        AnswerPyShort = Utf8ToUtf16(row.GetTextView("AnswerPyShort"));
        Question = Utf8ToUtf16(row.GetTextView("Question"));
        QuestionPy = Utf8ToUtf16(row.GetTextView("QuestionPy"));
        QuestionPyShort = Utf8ToUtf16(row.GetTextView("QuestionPyShort"));
        QuestionColor = Utf8ToUtf16(row.GetTextView("QuestionColor"));
        ShowOrder = row.GetInt("ShowOrder");
        QuickAnswer = row.GetInt("QuickAnswer");
        SendCount = row.GetInt("SendCount");
        LastClickDate = row.GetText("LastClickDate");
        Image = Utf8ToUtf16(row.GetTextView("Image"));
        Media = row.GetText("Media");
        UpdateDate = row.GetText("UpdateDate");
        AnswerOrName = ConvertToCrLf(Utf8ToUtf16(row.GetTextView("Answer")));
        if (!AnswerOrName.empty()) {
            AnswerLower = LowerCopy(AnswerOrName);
            AnswerDisplay = ReplaceFaqPlaceholders(AnswerOrName);
            if (AnswerDisplay == AnswerOrName) {
                AnswerDisplay.clear();
            } else if (AnswerDisplay.empty()) {
                // An answer of image tags only: lists show what it carries instead.
                if (!Media.empty()) {
                    AnswerDisplay += kShownFileMark;
                }
                if (!Image.empty()) {
                    AnswerDisplay += kShownImageMark;
                }
            }
        }
        if (!Question.empty()) {
            MakeQuestionWords();
            QuestionLower = LowerCopy(Question);
        }
    } else {
        AnswerOrName = Utf8ToUtf16(row.GetTextView("Name"));
        ShowOrder = row.GetInt("ShowOrder");
        UpdateDate = row.GetText("UpdateDate");
        if (!AnswerOrName.empty()) {
            MakeQuestionWords();
            AnswerLower = LowerCopy(AnswerOrName);
        }
    }
}

KnowledgeNode::KnowledgeNode(const KnowledgeNode& other)
    : NodeKind(other.NodeKind), Id(other.Id), ParentId(other.ParentId), Type(other.Type), GroupId(other.GroupId),
      AnswerOrName(other.AnswerOrName), AnswerLower(other.AnswerLower), AnswerPy(other.AnswerPy),
      AnswerPyShort(other.AnswerPyShort), AnswerDisplay(other.AnswerDisplay), Question(other.Question),
      QuestionLower(other.QuestionLower), QuestionPy(other.QuestionPy), QuestionPyShort(other.QuestionPyShort),
      QuestionColor(other.QuestionColor), ShowOrder(other.ShowOrder), QuickAnswer(other.QuickAnswer),
      SendCount(other.SendCount), LastClickDate(other.LastClickDate), Image(other.Image), Media(other.Media),
      UpdateDate(other.UpdateDate), MatchValue(other.MatchValue), HintScore(other.HintScore), Folded(other.Folded) {
    MakeQuestionWords();
}

void KnowledgeNode::MakeQuestionWords() {
    QuestionWords.clear();
    const std::u16string& source = NodeKind == kReply ? Question : AnswerOrName;
    SplitW(QuestionWords, source, u" ", true, false);
}
