#pragma once

#include "foundation/ModelRecords.h"
#include "platform/win/WinTime.h"
#include "service/EntityRecords.h"
#include "service/FaqItem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The steps that mirror the service into the local database: the change check, the knowledge and
// emoticon steps of one scope (categories or groups, then rows in pages of 50), the cloud-document
// list, the phrase list and the network emoticons. Each step performs its requests on the calling
// thread and stores what arrives through a SyncStore. The steps never write the application data
// object: what they learn (dates, changed flags, lists the caches hold) is returned to the caller,
// who hands it to the UI thread to take in.

inline constexpr int kSyncPageSize = 50;

// What a sync learned for the UI thread to take in (ApplySyncMarks).
struct SyncMarks {
    // The service's time before any row of the run was read (knowledge and cloud documents);
    // "" when no reply gave one.
    std::u16string syncStartDate;
    // The emoticon change check's time, before the emoticon rows were read.
    std::u16string emoticonStartDate;
    std::array<std::u16string, 3> faqLastChange;      // per scope 1..3; "" when none arrived
    std::array<std::u16string, 3> emoticonLastChange; // per scope 1..3
    std::array<bool, 3> changed{};                    // the change check's "pub", "pri", "grp"
};
// Writes the dates and flags that arrived into the application data object (UI thread): a date
// that did not arrive keeps the value there.
void ApplySyncMarks(const SyncMarks& marks);

// The stored update dates a sync starts from, copied from the settings on the UI thread.
struct SyncDates {
    std::array<std::u16string, 3> knowledge; // "publicupdatedate", "privateupdatedate", "groupupdatedate"
    std::array<std::u16string, 3> emoticon;  // "emoticonpublicupdatedate", ...
    std::u16string cloud;                    // "cloudupdatedate"

    static SyncDates FromSettings();
};

// Where the rows of a sync go. The direct store writes each call at once, each in a short
// transaction of its own; the staged store keeps everything and writes it in one transaction.
class SyncStore {
public:
    virtual ~SyncStore() = default;
    virtual bool SaveCategories(const std::vector<CateRow>& rows) = 0;
    virtual bool SaveFaqs(const std::vector<FaqItem>& items) = 0;
    virtual bool SaveEmoticonGroups(const std::vector<CateRow>& rows) = 0;
    virtual bool SaveEmoticons(const std::vector<EmoticonRow>& rows) = 0;
    // The number of category rows given.
    virtual int SaveCloudFileGroups(const std::vector<CateRow>& rows) = 0;
    virtual bool SaveCloudFiles(const std::vector<FileRow>& deleted, const std::vector<FileRow>& kept) = 0;
    // Fills phrases with the usable ones, in order, for the UI thread to take in.
    virtual bool SavePhrases(const std::vector<PhraseRow>& rows, std::vector<Phrase>& phrases) = 0;
    virtual bool SetQuickAnswers(const std::string& idText) = 0;
    // Every reply's send count back to 0 before the first page of statistics.
    virtual bool ResetSendCounts() = 0;
    virtual bool UpdateSendCounts(const std::vector<ClickNum>& counts) = 0;
};

// Writes through DatabaseManager at once.
class DirectSyncStore final : public SyncStore {
public:
    bool SaveCategories(const std::vector<CateRow>& rows) override;
    bool SaveFaqs(const std::vector<FaqItem>& items) override;
    bool SaveEmoticonGroups(const std::vector<CateRow>& rows) override;
    bool SaveEmoticons(const std::vector<EmoticonRow>& rows) override;
    int SaveCloudFileGroups(const std::vector<CateRow>& rows) override;
    bool SaveCloudFiles(const std::vector<FileRow>& deleted, const std::vector<FileRow>& kept) override;
    bool SavePhrases(const std::vector<PhraseRow>& rows, std::vector<Phrase>& phrases) override;
    bool SetQuickAnswers(const std::string& idText) override;
    bool ResetSendCounts() override;
    bool UpdateSendCounts(const std::vector<ClickNum>& counts) override;
};

// Keeps every call in memory; Commit empties the synced rows and writes them all in one
// transaction, so the old data stays whole unless the new data is written whole. Nothing waits
// for the network while the transaction runs.
class StagedSyncStore final : public SyncStore {
public:
    bool SaveCategories(const std::vector<CateRow>& rows) override;
    bool SaveFaqs(const std::vector<FaqItem>& items) override;
    bool SaveEmoticonGroups(const std::vector<CateRow>& rows) override;
    bool SaveEmoticons(const std::vector<EmoticonRow>& rows) override;
    int SaveCloudFileGroups(const std::vector<CateRow>& rows) override;
    bool SaveCloudFiles(const std::vector<FileRow>& deleted, const std::vector<FileRow>& kept) override;
    bool SavePhrases(const std::vector<PhraseRow>& rows, std::vector<Phrase>& phrases) override;
    bool SetQuickAnswers(const std::string& idText) override;
    bool ResetSendCounts() override;
    bool UpdateSendCounts(const std::vector<ClickNum>& counts) override;

    // Empties the synced rows of the database (local documents, local categories and the search
    // history stay) and writes everything kept, all or nothing.
    bool Commit();
    size_t FaqCount() const { return m_faqs.size(); }

private:
    std::vector<CateRow> m_categories;
    std::vector<FaqItem> m_faqs;
    std::vector<CateRow> m_emoticonGroups;
    std::vector<EmoticonRow> m_emoticons;
    std::vector<CateRow> m_cloudGroups;
    std::vector<FileRow> m_cloudDeleted;
    std::vector<FileRow> m_cloudKept;
    std::vector<PhraseRow> m_phrases;
    bool m_havePhrases = false;
    std::string m_quickAnswers;
    bool m_haveQuickAnswers = false;
    bool m_resetSendCounts = false;
    std::vector<ClickNum> m_sendCounts;
};

// --- The steps ---

// Flag 1 asks about knowledge, 3 about emoticons (any other flag: false, nothing sent). On success
// the check's time (the sync start date for flag 1, the emoticon start date for flag 3) and the
// three changed flags go into marks.
bool CheckSyncChanged(int flag, const std::u16string& publicDate, const std::u16string& privateDate,
                      const std::u16string& groupDate, SyncMarks& marks);

// Categories, then replies in pages, of one scope (1 public, 2 private, 3 group) changed after the
// date. A stored date later than the service's "lastChangeDate" stores the categories and asks
// for no replies. A failed page fails the step; the pages stored before it stay.
bool SyncKnowledgeScope(int scope, const std::u16string& lastChangeDate, SyncMarks& marks, SyncStore& store);
// The scope steps with their log lines.
bool SyncPublicKnowledge(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store);
bool SyncPrivateKnowledge(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store);
bool SyncGroupKnowledge(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store);

// Emoticon groups, then emoticons in pages, of one scope.
bool SyncEmoticonScope(int scope, const std::u16string& lastChangeDate, SyncMarks& marks, SyncStore& store);
bool SyncPublicEmoticon(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store);
bool SyncPrivateEmoticon(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store);
bool SyncGroupEmoticon(const std::u16string& storedDate, SyncMarks& marks, SyncStore& store);

// -1 failure, 0 nothing (or cloud documents not switched on), else the category rows plus the
// document rows received.
int SyncCloudList(const std::u16string& lastChangeDate, bool cloudEnabled, SyncStore& store);
// The phrases replace the stored ones; phrases receives the list for the UI thread.
bool SyncPhraseList(SyncStore& store, std::vector<Phrase>& phrases);
// The network emoticon groups (type 0), for GlobalData::MergeSyncedEmoticonGroups on the UI thread.
bool SyncEmoticonGroupList(std::vector<CateRow>& groups);
// The emoticons of one network group, for GlobalData::MergeSyncedEmoticons on the UI thread.
bool SyncEmoticonList(int groupId, std::vector<EmoticonRow>& emoticons);

// The text, the milliseconds from start to now (local time; -1 when now lies whole seconds before
// start) and "ms": the elapsed-time lines of the sync logs.
std::string ElapsedText(std::string_view text, const SYSTEMTIME& start);

// The page count after the first page: 0 for up to one page, else ceil((total - page) / page).
int ExtraPages(int total, int pageSize);
