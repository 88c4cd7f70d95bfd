/*
 * Build turns the reply map into one Entry per reply plus four shared text blocks. Each Entry
 * records Pieces (offset, size, block) into those blocks, so a search reads spans of packed text
 * through Wide and Narrow. A first pass sums the text sizes to reserve the blocks, and a second
 * pass appends the texts. Update dates are packed into big-endian words, so CompareDates usually
 * decides without touching the reply.
 */
#include "data/FaqSearchIndex.h"

#include "data/KnowledgeNode.h"
#include "foundation/TextUtils.h"

#include <algorithm>

namespace {

constexpr size_t kDateKeyBytes = 24;

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

} // namespace

FaqSearchIndex::Piece FaqSearchIndex::AddWide(std::u16string_view text, bool answer) {
    std::u16string& block = answer ? m_answerWide : m_questionWide;
    Piece piece{static_cast<uint32_t>(block.size()), static_cast<uint32_t>(text.size()),
                answer ? kAnswerWide : kQuestionWide};
    block.append(text);
    return piece;
}

FaqSearchIndex::Piece FaqSearchIndex::AddPinyin(std::string_view text, bool answer) {
    if (!IsAscii(text)) {
        // Non-ASCII pinyin goes to a wide block; the piece's block tells readers to use Wide, as
        // Narrow returns empty for it.
        return AddWide(Utf8ToUtf16(text), answer);
    }
    std::string& block = answer ? m_answerNarrow : m_questionNarrow;
    Piece piece{static_cast<uint32_t>(block.size()), static_cast<uint32_t>(text.size()),
                answer ? kAnswerNarrow : kQuestionNarrow};
    block.append(text);
    return piece;
}

void FaqSearchIndex::Clear() {
    m_entries = {};
    m_questionWide = {};
    m_questionNarrow = {};
    m_answerWide = {};
    m_answerNarrow = {};
}

void FaqSearchIndex::Build(const std::map<int32_t, KnowledgeNode*>& replies) {
    Clear();
    size_t questionWide = 0;
    size_t questionNarrow = 0;
    size_t answerWide = 0;
    size_t answerNarrow = 0;
    for (const auto& [id, reply] : replies) {
        // Room for the question and for a separate copy of its joined words; the reserve is only
        // an estimate, and the blocks still grow past it.
        questionWide += reply->Question.size() * 2;
        questionNarrow += reply->QuestionPy.size() + reply->QuestionPyShort.size();
        answerWide += reply->AnswerOrName.size();
        answerNarrow += reply->AnswerPy.size() + reply->AnswerPyShort.size();
    }
    m_entries.reserve(replies.size());
    m_questionWide.reserve(questionWide);
    m_questionNarrow.reserve(questionNarrow);
    m_answerWide.reserve(answerWide);
    m_answerNarrow.reserve(answerNarrow);
    for (const auto& [id, reply] : replies) {
        Entry entry;
        entry.id = reply->Id;
        entry.type = reply->Type;
        entry.sendCount = reply->SendCount;
        entry.reply = reply;
        const std::string& date = reply->UpdateDate;
        entry.dateSize = static_cast<uint32_t>(date.size());
        for (size_t i = 0; i < date.size() && i < kDateKeyBytes; ++i) {
            // Byte i goes to word i / 8 at shift 56 - 8 * (i % 8), so bytes 0 and 8 land in the
            // top byte of words 0 and 1. Comparing the words as unsigned numbers then orders them
            // as the bytes do, with missing bytes read as zero.
            entry.dateWords[i / 8] |= static_cast<uint64_t>(static_cast<unsigned char>(date[i])) << (56 - 8 * (i % 8));
        }
        if (!reply->Question.empty()) {
            // An empty lower copy means the question is already lower-case.
            entry.question = AddWide(reply->QuestionLower.empty() ? reply->Question : reply->QuestionLower, false);
        }
        entry.questionPySearched = !reply->QuestionPy.empty();
        // Called even for empty pinyin, giving a zero-size piece; the Searched flag above records
        // the emptiness.
        entry.questionPy = AddPinyin(reply->QuestionPy, false);
        entry.questionPyShort = AddPinyin(reply->QuestionPyShort, false);
        entry.questionWordCount = static_cast<uint32_t>(reply->QuestionWords.size());
        const std::u16string words = ToLowerW(JoinW(reply->QuestionWords, u" "));
        // When the joined words equal the question, the piece is shared instead of storing the
        // text twice.
        entry.questionWords = words == Wide(entry.question) ? entry.question : AddWide(words, false);
        if (!reply->AnswerOrName.empty()) {
            entry.answer = AddWide(reply->AnswerLower.empty() ? reply->AnswerOrName : reply->AnswerLower, true);
        }
        entry.answerPySearched = !reply->AnswerPy.empty();
        entry.answerPy = AddPinyin(reply->AnswerPy, true);
        entry.answerPyShort = AddPinyin(reply->AnswerPyShort, true);
        m_entries.push_back(entry);
    }
}

int FaqSearchIndex::CompareDates(const Entry& a, const Entry& b) {
    for (size_t i = 0; i < a.dateWords.size(); ++i) {
        if (a.dateWords[i] != b.dateWords[i]) {
            return a.dateWords[i] < b.dateWords[i] ? -1 : 1;
        }
    }
    if (a.dateSize <= kDateKeyBytes && b.dateSize <= kDateKeyBytes) {
        // Equal first bytes: the shorter text is the smaller one.
        return a.dateSize == b.dateSize ? 0 : (a.dateSize < b.dateSize ? -1 : 1);
    }
    // At least one date is longer than the key, so the full texts are read through the reply
    // pointers, which must still be alive.
    const int order = a.reply->UpdateDate.compare(b.reply->UpdateDate);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

size_t FaqSearchIndex::MemoryUse() const {
    return m_entries.capacity() * sizeof(Entry) +
           (m_questionWide.capacity() + m_answerWide.capacity()) * sizeof(char16_t) + m_questionNarrow.capacity() +
           m_answerNarrow.capacity();
}
