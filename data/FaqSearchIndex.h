#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class KnowledgeNode;

// The replies' search texts laid out in ascending id order, so that a keystroke's search reads
// memory front to back instead of visiting a map node and half a dozen strings per reply. The
// question texts of all replies lie together, apart from the answer texts, because most searches
// settle on the question. Pinyin texts, plain ASCII, are kept one byte a character. Built from the
// knowledge cache after each rebuild and read only by the search; it holds no pointer a search
// dereferences but for the rare tie of two long update dates.
class FaqSearchIndex {
public:
    // Where a text lies: question or answer part, two or one bytes a character.
    enum Block : uint8_t { kQuestionWide, kQuestionNarrow, kAnswerWide, kAnswerNarrow };

    // A stretch of one of the blocks; empty when size is 0.
    struct Piece {
        uint32_t offset = 0;
        uint32_t size = 0;
        Block block = kQuestionWide;

        bool IsNarrow() const { return block == kQuestionNarrow || block == kAnswerNarrow; }
    };

    struct Entry {
        int32_t id = 0;
        int32_t type = 0;
        int32_t sendCount = 0;
        uint32_t questionWordCount = 0;
        // The first 24 bytes of the update date, big-endian, for ordering without the text.
        std::array<uint64_t, 3> dateWords{};
        uint32_t dateSize = 0;
        // The question as the search compares it (lower-cased), its pinyin and initials (searched
        // only when the pinyin is not empty), the question words lower-cased and joined by blanks,
        // and the answer likewise.
        Piece question;
        Piece questionPy;
        Piece questionPyShort;
        bool questionPySearched = false;
        Piece questionWords;
        Piece answer;
        Piece answerPy;
        Piece answerPyShort;
        bool answerPySearched = false;
        const KnowledgeNode* reply = nullptr;
    };

    void Build(const std::map<int32_t, KnowledgeNode*>& replies);
    void Clear();

    const std::vector<Entry>& Entries() const { return m_entries; }
    // A wide piece; empty for a narrow one.
    std::u16string_view Wide(const Piece& piece) const {
        if (piece.IsNarrow() || piece.size == 0) {
            return {};
        }
        const std::u16string& block = piece.block == kAnswerWide ? m_answerWide : m_questionWide;
        return std::u16string_view(block.data() + piece.offset, piece.size);
    }
    // A narrow piece; empty for a wide one.
    std::string_view Narrow(const Piece& piece) const {
        if (!piece.IsNarrow() || piece.size == 0) {
            return {};
        }
        const std::string& block = piece.block == kAnswerNarrow ? m_answerNarrow : m_questionNarrow;
        return std::string_view(block.data() + piece.offset, piece.size);
    }
    // Byte order of the update dates of two entries; ties of the first 24 bytes read the texts.
    static int CompareDates(const Entry& a, const Entry& b);
    // Bytes held, for the log.
    size_t MemoryUse() const;

private:
    Piece AddWide(std::u16string_view text, bool answer);
    // Narrow when every unit is ASCII, else wide.
    Piece AddPinyin(std::string_view text, bool answer);

    std::vector<Entry> m_entries;
    std::u16string m_questionWide;
    std::string m_questionNarrow;
    std::u16string m_answerWide;
    std::string m_answerNarrow;
};
