#pragma once

#include "data/FaqSearchIndex.h"
#include "data/KnowledgeNode.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string_view>

// The knowledge cache: the three scope roots with their category trees (two levels) and replies,
// the maps from id to category and to reply, and the quick-reply list. Rebuilt as a whole; a
// pointer into it lives until the next rebuild.
class CFaqConf {
public:
    CFaqConf() = default;
    CFaqConf(const CFaqConf&) = delete;
    CFaqConf& operator=(const CFaqConf&) = delete;
    virtual ~CFaqConf() = default;

    // Deletes the roots with their trees and empties the quick-reply list, both maps and the
    // search index.
    void Clear();
    // The public root "公共分类", the private root "个人分类" and the group root "部门分类".
    void CreateRoots();
    KnowledgeNode* FindFaq(int32_t id) const;
    // Null for an id of 0 or less.
    KnowledgeNode* FindCategory(int32_t id) const;
    // Attaches a freshly loaded node to the tree of the scope: a node without parent under the
    // root, otherwise under the root's top-level category that is its parent. Takes the node only
    // when attached. Gives the node's id when its parent is missing (logged), else 0.
    int32_t AddCategory(std::unique_ptr<KnowledgeNode>& node, int32_t type);
    KnowledgeNode* RootOf(int32_t type) const;
    // Whether a new category, or one given a new name, would clash: under a parent, a sibling of
    // the same scope with exactly this name; at the top level, the first same-named top-level
    // category of the scope (in a department scope only when it is the same department's).
    bool IsCategoryNameUsed(std::u16string_view name, int32_t type, int32_t parentId, int32_t groupId) const;

    // The search texts of the replies of the reply map; rebuilt after a load, and before a search
    // whenever it no longer covers the map.
    void BuildSearchIndex();
    const FaqSearchIndex& SearchIndex() const;

    std::unique_ptr<KnowledgeNode> privateRoot;
    std::unique_ptr<KnowledgeNode> groupRoot;
    std::unique_ptr<KnowledgeNode> publicRoot;
    std::deque<KnowledgeNode*> quickReplies;
    std::map<int32_t, KnowledgeNode*> categoryMap;
    std::map<int32_t, KnowledgeNode*> replyMap;

private:
    mutable FaqSearchIndex m_searchIndex;
    mutable bool m_searchIndexBuilt = false;
};
