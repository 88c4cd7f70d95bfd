/*
 * Test helpers that fill the FAQ, document and emoticon caches directly in memory, without a
 * database. FaqCacheBuilder holds a reference to one CFaqConf and, unless told otherwise, clears
 * it and recreates its roots when built. A category has to be added before any reply that names it
 * as parent, because Reply copies Type and GroupId from it. Document categories hang under roots
 * made by MakeDocumentRoots, and emoticons go through the cache's own AddGroup and AttachEmoticon.
 * Every returned reference points at an object the cache or its parent owns.
 */
#pragma once

// Knowledge, document and emoticon caches filled by hand, the shape the loaders leave them in.

#include "data/DocumentConf.h"
#include "data/EmoticonConf.h"
#include "data/FaqConf.h"
#include "foundation/Pinyin.h"
#include "foundation/TextUtils.h"

#include <memory>
#include <string>

namespace cachetest {

// Gives an empty string when lowering changes nothing, so u"abc" gives u"" while u"ABC" gives
// u"abc"; the lower-case fields are only filled for text that lowering changes.
inline std::u16string LowerOrEmpty(const std::u16string& text) {
    std::u16string lower = ToLowerW(text);
    return lower == text ? std::u16string() : lower;
}

// One reply row as passed to Reply. updateDate has a fixed default so a row given without one
// still carries a date string.
struct ReplyRow {
    int32_t id = 0;
    int32_t parentId = 0;
    std::u16string question;
    std::u16string answer;
    int32_t sendCount = 0;
    std::string updateDate = "2024-01-01 00:00:00";
};

// Categories and replies added as the tree loader adds them: lower-case copies and pinyin made
// as the database rows hold them.
class FaqCacheBuilder {
public:
    // Delegates with fresh set to true: the cache is cleared and its roots recreated.
    explicit FaqCacheBuilder(CFaqConf& cache) : FaqCacheBuilder(cache, true) {}
    // fresh false adds to the cache as it stands.
    FaqCacheBuilder(CFaqConf& cache, bool fresh) : m_cache(cache) {
        // Roots are recreated after Clear so that the categories added later have somewhere to
        // attach.
        if (fresh) {
            m_cache.Clear();
            m_cache.CreateRoots();
        }
    }

    // The category's name goes into AnswerOrName, and its lower-case copy and space-split words
    // are derived from that name.
    KnowledgeNode& Category(int32_t id, int32_t type, std::u16string name, int32_t parentId = 0, int32_t groupId = 0) {
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
        node->Id = id;
        node->Type = type;
        node->ParentId = parentId;
        node->GroupId = groupId;
        node->AnswerOrName = std::move(name);
        node->AnswerLower = LowerOrEmpty(node->AnswerOrName);
        SplitW(node->QuestionWords, node->AnswerOrName, u" ", true, false);
        KnowledgeNode* raw = node.get();
        // AddCategory takes the unique_ptr by reference, so raw is taken before the call.
        // categoryMap is written only when the call returns 0 and has emptied node.
        if (m_cache.AddCategory(node, type) == 0 && !node) {
            m_cache.categoryMap[id] = raw;
        }
        return *raw;
    }

    // row.parentId must name a category that is already in the cache, since the FindCategory
    // result is dereferenced directly. The reply takes that category's Type and GroupId.
    KnowledgeNode& Reply(const ReplyRow& row) {
        KnowledgeNode* category = m_cache.FindCategory(row.parentId);
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
        node->Id = row.id;
        node->ParentId = row.parentId;
        node->Type = category->Type;
        node->GroupId = category->GroupId;
        node->Question = row.question;
        node->QuestionLower = LowerOrEmpty(row.question);
        SplitW(node->QuestionWords, row.question, u" ", true, false);
        // Pinyin returns the full form and writes the short form into QuestionPyShort.
        node->QuestionPy = Pinyin(row.question, node->QuestionPyShort);
        node->AnswerOrName = row.answer;
        node->AnswerLower = LowerOrEmpty(row.answer);
        node->AnswerPy = Pinyin(row.answer, node->AnswerPyShort);
        node->SendCount = row.sendCount;
        node->UpdateDate = row.updateDate;
        KnowledgeNode* raw = node.get();
        // The category owns the reply, and replyMap keeps only a raw pointer to it.
        category->Replies.push_back(std::move(node));
        m_cache.replyMap[row.id] = raw;
        return *raw;
    }

    // The text is converted from UTF-16 to ANSI before GetPinyin, which fills initials as an out
    // parameter.
    static std::string Pinyin(const std::u16string& text, std::string& initials) {
        return GetPinyin(Utf16ToAnsi(text), initials);
    }

private:
    CFaqConf& m_cache;
};

// The new subcategory inherits Type and Cloud from its parent. The reference stays valid when
// SubCates grows, because the vector holds unique_ptrs.
inline DocumentCate& AddDocumentCategory(DocumentCate& parent, int32_t id, std::u16string name) {
    auto category = std::make_unique<DocumentCate>();
    category->Id = id;
    category->Name = std::move(name);
    category->Type = parent.Type;
    category->Cloud = parent.Cloud;
    parent.SubCates.push_back(std::move(category));
    return *parent.SubCates.back();
}

// The document is built by DocumentInfo::FromPath and given the category's Id, so it matches the
// category it is stored under.
inline DocumentInfo& AddDocument(DocumentCate& category, const std::u16string& path, const std::u16string& name) {
    auto document = std::make_unique<DocumentInfo>(DocumentInfo::FromPath(path, name));
    document->CategoryId = category.Id;
    category.Documents.push_back(std::move(document));
    return *category.Documents.back();
}

// The two roots of the document cache, cloud first.
inline void MakeDocumentRoots(DocumentConf& documents) {
    // Old roots are cleared first, so calling this twice still leaves two roots. The cloud root
    // gets Type 1 and the other gets Type 2.
    DocumentConf::ClearTree(documents.Roots);
    for (const bool cloud : {true, false}) {
        auto root = std::make_unique<DocumentCate>();
        root->Type = cloud ? 1 : 2;
        root->Cloud = cloud;
        documents.Roots.push_back(std::move(root));
    }
}

// Unlike LowerOrEmpty, TitleLower is always filled. The returned reference comes from the pointer
// that AttachEmoticon returns.
inline Emoticon& AddEmoticon(EmoticonConf& cache, EmoticonGroup& group, int32_t id, std::u16string title) {
    auto emoticon = std::make_unique<Emoticon>();
    emoticon->Id = id;
    emoticon->Title = std::move(title);
    emoticon->TitleLower = ToLowerW(emoticon->Title);
    emoticon->ParentId = group.Id;
    return *cache.AttachEmoticon(group, std::move(emoticon));
}

// raw is taken before AddGroup because the group is passed by reference and may be moved out.
inline EmoticonGroup& AddEmoticonGroup(EmoticonConf& cache, int32_t id, int32_t type) {
    auto group = std::make_unique<EmoticonGroup>();
    group->Id = id;
    group->Type = type;
    EmoticonGroup* raw = group.get();
    cache.AddGroup(group);
    return *raw;
}

} // namespace cachetest
