#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SqliteStatement;

// One node of the knowledge cache: a reply (kind 1) or a category (kind 2; the scope roots and
// search-result containers are categories too). A node owns its child lists; a copy carries none.
class KnowledgeNode {
public:
    static constexpr int32_t kReply = 1;
    static constexpr int32_t kCategory = 2;

    // Where the columns of a tree loader's reply or category query are, looked up once per query
    // rather than by name for every field of every row.
    struct RowColumns {
        RowColumns(const SqliteStatement& query, int32_t kind);
        int id, parentId, type, groupId, showOrder, updateDate;
        int name = -1; // a category's
        int question = -1, answer = -1, questionPy = -1, questionPyShort = -1, answerPy = -1, answerPyShort = -1,
            questionColor = -1, quickAnswer = -1, sendCount = -1, lastClickDate = -1, image = -1, media = -1;
    };

    explicit KnowledgeNode(int32_t kind);
    // The current row of a reply or category query of the tree loader.
    KnowledgeNode(const SqliteStatement& row, const RowColumns& columns, int32_t kind, bool folded);
    // Every field but the child lists, which start empty; the question words are made anew.
    KnowledgeNode(const KnowledgeNode& other);
    KnowledgeNode& operator=(const KnowledgeNode&) = delete;
    ~KnowledgeNode() = default;

    // The answer as lists show it: placeholders expanded (dates and times of this call), nothing
    // for an answer that only places its pictures.
    std::u16string GetTitleText() const;
    // The reply's tooltip: question, title text (cut at 500 characters) and one line per
    // attachment.
    std::u16string GetPreviewText() const;
    // The thumbnail files of the reply's pictures and attachments that exist, at most 9.
    std::vector<std::u16string> GetImagePaths() const;
    bool HasTimeMacro() const;
    bool HasDateMacro() const;
    // Replies and sub-categories each by ShowOrder ascending.
    void SortChildren();

    int32_t NodeKind = kCategory;
    int32_t Id = 0;
    int32_t ParentId = 0;
    int32_t Type = 2; // scope: 1 public, 2 private, 3 group
    int32_t GroupId = 0;
    std::u16string AnswerOrName; // a reply's answer with CR LF line ends; a category's name
    std::u16string AnswerLower;  // empty when lower-casing changes nothing
    // The four pinyin texts as stored, UTF-8 (the program writes ASCII): only the search index
    // reads them, one byte a character, and a large tree holds tens of megabytes of them.
    std::string AnswerPy;
    std::string AnswerPyShort;
    std::vector<std::u16string> QuestionWords;
    std::u16string Question;
    std::u16string QuestionLower; // empty when lower-casing changes nothing
    std::string QuestionPy;
    std::string QuestionPyShort;
    std::u16string QuestionColor;
    int32_t ShowOrder = 0;
    int32_t QuickAnswer = 0;
    int32_t SendCount = 0;
    std::string LastClickDate;
    // Vectors: a node of a large tree has no children, and an empty deque allocates.
    std::vector<std::unique_ptr<KnowledgeNode>> Replies;
    std::vector<std::unique_ptr<KnowledgeNode>> SubCates;
    std::u16string Image; // image names joined by "|||"
    std::string Media;    // the attachment list as UTF-8 JSON
    std::string UpdateDate;
    int32_t MatchValue = 0;
    double HintScore = 0.0;
    bool Folded = true;

private:
    void MakeQuestionWords();
};

// Where the thumbnail of a reply picture lives: the images folder, "thumbnail_" and the cache file
// name of the picture's name.
std::u16string LocalThumbnailPathOf(std::u16string_view imageName);
