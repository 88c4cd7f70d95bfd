#include "data/SearchEngine.h"

#include "data/EmoticonConf.h"
#include "data/FaqConf.h"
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
    std::u16string lowered;
    // The distinct words, longest first (a longer word fails sooner).
    std::vector<std::u16string> words;
    // The distinct Chinese characters in ascending order.
    std::u16string chinese;
};

Query MakeQuery(std::u16string lowered) {
    Query query;
    query.lowered = std::move(lowered);
    std::vector<std::u16string> pieces;
    SplitW(pieces, query.lowered, u" ", true, false);
    const std::set<std::u16string> distinct(pieces.begin(), pieces.end());
    query.words.assign(distinct.begin(), distinct.end());
    std::stable_sort(query.words.begin(), query.words.end(),
                     [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
    std::set<char16_t> chinese;
    for (const char16_t unit : query.lowered) {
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

bool InAny(const std::array<std::u16string_view, 3>& pieces, size_t count, std::u16string_view word) {
    for (size_t i = 0; i < count; ++i) {
        if (ContainsText(pieces[i], word)) {
            return true;
        }
    }
    return false;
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
                           [&](const std::u16string& word) { return EqualsLowered(nodeWord, word); });
    });
}

// count / size * 100 * weight, whole part, in integers: floating point makes two of three
// characters at weight 60 come out as 3999 instead of 4000.
int32_t Score(size_t count, size_t size, int weight) {
    return static_cast<int32_t>(static_cast<int64_t>(count) * 100 * weight / static_cast<int64_t>(size));
}

int32_t FuzzyScore(const KnowledgeNode& reply, const std::u16string& chinese) {
    size_t inQuestion = 0;
    for (const char16_t unit : chinese) {
        inQuestion += ContainsUnit(reply.Question, unit) ? 1 : 0;
    }
    int32_t score = Score(inQuestion, chinese.size(), kQuestionWeight);
    if (score >= kQuestionScoreEnough) {
        return score;
    }
    size_t inEither = inQuestion;
    for (const char16_t unit : chinese) {
        if (!ContainsUnit(reply.Question, unit) && ContainsUnit(reply.AnswerOrName, unit)) {
            ++inEither;
        }
    }
    return std::max(score, Score(inEither, chinese.size(), kQuestionAnswerWeight));
}

// 0 when the reply is no hit.
int32_t MatchReply(const KnowledgeNode& reply, const Query& query) {
    std::array<std::u16string_view, 3> question{};
    size_t questionCount = 0;
    if (!reply.Question.empty()) {
        question[questionCount++] = Prepared(reply.QuestionLower, reply.Question);
        if (!reply.QuestionPy.empty()) {
            question[questionCount++] = reply.QuestionPy;
            question[questionCount++] = reply.QuestionPyShort;
        }
    }
    // Words hold no blank and the texts are joined with blanks, so a word is in the joined text
    // exactly when it is in one of its pieces.
    size_t firstMissing = 0;
    while (firstMissing < query.words.size() && InAny(question, questionCount, query.words[firstMissing])) {
        ++firstMissing;
    }
    if (firstMissing == query.words.size()) {
        const std::u16string& keyword = query.lowered;
        if (keyword == reply.Question || keyword == reply.QuestionPy || keyword == reply.QuestionPyShort ||
            keyword == reply.QuestionLower || WordsAreKeywordWords(reply.QuestionWords, query)) {
            return SearchEngine::kMatchExact;
        }
        return SearchEngine::kMatchQuestion;
    }

    std::array<std::u16string_view, 3> answer{};
    size_t answerCount = 0;
    if (!reply.AnswerOrName.empty()) {
        answer[answerCount++] = Prepared(reply.AnswerLower, reply.AnswerOrName);
        if (!reply.AnswerPy.empty()) {
            answer[answerCount++] = reply.AnswerPy;
            answer[answerCount++] = reply.AnswerPyShort;
        }
    }
    bool all = InAny(answer, answerCount, query.words[firstMissing]);
    for (size_t i = firstMissing + 1; all && i < query.words.size(); ++i) {
        all = InAny(question, questionCount, query.words[i]) || InAny(answer, answerCount, query.words[i]);
    }
    if (all) {
        return SearchEngine::kMatchAnswer;
    }

    if (query.chinese.empty()) {
        return 0;
    }
    const int32_t score = FuzzyScore(reply, query.chinese);
    return score >= SearchEngine::kFuzzyHit ? score : 0;
}

// The update date as three big-endian words, so that most comparisons are of integers; equal
// words fall back to comparing the texts byte by byte.
struct DateKey {
    std::array<uint64_t, 3> words{};
    const std::string* text = nullptr;

    explicit DateKey(const std::string& date) : text(&date) {
        for (size_t i = 0; i < date.size() && i < 24; ++i) {
            words[i / 8] |= static_cast<uint64_t>(static_cast<unsigned char>(date[i])) << (56 - 8 * (i % 8));
        }
    }
    int Compare(const DateKey& other) const {
        if (words != other.words) {
            return words < other.words ? -1 : 1;
        }
        const int order = text->compare(*other.text);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
};

struct Candidate {
    const KnowledgeNode* reply;
    int32_t match;
    DateKey date;
    uint32_t position; // collection order
};

std::vector<FaqHit> OrderSmart(std::vector<Candidate>& hits) {
    std::sort(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) {
        if (a.match != b.match) {
            return a.match > b.match;
        }
        if (a.reply->SendCount != b.reply->SendCount) {
            return a.reply->SendCount > b.reply->SendCount;
        }
        if (const int order = a.date.Compare(b.date); order != 0) {
            return order > 0;
        }
        return a.position < b.position;
    });
    std::vector<FaqHit> ordered;
    ordered.reserve(hits.size());
    std::vector<bool> taken(hits.size(), false);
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
            ordered.push_back({hits[i].reply->Id, match, 0.0});
        }
    }
    for (size_t i = 0; i < hits.size(); ++i) {
        if (!taken[i]) {
            ordered.push_back({hits[i].reply->Id, hits[i].match, 0.0});
        }
    }
    return ordered;
}

std::vector<FaqHit> OrderByTime(std::vector<Candidate>& hits, int timeOrder) {
    if (timeOrder == SearchEngine::kTimeNewestFirst || timeOrder == SearchEngine::kTimeOldestFirst) {
        const bool newestFirst = timeOrder == SearchEngine::kTimeNewestFirst;
        std::sort(hits.begin(), hits.end(), [newestFirst](const Candidate& a, const Candidate& b) {
            int order = a.date.Compare(b.date);
            if (order == 0) {
                order = a.reply->Id < b.reply->Id ? -1 : (a.reply->Id > b.reply->Id ? 1 : 0);
            }
            return newestFirst ? order > 0 : order < 0;
        });
    }
    std::vector<FaqHit> ordered;
    ordered.reserve(hits.size());
    for (const Candidate& hit : hits) {
        ordered.push_back({hit.reply->Id, hit.match, 0.0});
    }
    return ordered;
}

bool ContainsAllWords(std::u16string_view text, const Query& query) {
    return std::all_of(query.words.begin(), query.words.end(),
                       [text](const std::u16string& word) { return ContainsText(text, word); });
}

std::u16string Summary(std::u16string_view head, std::u16string_view keyword, size_t count) {
    return std::u16string(head) + std::u16string(keyword) + u"]结果：(" + AsciiToUtf16(std::to_string(count)) + u")条";
}

} // namespace

SearchEngine::SearchEngine()
    : SearchEngine(GlobalData::GetInstance().faqConf, GlobalData::GetInstance().documentConf,
                   GlobalData::GetInstance().emoticonConf) {}

SearchEngine::SearchEngine(const CFaqConf& faqs, const DocumentConf& documents, const EmoticonConf& emoticons)
    : m_faqs(faqs), m_documents(documents), m_emoticons(emoticons) {}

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
    std::vector<Candidate> hits;
    if (!query.words.empty()) {
        uint32_t position = 0;
        for (const auto& [id, reply] : m_faqs.replyMap) {
            if (reply->Type < 1 || reply->Type > 3 || !scopes[reply->Type - 1]) {
                continue;
            }
            if (const int32_t match = MatchReply(*reply, query); match > 0) {
                hits.push_back({reply, match, DateKey(reply->UpdateDate), position++});
            }
        }
    }
    FaqHits = orderMode == kOrderByTime ? OrderByTime(hits, timeOrder) : OrderSmart(hits);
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
            const bool exact = name == query.lowered || WordsAreKeywordWords(category->QuestionWords, query);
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
