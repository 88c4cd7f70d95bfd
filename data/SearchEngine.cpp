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
// side by side, and so that hits still waiting to be put in order need nothing of an index that a
// reload may have replaced.
struct Candidate {
    std::array<uint64_t, 3> date;
    // Read only while the search that made the candidate runs (ties of long dates).
    const FaqSearchIndex::Entry* entry;
    int32_t id;
    int32_t match;
    int32_t sendCount;
    uint32_t dateSize;
    uint32_t position; // collection order
    // 0 for the best hits of the smart order's quotas, which come before all others.
    uint32_t tier = 1;

    Candidate(const FaqSearchIndex::Entry& hit, int32_t matchValue, uint32_t order)
        : date(hit.dateWords), entry(&hit), id(hit.id), match(matchValue), sendCount(hit.sendCount),
          dateSize(hit.dateSize), position(order) {}
};

constexpr size_t kDateKeyBytes = 24;

// Byte order of the two update dates. Only the first 24 bytes are held; a tie of longer dates is
// settled by their texts, which the index holds only while the search runs.
int CompareDates(const Candidate& a, const Candidate& b) {
    for (size_t i = 0; i < a.date.size(); ++i) {
        if (a.date[i] != b.date[i]) {
            return a.date[i] < b.date[i] ? -1 : 1;
        }
    }
    if (a.dateSize <= kDateKeyBytes && b.dateSize <= kDateKeyBytes) {
        return a.dateSize == b.dateSize ? 0 : (a.dateSize < b.dateSize ? -1 : 1);
    }
    return FaqSearchIndex::CompareDates(*a.entry, *b.entry);
}

// Better match, more sends, newer, earlier in the collection: a strict total order.
bool SmartBefore(const Candidate& a, const Candidate& b) {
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
}

// The result order of each order mode.
struct HitOrder {
    enum Kind : uint8_t { kSmart, kNewestFirst, kOldestFirst, kCollection };
    Kind kind = kSmart;

    bool operator()(const Candidate& a, const Candidate& b) const {
        switch (kind) {
        case kSmart:
            return a.tier != b.tier ? a.tier < b.tier : SmartBefore(a, b);
        case kNewestFirst:
        case kOldestFirst: {
            int order = CompareDates(a, b);
            if (order == 0) {
                order = a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
            }
            return kind == kNewestFirst ? order > 0 : order < 0;
        }
        case kCollection:
            break;
        }
        return a.position < b.position;
    }
};

HitOrder OrderOf(int orderMode, int timeOrder) {
    if (orderMode != SearchEngine::kOrderByTime) {
        return {HitOrder::kSmart};
    }
    if (timeOrder == SearchEngine::kTimeNewestFirst) {
        return {HitOrder::kNewestFirst};
    }
    return {timeOrder == SearchEngine::kTimeOldestFirst ? HitOrder::kOldestFirst : HitOrder::kCollection};
}

// The smart order puts first the best five exact, five question and ten answer hits: marks them,
// keeping the best of each kind in a short list as the hits go by.
void MarkQuotaHits(std::vector<Candidate>& hits) {
    struct Best {
        int32_t match;
        size_t quota;
        std::array<size_t, std::max({kQuotaExact, kQuotaQuestion, kQuotaAnswer})> at{};
        size_t count = 0;
    };
    std::array<Best, 3> kinds = {Best{SearchEngine::kMatchExact, kQuotaExact},
                                 Best{SearchEngine::kMatchQuestion, kQuotaQuestion},
                                 Best{SearchEngine::kMatchAnswer, kQuotaAnswer}};
    for (size_t i = 0; i < hits.size(); ++i) {
        const auto kind =
            std::find_if(kinds.begin(), kinds.end(), [&](const Best& best) { return best.match == hits[i].match; });
        if (kind == kinds.end()) {
            continue;
        }
        Best& best = *kind;
        if (best.count == best.quota && !SmartBefore(hits[i], hits[best.at[best.count - 1]])) {
            continue;
        }
        size_t place = best.count < best.quota ? best.count++ : best.count - 1;
        while (place > 0 && SmartBefore(hits[i], hits[best.at[place - 1]])) {
            best.at[place] = best.at[place - 1];
            --place;
        }
        best.at[place] = i;
    }
    for (const Best& best : kinds) {
        for (size_t j = 0; j < best.count; ++j) {
            hits[best.at[j]].tier = 0;
        }
    }
}

FaqHit HitOf(const Candidate& candidate) {
    return {candidate.id, candidate.match, 0.0};
}

// Whether every hit of the new query must have been a hit of the old one, over the same texts: then
// the new hits can be sought among the old hits alone. Each old word inside a new word makes every
// word hit of the new query a word hit of the old one. Fuzzy hits of the new query are such only
// when it has one or two Chinese characters: a fuzzy hit then holds all of them in its question
// or answer, so old words that are each one of those characters are all found.
bool Narrows(const std::vector<std::u16string>& oldWords, const Query& query) {
    if (oldWords.empty()) {
        return false;
    }
    for (const std::u16string& oldWord : oldWords) {
        if (std::none_of(query.words.begin(), query.words.end(),
                         [&](const ScanWord& word) { return ContainsText(word.Text(), oldWord); })) {
            return false;
        }
    }
    if (query.chinese.empty()) {
        return true;
    }
    return query.chinese.size() <= 2 && std::all_of(oldWords.begin(), oldWords.end(), [&](const std::u16string& word) {
               return word.size() == 1 && ContainsUnit(query.chinese, word[0]);
           });
}

bool ContainsAllWords(std::u16string_view text, const Query& query) {
    return std::all_of(query.words.begin(), query.words.end(), [text](const ScanWord& word) { return word.In(text); });
}

std::u16string Summary(std::u16string_view head, std::u16string_view keyword, size_t count) {
    return std::u16string(head) + std::u16string(keyword) + u"]结果：(" + AsciiToUtf16(std::to_string(count)) + u")条";
}

} // namespace

struct FaqSearchState {
    // The hits not yet in order, all after the ordered ones, from waitingBegin on.
    std::vector<Candidate> waiting;
    size_t waitingBegin = 0;
    HitOrder order;

    size_t WaitingCount() const { return waiting.size() - waitingBegin; }
    void ClearWaiting() {
        waiting.clear();
        waitingBegin = 0;
    }

    // What the last reply search found: the places of its hits in the index it searched.
    struct {
        uint64_t generation = 0;
        std::array<bool, 3> scopes{};
        std::vector<std::u16string> words;
        std::vector<uint32_t> places;
    } last;
    // The places the running search finds; they become the last ones.
    std::vector<uint32_t> places;
};

namespace {

// A page of the windows' lists: the hits put in order at a time.
constexpr size_t kOrderChunk = 40;

} // namespace

SearchEngine::SearchEngine()
    : SearchEngine(GlobalData::GetInstance().faqConf, GlobalData::GetInstance().documentConf,
                   GlobalData::GetInstance().emoticonConf) {}

SearchEngine::SearchEngine(const CFaqConf& faqs, const DocumentConf& documents, const EmoticonConf& emoticons)
    : m_faqs(faqs), m_documents(documents), m_emoticons(emoticons), m_state(std::make_unique<FaqSearchState>()) {}

SearchEngine::~SearchEngine() = default;

void SearchEngine::ClearFaqResult() {
    HistoryRecorded = false;
    FaqKeyword.clear();
    FaqShown = 0;
    FaqResult.reset();
    m_hits.clear();
    m_hitCopies.clear();
    m_state->ClearWaiting();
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
    m_hitCopies.resize(m_hits.size());
}

int SearchEngine::SearchFaq(std::u16string_view keyword, bool publicScope, bool privateScope, bool groupScope,
                            int orderMode, int timeOrder) {
    FaqSearchState& state = *m_state;
    if (!StartFaqSearch(keyword, ToLowerW(keyword))) {
        // Nothing searched: the next keyword starts afresh.
        state.last.words.clear();
        return 1;
    }
    const Query query = MakeQuery(FaqKeyword);
    const std::array<bool, 3> scopes = {publicScope, privateScope, groupScope};
    std::vector<Candidate>& hits = state.waiting;
    bool longDates = false;
    if (!query.words.empty()) {
        const FaqSearchIndex& index = m_faqs.SearchIndex();
        const std::vector<FaqSearchIndex::Entry>& entries = index.Entries();
        auto& last = state.last;
        const bool narrows = last.generation == index.Generation() &&
                             std::equal(scopes.begin(), scopes.end(), last.scopes.begin(),
                                        [](bool now, bool before) { return !now || before; }) &&
                             Narrows(last.words, query);
        state.places.clear();
        auto visit = [&](uint32_t place) {
            const FaqSearchIndex::Entry& entry = entries[place];
            if (entry.type < 1 || entry.type > 3 || !scopes[entry.type - 1]) {
                return;
            }
            if (const int32_t match = MatchReply(ReplyTexts(index, entry), query); match > 0) {
                hits.emplace_back(entry, match, place);
                state.places.push_back(place);
                longDates = longDates || entry.dateSize > kDateKeyBytes;
            }
        };
        if (narrows) {
            for (const uint32_t place : last.places) {
                visit(place);
            }
        } else {
            for (uint32_t place = 0; place < entries.size(); ++place) {
                visit(place);
            }
        }
        last.generation = index.Generation();
        last.scopes = scopes;
        last.words.clear();
        for (const ScanWord& word : query.words) {
            last.words.push_back(word.Text());
        }
        std::swap(last.places, state.places);
    } else {
        state.last.words.clear();
    }
    state.order = OrderOf(orderMode, timeOrder);
    if (state.order.kind == HitOrder::kSmart) {
        MarkQuotaHits(hits);
    }
    const size_t count = hits.size();
    // A tie of long dates reads the index, which a reload may replace before the rest is read:
    // such hits are put in order now.
    OrderThrough(longDates ? count : kOrderChunk);
    FinishFaqSearch(u"搜索话术[", count);
    return 1;
}

void SearchEngine::OrderThrough(size_t count) {
    FaqSearchState& state = *m_state;
    if (count <= m_hits.size() || state.WaitingCount() == 0) {
        return;
    }
    // Each pass reads every waiting hit: as many again as are in order, so that reading them all
    // costs a few passes, not one per page.
    const size_t take = std::min(std::max({count - m_hits.size(), kOrderChunk, m_hits.size()}), state.WaitingCount());
    const auto first = state.waiting.begin() + static_cast<std::ptrdiff_t>(state.waitingBegin);
    const auto middle = first + static_cast<std::ptrdiff_t>(take);
    // Waiting hits keep the collection order they were found in.
    if (state.order.kind != HitOrder::kCollection) {
        if (middle == state.waiting.end()) {
            std::sort(first, middle, state.order);
        } else {
            std::partial_sort(first, middle, state.waiting.end(), state.order);
        }
    }
    m_hits.reserve(m_hits.size() + take);
    for (auto it = first; it != middle; ++it) {
        m_hits.push_back(HitOf(*it));
    }
    state.waitingBegin += take;
    if (state.WaitingCount() == 0) {
        state.ClearWaiting();
    }
    m_hitCopies.resize(m_hits.size());
}

size_t SearchEngine::FaqHitCount() const {
    return m_hits.size() + m_state->WaitingCount();
}

const FaqHit* SearchEngine::FaqHitAt(size_t index) {
    OrderThrough(index + 1);
    return index < m_hits.size() ? &m_hits[index] : nullptr;
}

const std::vector<FaqHit>& SearchEngine::AllFaqHits() {
    OrderThrough(FaqHitCount());
    return m_hits;
}

std::optional<size_t> SearchEngine::FindFaqHit(int32_t replyId) {
    const auto ordered =
        std::find_if(m_hits.begin(), m_hits.end(), [replyId](const FaqHit& hit) { return hit.Id == replyId; });
    if (ordered != m_hits.end()) {
        return static_cast<size_t>(ordered - m_hits.begin());
    }
    FaqSearchState& state = *m_state;
    const auto first = state.waiting.begin() + static_cast<std::ptrdiff_t>(state.waitingBegin);
    const auto waiting =
        std::find_if(first, state.waiting.end(), [replyId](const Candidate& hit) { return hit.id == replyId; });
    if (waiting == state.waiting.end()) {
        return std::nullopt;
    }
    // Its place is the ordered count and the number of waiting hits that come before it.
    const size_t place =
        m_hits.size() + static_cast<size_t>(std::count_if(first, state.waiting.end(), [&](const Candidate& hit) {
            return state.order(hit, *waiting);
        }));
    OrderThrough(place + 1);
    return place;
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
        m_hits.push_back({hit.reply->Id, 0, hit.score});
    }
    FinishFaqSearch(u"搜索智能提示[", m_hits.size());
    return 1;
}

const KnowledgeNode* SearchEngine::GetFaqHit(size_t index) {
    OrderThrough(index + 1);
    if (index >= m_hits.size()) {
        return nullptr;
    }
    if (!m_hitCopies[index]) {
        const KnowledgeNode* reply = m_faqs.FindFaq(m_hits[index].Id);
        if (!reply) {
            return nullptr;
        }
        auto copy = std::make_unique<KnowledgeNode>(*reply);
        copy->MatchValue = m_hits[index].MatchValue;
        copy->HintScore = m_hits[index].HintScore;
        m_hitCopies[index] = std::move(copy);
    }
    return m_hitCopies[index].get();
}

const KnowledgeNode* SearchEngine::RenewFaqHit(size_t index) {
    OrderThrough(index + 1);
    if (index >= m_hits.size()) {
        return nullptr;
    }
    m_hitCopies[index].reset();
    return GetFaqHit(index);
}

bool SearchEngine::RemoveFaqHit(size_t index) {
    OrderThrough(index + 1);
    if (index >= m_hits.size()) {
        return false;
    }
    m_hits.erase(m_hits.begin() + static_cast<std::ptrdiff_t>(index));
    m_hitCopies.erase(m_hitCopies.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::vector<int32_t> SearchEngine::DropGoneFaqHits() {
    std::vector<int32_t> dropped;
    const size_t shownBefore = FaqShown > 0 ? static_cast<size_t>(FaqShown) : 0;
    size_t kept = 0;
    for (size_t i = 0; i < m_hits.size(); ++i) {
        if (!m_faqs.FindFaq(m_hits[i].Id)) {
            dropped.push_back(m_hits[i].Id);
            if (FaqShown > 0 && i < shownBefore) {
                --FaqShown;
            }
            continue;
        }
        if (kept != i) {
            m_hits[kept] = m_hits[i];
            m_hitCopies[kept] = std::move(m_hitCopies[i]);
        }
        ++kept;
    }
    m_hits.resize(kept);
    m_hitCopies.resize(kept);
    // The waiting hits are in no order yet: dropping some leaves the others' order as it was.
    FaqSearchState& state = *m_state;
    const auto first = state.waiting.begin() + static_cast<std::ptrdiff_t>(state.waitingBegin);
    const auto end = std::remove_if(first, state.waiting.end(), [&](const Candidate& hit) {
        if (m_faqs.FindFaq(hit.id)) {
            return false;
        }
        dropped.push_back(hit.id);
        return true;
    });
    state.waiting.erase(end, state.waiting.end());
    if (state.WaitingCount() == 0) {
        state.ClearWaiting();
    }
    return dropped;
}

void SearchEngine::KeepFaqHits(size_t count) {
    OrderThrough(count);
    m_state->ClearWaiting();
    if (count < m_hits.size()) {
        m_hits.resize(count);
        m_hitCopies.resize(count);
    }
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
