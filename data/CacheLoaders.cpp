// The cache loaders of the application data object: they decide what is emptied, in which order,
// and what is logged; the database side of each load is the loaders' of DatabaseManager.
#include "chatapp/HotkeyManager.h"
#include "data/DatabaseManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "media/ImageUtils.h"
#include "media/MediaThumbnail.h"
#include "service/EntityRecords.h"

#include <algorithm>

// Rebuilds the knowledge cache in a fixed order. The cache is emptied and its roots recreated, the
// database fills it, the user's fold exceptions are applied to the loaded categories, and then the
// search index is built, after the load, so it covers every loaded reply. recentUseStats is an
// optional callback; when it is unset, the load is passed null instead of its result.
void GlobalData::ReloadFaqCache() {
    Logger& log = Logger::GetInstance();
    log.Info("clean cache and reload local database for knowledge");
    faqConf.Clear();
    faqConf.CreateRoots();
    DatabaseManager::GetInstance().LoadKnowledgeTree(faqConf, recentUseStats ? recentUseStats() : nullptr);
    // Each listed id flips the Folded state the load gave its category rather than setting it, so
    // an id listed twice cancels out; ids whose category is no longer loaded are skipped.
    for (const int32_t id : foldExceptions) {
        if (KnowledgeNode* category = faqConf.FindCategory(id)) {
            category->Folded = !category->Folded;
        }
    }
    faqConf.BuildSearchIndex();
    log.Info("Init Cache, Faq Size=" + std::to_string(faqConf.replyMap.size()) +
             ", Cate Size=" + std::to_string(faqConf.categoryMap.size()));
    // Reply hotkeys of replies that are gone are dropped at their next registration.
    HotkeyManager::GetInstance().SetReplyLookup([this](int replyId) { return faqConf.FindFaq(replyId) != nullptr; });
}

// Empties the public, private and department group lists and both maps before the load, so no
// group or emoticon from the previous load survives; networkGroups, networkEmoticonMap and pathMap
// are left as they are here.
void GlobalData::ReloadEmoticonCache() {
    Logger& log = Logger::GetInstance();
    log.Info("clean cache and reload local database for emoticon");
    emoticonConf.ClearGroups(emoticonConf.publicGroups);
    emoticonConf.ClearGroups(emoticonConf.privateGroups);
    emoticonConf.ClearGroups(emoticonConf.departmentGroups);
    emoticonConf.groupMap.clear();
    emoticonConf.emoticonMap.clear();
    DatabaseManager::GetInstance().LoadEmoticonTree(emoticonConf);
    log.Info("Init Cache, Emoticon Size=" + std::to_string(emoticonConf.emoticonMap.size()) +
             ", Group Size=" + std::to_string(emoticonConf.groupMap.size()));
}

// Every reply's QuickAnswer flag is reset to 0 and the quick list emptied before LoadQuickAnswers
// runs, so no reply keeps a flag from the previous load.
void GlobalData::ReloadQuickAnswers() {
    faqConf.quickReplies.clear();
    for (auto& [id, reply] : faqConf.replyMap) {
        reply->QuickAnswer = 0;
    }
    DatabaseManager::GetInstance().LoadQuickAnswers(faqConf);
}

// All three indexes are emptied before the two loads, so a load that adds nothing leaves them
// empty instead of holding old entries.
void GlobalData::LoadImageIndex() {
    imageIndex.clear();
    emoticonConf.pathMap.clear();
    downloadedImages.Clear();
    DatabaseManager& db = DatabaseManager::GetInstance();
    db.LoadFaqImageIndex(imageIndex);
    db.LoadEmoticonPathIndex(emoticonConf.pathMap);
}

void GlobalData::ReloadSearchHistory() {
    FreeSearchHistory();
    DatabaseManager::GetInstance().LoadSearchHistory(searchHistory);
    Logger::GetInstance().Info("Init Search History, Size=" + std::to_string(searchHistory.size()));
}

void GlobalData::FreeSearchHistory() {
    searchHistory.clear();
}

// Clears the database and then reloads each cache from it, so the caches match the cleared store
// instead of keeping old rows; the document tree is cleared explicitly before its reload.
void GlobalData::ResetLocalData() {
    DatabaseManager::GetInstance().ClearAll();
    ReloadFaqCache();
    ReloadEmoticonCache();
    DocumentConf::ClearTree(documentConf.Roots);
    ReloadDocumentCache();
}

// Mark-and-sweep merge: every network group is marked 1, each row updates the group with its id or
// appends a new one and marks it 2, and groups still at 1 are destroyed. ShowOrder counts from 1
// in row order, so rows for ids 7 then 3 give 7 order 1 and 3 order 2. If rows hold an id twice,
// the same group is updated twice and the later row wins.
void GlobalData::MergeSyncedEmoticonGroups(const std::vector<CateRow>& rows) {
    EmoticonConf::GroupList& groups = emoticonConf.networkGroups;
    for (const auto& group : groups) {
        group->MergeState = 1;
    }
    int order = 1;
    for (const CateRow& row : rows) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group->Id == row.id; });
        EmoticonGroup* group = nullptr;
        if (it == groups.end()) {
            groups.push_back(std::make_unique<EmoticonGroup>());
            group = groups.back().get();
        } else {
            group = it->get();
        }
        group->Id = row.id;
        group->Name = Utf8ToUtf16(row.name);
        group->ShowOrder = order++;
        group->Type = 0;
        group->MergeState = 2;
    }
    // Groups to remove are collected first and destroyed after the scan, because DestroyGroup
    // changes the list the scan walks.
    std::vector<const EmoticonGroup*> gone;
    for (const auto& group : groups) {
        if (group->MergeState == 1) {
            gone.push_back(group.get());
        }
    }
    for (const EmoticonGroup* group : gone) {
        emoticonConf.DestroyGroup(groups, group);
    }
}

// The same mark-and-sweep for the emoticons of one group; an unknown group id does nothing.
void GlobalData::MergeSyncedEmoticons(int32_t groupId, const std::vector<EmoticonRow>& rows) {
    EmoticonGroup* group = emoticonConf.FindGroup(groupId);
    if (!group) {
        return;
    }
    for (Emoticon* emoticon : group->Emoticons) {
        emoticon->MergeState = 1;
    }
    const std::u16string folder = systemConf.GetEmoticonPath();
    for (const EmoticonRow& row : rows) {
        const auto it = std::find_if(group->Emoticons.begin(), group->Emoticons.end(),
                                     [&](const Emoticon* emoticon) { return emoticon->Id == row.id; });
        Emoticon* emoticon =
            it != group->Emoticons.end() ? *it : emoticonConf.AttachEmoticon(*group, std::make_unique<Emoticon>());
        emoticon->Id = row.id;
        emoticon->Title = Utf8ToUtf16(row.title);
        emoticon->TitleLower = ToLowerW(emoticon->Title);
        emoticon->Path = Utf8ToUtf16(row.path);
        // Both local paths come from one cache name: with folder F and cache name N, LocalFile is
        // F+N and LocalThumbnail is F+"thumbnail_"+N.
        const std::u16string cacheName = MakeCacheFileName(emoticon->Path);
        emoticon->LocalFile = folder + cacheName;
        emoticon->LocalThumbnail = folder + u"thumbnail_" + cacheName;
        emoticon->ParentId = groupId;
        emoticon->MergeState = 2;
        emoticon->ShowOrder = row.showOrder;
        // emplace keeps an entry that already holds the key, so an id already in
        // networkEmoticonMap keeps the pointer it had.
        emoticonConf.networkEmoticonMap.emplace(emoticon->Id, emoticon);
    }
    std::vector<const Emoticon*> gone;
    for (const Emoticon* emoticon : group->Emoticons) {
        if (emoticon->MergeState == 1) {
            gone.push_back(emoticon);
        }
    }
    for (const Emoticon* emoticon : gone) {
        emoticonConf.DestroyEmoticon(*group, emoticon);
    }
}

// Returns copies of the file paths, so BuildEmoticonThumbnails works on a list that later changes
// to the maps do not touch.
std::vector<std::u16string> GlobalData::CollectEmoticonThumbnailSources() const {
    std::vector<std::u16string> files;
    for (const auto& [id, emoticon] : emoticonConf.networkEmoticonMap) {
        files.push_back(emoticon->LocalFile);
    }
    return files;
}

// The stop request is checked before each file; a file whose size is not above 0 gets no
// thumbnail.
void GlobalData::BuildEmoticonThumbnails(const std::vector<std::u16string>& localFiles, std::stop_token stop) {
    for (const std::u16string& file : localFiles) {
        if (stop.stop_requested()) {
            return;
        }
        if (GetFileSize64(file) > 0) {
            CreateThumbnailFile(file, GetThumbnailPath(file));
        }
    }
}

// Visits each root, its sub-categories and theirs, three levels in all; documents in deeper
// categories are not collected. A cloud document passes its server path as the media name, a local
// one its own path.
std::vector<MediaThumbnailSource> GlobalData::CollectVideoCoverSources() const {
    std::vector<MediaThumbnailSource> sources;
    auto add = [&](const DocumentCate& category) {
        for (const auto& document : category.Documents) {
            sources.push_back(
                {document->AbsolutePath, document->IsCloud ? document->ServerPath : document->AbsolutePath});
        }
    };
    for (const auto& root : documentConf.Roots) {
        add(*root);
        for (const auto& category : root->SubCates) {
            add(*category);
            for (const auto& sub : category->SubCates) {
                add(*sub);
            }
        }
    }
    return sources;
}

// The stop request is checked before each source, so a stop ends the loop between covers and not
// during one.
void GlobalData::CreateVideoCovers(const std::vector<MediaThumbnailSource>& sources, std::stop_token stop) {
    for (const MediaThumbnailSource& source : sources) {
        if (stop.stop_requested()) {
            return;
        }
        CreateMediaThumbnail(source.path, source.mediaName);
    }
}
