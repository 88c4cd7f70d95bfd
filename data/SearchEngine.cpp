#include "data/SearchEngine.h"

#include "data/EmoticonConf.h"
#include "data/FaqConf.h"
#include "data/FaqSearchIndex.h"
#include "data/TextScan.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// The fuzzy score counts the keyword's characters in this range, the range the system has
// always taken for Chinese.
constexpr char16_t kChineseFirst = 0x4E02;
constexpr char16_t kChineseLast = 0xFA29;
constexpr int kQuestionWeight = 60;
constexpr int kQuestionAnswerWeight = 40;
// Below this the question and answer together are scored too.
constexpr int32_t kQuestionScoreEnough = 4000;
constexpr size_t kQuotaExact = 5;
constexpr size_t kQuotaQuestion = 5;
constexpr size_t kQuotaAnswer = 10;

bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// What every search derives from its keyword.
struct Query {
    std::u16string keyword;
    // The distinct words, longest first (a longer word fails sooner).
    std::vector<ScanWord> words;
    // The distinct Chinese characters in ascending order.
    std::u16string chinese;
};

Query MakeQuery(const std::u16string& lowered) {
    Query query;
    query.keyword = lowered;
    std::vector<std::u16string> pieces;
    SplitW(pieces, lowered, u" ", true, false);
    std::set<std::u16string> distinct(pieces.begin(), pieces.end());
    std::vector<std::u16string> ordered(distinct.begin(), distinct.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
    for (std::u16string& word : ordered) {
        query.words.emplace_back(std::move(word));
    }
    std::set<char16_t> chinese;
    for (const char16_t unit : lowered) {
        // A surrogate is half of a character outside the basic plane, never a Chinese character of
        // its own, although its code lies in the range.
        if (unit >= kChineseFirst && unit <= kChineseLast && !IsSurrogate(unit)) {
            chinese.insert(unit);
        }
    }
    query.chinese.assign(chinese.begin(), chinese.end());
    return query;
}

// The lower-case copy when the node has one, else the text itself.
const std::u16string& Prepared(const std::u16string& lower, const std::u16string& text) {
    return lower.empty() ? text : lower;
}

bool IsKeywordWord(std::u16string_view text, const Query& query) {
    return std::any_of(query.words.begin(), query.words.end(),
                       [text](const ScanWord& word) { return word.Text() == text; });
}

bool EqualsLowered(std::u16string_view text, std::u16string_view lowered) {
    if (text.size() != lowered.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (ToLowerUnit(text[i]) != lowered[i]) {
            return false;
        }
    }
    return true;
}

// The node's words are exactly the keyword's words (compared without regard to case, as the
// keyword was lower-cased).
bool WordsAreKeywordWords(const std::vector<std::u16string>& nodeWords, const Query& query) {
    if (nodeWords.size() != query.words.size()) {
        return false;
    }
    return std::all_of(nodeWords.begin(), nodeWords.end(), [&](const std::u16string& nodeWord) {
        return std::any_of(query.words.begin(), query.words.end(),
                           [&](const ScanWord& word) { return EqualsLowered(nodeWord, word.Text()); });
    });
}

// count / size * 100 * weight, whole part, in integers: floating point makes two of three
// characters at weight 60 come out as 3999 instead of 4000.
int32_t Score(size_t count, size_t size, int weight) {
    return static_cast<int32_t>(static_cast<int64_t>(count) * 100 * weight / static_cast<int64_t>(size));
}

// The index entries of one reply, read through its index.
class ReplyTexts {
public:
    using Entry = FaqSearchIndex::Entry;
    using Piece = FaqSearchIndex::Piece;

    ReplyTexts(const FaqSearchIndex& index, const Entry& entry) : m_index(index), m_entry(entry) {
        if (entry.question.size != 0) {
            m_question[m_questionCount++] = &entry.question;
            if (entry.questionPySearched) {
                m_question[m_questionCount++] = &entry.questionPy;
                m_question[m_questionCount++] = &entry.questionPyShort;
            }
        }
        if (entry.answer.size != 0) {
            m_answer[m_answerCount++] = &entry.answer;
            if (entry.answerPySearched) {
                m_answer[m_answerCount++] = &entry.answerPy;
                m_answer[m_answerCount++] = &entry.answerPyShort;
            }
        }
    }

    // Words hold no blank and the texts are joined with blanks, so a word is in the joined text
    // exactly when it is in one of its pieces.
    bool InQuestion(const ScanWord& word) const { return InAny(m_question, m_questionCount, word); }
    bool InAnswer(const ScanWord& word) const { return InAny(m_answer, m_answerCount, word); }

    bool IsExactQuestion(const Query& query) const {
        const std::u16string& keyword = query.keyword;
        if (Equals(m_entry.question, keyword) || Equals(m_entry.questionPy, keyword) ||
            Equals(m_entry.questionPyShort, keyword)) {
            return true;
        }
        if (m_entry.questionWordCount != query.words.size()) {
            return false;
        }
        // The question words, lower-cased and joined by blanks.
        const std::u16string_view words = m_index.Wide(m_entry.questionWords);
        size_t start = 0;
        while (start <= words.size()) {
            size_t end = words.find(u' ', start);
            if (end == std::u16string_view::npos) {
                end = words.size();
            }
            if (!IsKeywordWord(words.substr(start, end - start), query)) {
                return false;
            }
            start = end + 1;
        }
        return true;
    }

    int32_t FuzzyScore(const std::u16string& chinese) const {
        const std::u16string_view question = m_index.Wide(m_entry.question);
        const std::u16string_view answer = m_index.Wide(m_entry.answer);
        size_t inQuestion = 0;
        for (const char16_t unit : chinese) {
            inQuestion += ContainsUnit(question, unit) ? 1 : 0;
        }
        const int32_t score = Score(inQuestion, chinese.size(), kQuestionWeight);
        if (score >= kQuestionScoreEnough) {
            return score;
        }
        size_t inEither = inQuestion;
        for (const char16_t unit : chinese) {
            if (!ContainsUnit(question, unit) && ContainsUnit(answer, unit)) {
                ++inEither;
            }
        }
        return std::max(score, Score(inEither, chinese.size(), kQuestionAnswerWeight));
    }

private:
    bool In(const Piece& piece, const ScanWord& word) const {
        return piece.IsNarrow() ? word.InBytes(m_index.Narrow(piece)) : word.In(m_index.Wide(piece));
    }
    bool InAny(const std::array<const Piece*, 3>& pieces, size_t count, const ScanWord& word) const {
        for (size_t i = 0; i < count; ++i) {
            if (In(*pieces[i], word)) {
                return true;
            }
        }
        return false;
    }
    bool Equals(const Piece& piece, const std::u16string& keyword) const {
        if (!piece.IsNarrow()) {
            return piece.size != 0 && m_index.Wide(piece) == keyword;
        }
        const std::string_view text = m_index.Narrow(piece);
        return text.size() == keyword.size() &&
               std::equal(text.begin(), text.end(), keyword.begin(),
                          [](char a, char16_t b) { return static_cast<char16_t>(static_cast<unsigned char>(a)) == b; });
    }

    const FaqSearchIndex& m_index;
    const Entry& m_entry;
    std::array<const Piece*, 3> m_question{};
    size_t m_questionCount = 0;
    std::array<const Piece*, 3> m_answer{};
    size_t m_answerCount = 0;
};

// The reply's match value; 0 when it is no hit.
int32_t MatchReply(const ReplyTexts& reply, const Query& query) {
    size_t firstMissing = 0;
    while (firstMissing < query.words.size() && reply.InQuestion(query.words[firstMissing])) {
        ++firstMissing;
    }
    if (firstMissing == query.words.size()) {
        return reply.IsExactQuestion(query) ? SearchEngine::kMatchExact : SearchEngine::kMatchQuestion;
    }
    bool all = reply.InAnswer(query.words[firstMissing]);
    for (size_t i = firstMissing + 1; all && i < query.words.size(); ++i) {
        all = reply.InQuestion(query.words[i]) || reply.InAnswer(query.words[i]);
    }
    if (all) {
        return SearchEngine::kMatchAnswer;
    }
    if (query.chinese.empty()) {
        return 0;
    }
    const int32_t score = reply.FuzzyScore(query.chinese);
    return score >= SearchEngine::kFuzzyHit ? score : 0;
}

// A hit with its ordering keys copied out of the index, so that sorting compares integers held
// side by side.
struct Candidate {
    const FaqSearchIndex::Entry* entry;
    int32_t match;
    int32_t sendCount;
    std::array<uint64_t, 3> date;
    uint32_t position; // collection order

    Candidate(const FaqSearchIndex::Entry& hit, int32_t matchValue, uint32_t order)
        : entry(&hit), match(matchValue), sendCount(hit.sendCount), date(hit.dateWords), position(order) {}
};

// Byte order of the two update dates.
int CompareDates(const Candidate& a, const Candidate& b) {
    for (size_t i = 0; i < a.date.size(); ++i) {
        if (a.date[i] != b.date[i]) {
            return a.date[i] < b.date[i] ? -1 : 1;
        }
    }
    return FaqSearchIndex::CompareDates(*a.entry, *b.entry);
}

void OrderSmart(std::vector<Candidate>& hits, std::vector<bool>& taken, std::vector<FaqHit>& ordered) {
    std::sort(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) {
        if (a.match != b.match) {
            return a.match > b.match;
        }
        if (a.sendCount != b.sendCount) {
            return a.sendCount > b.sendCount;
        }
        if (const int order = CompareDates(a, b); order != 0) {
            return order > 0;
        }
        return a.position < b.position;
    });
    ordered.clear();
    ordered.reserve(hits.size());
    taken.assign(hits.size(), false);
    size_t exact = 0;
    size_t question = 0;
    size_t answer = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        const int32_t match = hits[i].match;
        bool take = false;
        if (match == SearchEngine::kMatchExact) {
            take = exact++ < kQuotaExact;
        } else if (match == SearchEngine::kMatchQuestion) {
            take = question++ < kQuotaQuestion;
        } else if (match == SearchEngine::kMatchAnswer && answer < kQuotaAnswer) {
            ++answer;
            take = true;
        } else {
            break;
        }
        if (take) {
            taken[i] = true;
            ordered.push_back({hits[i].entry->id, match, 0.0});
        }
    }
    for (size_t i = 0; i < hits.size(); ++i) {
        if (!taken[i]) {
            ordered.push_back({hits[i].entry->id, hits[i].match, 0.0});
        }
    }
}

void OrderByTime(std::vector<Candidate>& hits, int timeOrder, std::vector<FaqHit>& ordered) {
    if (timeOrder == SearchEngine::kTimeNewestFirst || timeOrder == SearchEngine::kTimeOldestFirst) {
        const bool newestFirst = timeOrder == SearchEngine::kTimeNewestFirst;
        std::sort(hits.begin(), hits.end(), [newestFirst](const Candidate& a, const Candidate& b) {
            int order = CompareDates(a, b);
            if (order == 0) {
                order = a.entry->id < b.entry->id ? -1 : (a.entry->id > b.entry->id ? 1 : 0);
            }
            return newestFirst ? order > 0 : order < 0;
        });
    }
    ordered.clear();
    ordered.reserve(hits.size());
    for (const Candidate& hit : hits) {
        ordered.push_back({hit.entry->id, hit.match, 0.0});
    }
}

bool ContainsAllWords(std::u16string_view text, const Query& query) {
    return std::all_of(query.words.begin(), query.words.end(), [text](const ScanWord& word) { return word.In(text); });
}

std::u16string Summary(std::u16string_view head, std::u16string_view keyword, size_t count) {
    return std::u16string(head) + std::u16string(keyword) + u"]结果：(" + AsciiToUtf16(std::to_string(count)) + u")条";
}

} // namespace

struct SearchScratch {
    std::vector<Candidate> candidates;
    std::vector<bool> taken;
};

SearchEngine::SearchEngine()
    : SearchEngine(GlobalData::GetInstance().faqConf, GlobalData::GetInstance().documentConf,
                   GlobalData::GetInstance().emoticonConf) {}

SearchEngine::SearchEngine(const CFaqConf& faqs, const DocumentConf& documents, const EmoticonConf& emoticons)
    : m_faqs(faqs), m_documents(documents), m_emoticons(emoticons), m_scratch(std::make_unique<SearchScratch>()) {}

SearchEngine::~SearchEngine() = default;

void SearchEngine::ClearFaqResult() {
    HistoryRecorded = false;
    FaqKeyword.clear();
    FaqShown = 0;
    FaqResult.reset();
    FaqHits.clear();
    m_hitCopies.clear();
}

void SearchEngine::ClearFileResult() {
    HistoryRecorded = false;
    FileKeyword.clear();
    FileShown = 0;
    FileResult.clear();
}

void SearchEngine::ClearEmoticonResult() {
    HistoryRecorded = false;
    EmoticonKeyword.clear();
    EmoticonShown = 0;
    EmoticonResult.clear();
}

bool SearchEngine::StartFaqSearch(std::u16string_view keyword, std::u16string faqKeyword) {
    ClearFaqResult();
    FaqResult = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
    Keyword = std::u16string(keyword);
    FaqKeyword = std::move(faqKeyword);
    return !FaqKeyword.empty();
}

void SearchEngine::FinishFaqSearch(std::u16string_view summaryHead, size_t count) {
    FaqResult->AnswerOrName = Summary(summaryHead, FaqKeyword, count);
    FaqResult->Question = FaqKeyword;
    Logger::GetInstance().InfoW(FaqResult->AnswerOrName);
    m_hitCopies.resize(FaqHits.size());
}

int SearchEngine::SearchFaq(std::u16string_view keyword, bool publicScope, bool privateScope, bool groupScope,
                            int orderMode, int timeOrder) {
    if (!StartFaqSearch(keyword, ToLowerW(keyword))) {
        return 1;
    }
    const Query query = MakeQuery(FaqKeyword);
    const std::array<bool, 3> scopes = {publicScope, privateScope, groupScope};
    std::vector<Candidate>& hits = m_scratch->candidates;
    hits.clear();
    if (!query.words.empty()) {
        const FaqSearchIndex& index = m_faqs.SearchIndex();
        uint32_t position = 0;
        for (const FaqSearchIndex::Entry& entry : index.Entries()) {
            if (entry.type < 1 || entry.type > 3 || !scopes[entry.type - 1]) {
                continue;
            }
            if (const int32_t match = MatchReply(ReplyTexts(index, entry), query); match > 0) {
                hits.emplace_back(entry, match, position++);
            }
        }
    }
    if (orderMode == kOrderByTime) {
        OrderByTime(hits, timeOrder, FaqHits);
    } else {
        OrderSmart(hits, m_scratch->taken, FaqHits);
    }
    hits.clear();
    FinishFaqSearch(u"搜索话术[", FaqHits.size());
    return 1;
}

int SearchEngine::SearchHint(std::u16string_view keyword, size_t limit) {
    if (!StartFaqSearch(keyword, std::u16string(keyword))) {
        return 1;
    }
    HintMode = true;
    struct HintCandidate {
        const KnowledgeNode* reply;
        double score;
    };
    std::vector<HintCandidate> hits;
    for (const auto& [id, reply] : m_faqs.replyMap) {
        if (reply->Question.empty()) {
            continue;
        }
        double sum = 0.0;
        for (const std::u16string& word : reply->QuestionWords) {
            size_t present = 0;
            for (const char16_t unit : word) {
                present += ContainsUnit(FaqKeyword, unit) ? 1 : 0;
            }
            const size_t missing = word.size() - present;
            // A fifth of a word's characters (whole part) may be missing.
            if (missing > word.size() / 5) {
                continue;
            }
            sum += missing == 0 ? static_cast<double>(present) : static_cast<double>(present) * 0.8;
        }
        if (sum > 0.0) {
            hits.push_back({reply, sum});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const HintCandidate& a, const HintCandidate& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        return a.reply->SendCount > b.reply->SendCount;
    });
    if (hits.size() > limit) {
        hits.resize(limit);
    }
    for (const HintCandidate& hit : hits) {
        FaqHits.push_back({hit.reply->Id, 0, hit.score});
    }
    FinishFaqSearch(u"搜索智能提示[", FaqHits.size());
    return 1;
}

const KnowledgeNode* SearchEngine::GetFaqHit(size_t index) {
    if (index >= FaqHits.size()) {
        return nullptr;
    }
    if (!m_hitCopies[index]) {
        const KnowledgeNode* reply = m_faqs.FindFaq(FaqHits[index].Id);
        if (!reply) {
            return nullptr;
        }
        auto copy = std::make_unique<KnowledgeNode>(*reply);
        copy->MatchValue = FaqHits[index].MatchValue;
        copy->HintScore = FaqHits[index].HintScore;
        m_hitCopies[index] = std::move(copy);
    }
    return m_hitCopies[index].get();
}

const KnowledgeNode* SearchEngine::RenewFaqHit(size_t index) {
    if (index >= FaqHits.size()) {
        return nullptr;
    }
    if (index < m_hitCopies.size()) {
        m_hitCopies[index].reset();
    }
    return GetFaqHit(index);
}

bool SearchEngine::RemoveFaqHit(size_t index) {
    if (index >= FaqHits.size()) {
        return false;
    }
    FaqHits.erase(FaqHits.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < m_hitCopies.size()) {
        m_hitCopies.erase(m_hitCopies.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return true;
}

std::unique_ptr<KnowledgeNode> SearchEngine::CopyCategoryHit(const KnowledgeNode& category, bool folded) const {
    auto hit = std::make_unique<KnowledgeNode>(category);
    hit->Folded = folded;
    if (category.Id < 1) {
        return hit;
    }
    if (const KnowledgeNode* cached = m_faqs.FindCategory(category.Id)) {
        for (const auto& reply : cached->Replies) {
            auto copy = std::make_unique<KnowledgeNode>(*reply);
            copy->Folded = folded;
            hit->Replies.push_back(std::move(copy));
        }
    }
    return hit;
}

int SearchEngine::SearchCategories(std::u16string_view keyword) {
    if (!StartFaqSearch(keyword, ToLowerW(keyword))) {
        return 1;
    }
    const Query query = MakeQuery(FaqKeyword);
    std::vector<std::pair<const KnowledgeNode*, int32_t>> hits;
    if (!query.words.empty()) {
        for (const auto& [id, category] : m_faqs.categoryMap) {
            // The lower-case name, so that typing "vip" finds "VIP客户" as it finds replies.
            const std::u16string& name = Prepared(category->AnswerLower, category->AnswerOrName);
            if (!ContainsAllWords(name, query)) {
                continue;
            }
            const bool exact = name == query.keyword || WordsAreKeywordWords(category->QuestionWords, query);
            hits.emplace_back(category, exact ? kMatchExact : kMatchQuestion);
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<bool> taken(hits.size(), false);
    std::vector<size_t> order;
    size_t exact = 0;
    size_t partial = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        size_t& used = hits[i].second == kMatchExact ? exact : partial;
        if (used < kQuotaExact) {
            ++used;
            taken[i] = true;
            order.push_back(i);
        }
    }
    for (size_t i = 0; i < hits.size(); ++i) {
        if (!taken[i]) {
            order.push_back(i);
        }
    }
    for (const size_t i : order) {
        auto hit = CopyCategoryHit(*hits[i].first, true);
        hit->MatchValue = hits[i].second;
        FaqResult->SubCates.push_back(std::move(hit));
    }
    FinishFaqSearch(u"搜索分类[", FaqResult->SubCates.size());
    return 1;
}

bool SearchEngine::RefreshFaqResult(int32_t categoryId) {
    if (!FaqResult) {
        return false;
    }
    auto& hits = FaqResult->SubCates;
    const auto it =
        std::find_if(hits.begin(), hits.end(), [categoryId](const auto& hit) { return hit->Id == categoryId; });
    if (it == hits.end()) {
        return false;
    }
    const KnowledgeNode* cached = m_faqs.FindCategory(categoryId);
    if (!cached) {
        hits.erase(it);
        return true;
    }
    const bool folded = (*it)->Folded;
    const int32_t match = (*it)->MatchValue;
    auto fresh = CopyCategoryHit(*cached, folded);
    fresh->MatchValue = match;
    *it = std::move(fresh);
    return true;
}

int SearchEngine::SearchFiles(std::u16string_view keyword) {
    ClearFileResult();
    Keyword = std::u16string(keyword);
    FileKeyword = ToLowerW(keyword);
    if (FileKeyword.empty()) {
        return 1;
    }
    const Query query = MakeQuery(FileKeyword);
    auto visit = [&](const DocumentCate& category) {
        for (const auto& document : category.Documents) {
            if (!query.words.empty() && ContainsAllWords(document->FileNameLower, query)) {
                FileResult.push_back(*document);
            }
        }
    };
    for (const auto& root : m_documents.Roots) {
        visit(*root);
        for (const auto& category : root->SubCates) {
            visit(*category);
            for (const auto& sub : category->SubCates) {
                visit(*sub);
            }
        }
    }
    Logger::GetInstance().InfoW(Summary(u"搜索文件[", FileKeyword, FileResult.size()));
    return 1;
}

int SearchEngine::SearchEmoticons(std::u16string_view keyword) {
    ClearEmoticonResult();
    Keyword = std::u16string(keyword);
    EmoticonKeyword = ToLowerW(keyword);
    if (EmoticonKeyword.empty()) {
        return 1;
    }
    const Query query = MakeQuery(EmoticonKeyword);
    for (const auto* map : {&m_emoticons.emoticonMap, &m_emoticons.networkEmoticonMap}) {
        for (const auto& [id, emoticon] : *map) {
            if (query.words.empty() || emoticon->Title.empty()) {
                continue;
            }
            if (ContainsAllWords(Prepared(emoticon->TitleLower, emoticon->Title), query)) {
                EmoticonResult.push_back(std::make_unique<Emoticon>(*emoticon));
            }
        }
    }
    Logger::GetInstance().InfoW(Summary(u"搜索表情[", EmoticonKeyword, EmoticonResult.size()));
    return 1;
}
