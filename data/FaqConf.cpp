/*
 * Holds the knowledge tree. CreateRoots makes the three scope roots (types 1 to 3: public, private
 * and group), and AddCategory hangs loaded nodes under them. The id maps and the quick-reply list
 * point into the trees that the roots own. CreateRoots must run before loading, since without
 * roots AddCategory takes nothing. The search index is built from the reply map and rebuilt lazily
 * when it no longer matches the map.
 */
#include "data/FaqConf.h"

#include "foundation/Constants.h"
#include "foundation/Logger.h"

#include <algorithm>

namespace {

std::unique_ptr<KnowledgeNode> MakeRoot(std::u16string_view name, int32_t type) {
    auto root = std::make_unique<KnowledgeNode>(KnowledgeNode::kCategory);
    root->AnswerOrName = std::u16string(name);
    root->Type = type;
    return root;
}

} // namespace

void CFaqConf::Clear() {
    // The index and the maps go before the roots, whose trees own the nodes they point at;
    // resetting the flag makes the next search rebuild the index.
    m_searchIndex.Clear();
    m_searchIndexBuilt = false;
    quickReplies.clear();
    categoryMap.clear();
    replyMap.clear();
    privateRoot.reset();
    groupRoot.reset();
    publicRoot.reset();
}

void CFaqConf::CreateRoots() {
    publicRoot = MakeRoot(kRootPublic, 1);
    privateRoot = MakeRoot(kRootPrivate, 2);
    groupRoot = MakeRoot(kRootGroup, 3);
}

KnowledgeNode* CFaqConf::FindFaq(int32_t id) const {
    const auto it = replyMap.find(id);
    return it == replyMap.end() ? nullptr : it->second;
}

KnowledgeNode* CFaqConf::FindCategory(int32_t id) const {
    // Top-level nodes carry a parent id of 0 or less, so such an id names no category.
    if (id <= 0) {
        return nullptr;
    }
    const auto it = categoryMap.find(id);
    return it == categoryMap.end() ? nullptr : it->second;
}

KnowledgeNode* CFaqConf::RootOf(int32_t type) const {
    switch (type) {
    case 1:
        return publicRoot.get();
    case 2:
        return privateRoot.get();
    case 3:
        return groupRoot.get();
    default:
        return nullptr;
    }
}

int32_t CFaqConf::AddCategory(std::unique_ptr<KnowledgeNode>& node, int32_t type) {
    KnowledgeNode* root = RootOf(type);
    if (!root || !node) {
        // A missing root or null node also gives 0, and the node stays with the caller.
        return 0;
    }
    if (node->ParentId <= 0) {
        root->SubCates.push_back(std::move(node));
        return 0;
    }
    // Two category levels at most: a parent must be a top-level category of the scope.
    for (const auto& parent : root->SubCates) {
        if (parent->Id != node->ParentId) {
            continue;
        }
        if (node->NodeKind == KnowledgeNode::kReply) {
            parent->Replies.push_back(std::move(node));
        } else if (node->NodeKind == KnowledgeNode::kCategory) {
            parent->SubCates.push_back(std::move(node));
        }
        // A node of any other kind is not moved, yet still gives 0.
        return 0;
    }
    Logger::GetInstance().Info("dirty data (sub category " + std::to_string(node->Id) +
                               " cannot find parent category " + std::to_string(node->ParentId) + ")");
    // The node was not moved, so the caller still owns it.
    return node->Id;
}

bool CFaqConf::IsCategoryNameUsed(std::u16string_view name, int32_t type, int32_t parentId, int32_t groupId) const {
    if (parentId != 0) {
        const KnowledgeNode* parent = FindCategory(parentId);
        if (!parent) {
            return false;
        }
        return std::any_of(parent->SubCates.begin(), parent->SubCates.end(),
                           [&](const auto& sibling) { return sibling->Type == type && sibling->AnswerOrName == name; });
    }
    // Departments may share a name: every one of them is looked at, not only the one of the lowest id.
    return std::any_of(categoryMap.begin(), categoryMap.end(), [&](const auto& entry) {
        const KnowledgeNode* category = entry.second;
        // Only a ParentId of exactly 0 counts as top level here, and names compare unit by unit,
        // case included; for type 3, the same name in another department does not clash.
        return category->Type == type && category->ParentId == 0 && category->AnswerOrName == name &&
               (type != 3 || category->GroupId == groupId);
    });
}

void CFaqConf::BuildSearchIndex() {
    m_searchIndex.Build(replyMap);
    m_searchIndexBuilt = true;
}

const FaqSearchIndex& CFaqConf::SearchIndex() const {
    // Caches filled by hand (tests, tools) are indexed on their first search.
    if (!m_searchIndexBuilt || m_searchIndex.Entries().size() != replyMap.size()) {
        m_searchIndex.Build(replyMap);
        m_searchIndexBuilt = true;
    }
    return m_searchIndex;
}
