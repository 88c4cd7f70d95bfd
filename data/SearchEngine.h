#pragma once

#include "data/DocumentConf.h"
#include "data/KnowledgeNode.h"
#include "foundation/ModelRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CFaqConf;
class EmoticonConf;
struct FaqSearchState;

// One reply hit: which reply, and how well it matched. A search keeps ids, not nodes, so that it
// stays cheap however many replies match and no hit points into a cache that a reload frees.
struct FaqHit {
    int32_t Id = 0;
    int32_t MatchValue = 0;
    double HintScore = 0.0;

    bool operator==(const FaqHit&) const = default;
};

// The search of one window over the in-memory caches: replies (pinyin, match levels and a fuzzy
// score on Chinese characters), reply categories, documents and emoticons. It never touches the
// database. Each search replaces the previous result of its kind; everything a view reads of a
// result is the engine's own copy, valid until the next search or clear. UI thread only.
class SearchEngine {
public:
    static constexpr int32_t kMatchExact = 40000;
    static constexpr int32_t kMatchQuestion = 30000;
    static constexpr int32_t kMatchAnswer = 20000;
    // The lowest fuzzy score that is a hit.
    static constexpr int32_t kFuzzyHit = 3200;
    // Order modes of SearchFaq: anything but kOrderByTime is the smart order.
    static constexpr int kOrderSmart = 0;
    static constexpr int kOrderByTime = 1;
    static constexpr int kTimeNewestFirst = 1;
    static constexpr int kTimeOldestFirst = 2;

    // Over the caches of the application data object.
    SearchEngine();
    SearchEngine(const CFaqConf& faqs, const DocumentConf& documents, const EmoticonConf& emoticons);
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Reply search over the scopes switched on. Order mode kOrderByTime sorts by update time
    // (kTimeNewestFirst, kTimeOldestFirst, else collection order); any other is the smart order:
    // the best five exact, five question and ten answer hits first, then the rest. Returns 1.
    // Only the hits read are put in order, a page at a time; the count is always the whole. A
    // keyword that narrows the last one (each of its words inside one of the new words, no new
    // fuzzy hit possible, no wider scope, the same index) is sought among the last hits only.
    int SearchFaq(std::u16string_view keyword, bool publicScope, bool privateScope, bool groupScope, int orderMode,
                  int timeOrder);
    // Category hits (copies with copies of their direct replies) in FaqResult's SubCates.
    int SearchCategories(std::u16string_view keyword);
    int SearchFiles(std::u16string_view keyword);
    int SearchEmoticons(std::u16string_view keyword);
    // The smart hint of the docked search box: replies whose question words the keyword nearly
    // holds, best first, at most limit.
    int SearchHint(std::u16string_view keyword, size_t limit);

    void ClearFaqResult();
    void ClearFileResult();
    void ClearEmoticonResult();
    // Takes in a change of one category found by SearchCategories: a fresh copy in its place, or
    // the hit removed when the category is gone. False when the result has no such hit.
    bool RefreshFaqResult(int32_t categoryId);

    size_t FaqHitCount() const;
    // The hit at index in result order; null past the end. Valid until the hits change.
    const FaqHit* FaqHitAt(size_t index);
    // Every hit in result order.
    const std::vector<FaqHit>& AllFaqHits();
    // The place of the reply's hit in result order.
    std::optional<size_t> FindFaqHit(int32_t replyId);
    // The copy of the reply hit at index, with MatchValue and HintScore set. It is made from the
    // cache when first asked for and then kept unchanged; null past the end, or when the reply is
    // no longer in the cache at that first request (a reload deleted it).
    const KnowledgeNode* GetFaqHit(size_t index);
    // A fresh copy of the reply hit at index from the cache (an edit changed the reply); null, and
    // the old copy dropped, when the reply is no longer cached or past the end.
    const KnowledgeNode* RenewFaqHit(size_t index);
    // Drops the reply hit at index with its copy (a sync or an edit deleted the reply); the hits
    // after it move up by one. False past the end.
    bool RemoveFaqHit(size_t index);
    // Drops every hit whose reply is no longer cached, keeping the order of the others; FaqShown
    // loses one for each dropped hit that had been shown. Returns the dropped ids, those already
    // put in order first, in that order.
    std::vector<int32_t> DropGoneFaqHits();
    // Keeps the first count hits only.
    void KeepFaqHits(size_t count);

    std::u16string Keyword;
    int32_t FaqShown = 0;
    std::u16string FaqKeyword;
    // The container of the last reply or category search (a category node): the summary text in
    // AnswerOrName, the lower-cased keyword in Question, category hits in SubCates.
    std::unique_ptr<KnowledgeNode> FaqResult;
    int32_t FileShown = 0;
    std::u16string FileKeyword;
    std::vector<DocumentInfo> FileResult;
    int32_t EmoticonShown = 0;
    std::u16string EmoticonKeyword;
    std::vector<std::unique_ptr<Emoticon>> EmoticonResult;
    bool HintMode = false;
    // Set by the views once the reply keyword went into the search history.
    bool HistoryRecorded = false;

private:
    // A new empty container, the keyword stored; false when the keyword is empty.
    bool StartFaqSearch(std::u16string_view keyword, std::u16string faqKeyword);
    void FinishFaqSearch(std::u16string_view summaryHead, size_t count);
    std::unique_ptr<KnowledgeNode> CopyCategoryHit(const KnowledgeNode& category, bool folded) const;
    // Puts at least the first count hits in order.
    void OrderThrough(size_t count);

    const CFaqConf& m_faqs;
    const DocumentConf& m_documents;
    const EmoticonConf& m_emoticons;
    // The reply hits put in order so far; the others wait in m_state, every one after these.
    std::vector<FaqHit> m_hits;
    // Parallel to m_hits; null until the hit's copy is made.
    std::vector<std::unique_ptr<KnowledgeNode>> m_hitCopies;
    // The hits not yet in order, the last search's hits for the next keystroke, and work lists kept
    // from search to search so that a keystroke allocates nothing new.
    std::unique_ptr<FaqSearchState> m_state;
};
