/*
 * Keeps emoticon groups in four lists by type, and each list owns its groups. A group's emoticons
 * are owned by a side table keyed by the group's address, and the group lists only raw pointers to
 * them. No method here adds to the emoticon maps. Every removal path first erases the map entries
 * that point at the objects going away, then releases ownership, so no map keeps a freed pointer.
 */
#include "data/EmoticonConf.h"

#include <algorithm>

EmoticonConf::~EmoticonConf() {
    groupMap.clear();
    emoticonMap.clear();
    networkEmoticonMap.clear();
    ClearGroups(networkGroups);
    ClearGroups(publicGroups);
    ClearGroups(privateGroups);
    ClearGroups(departmentGroups);
}

void EmoticonConf::ClearGroups(GroupList& list) {
    // No map may keep what is destroyed here: a network emoticon merged into a stored group, for
    // one, is in the network map, which a reload keeps.
    for (const auto& group : list) {
        for (const Emoticon* emoticon : group->Emoticons) {
            ForgetEmoticon(emoticon);
        }
        // The id may map to another group, since the map keeps the first group added under an id;
        // only an entry pointing at this group is erased.
        if (const auto entry = groupMap.find(group->Id); entry != groupMap.end() && entry->second == group.get()) {
            groupMap.erase(entry);
        }
        // Destroys the group's emoticons; list.clear below then destroys the group itself.
        m_owned.erase(group.get());
    }
    list.clear();
}

EmoticonConf::GroupList* EmoticonConf::ListOfType(int32_t type) {
    switch (type) {
    case 0:
        return &networkGroups;
    case 1:
        return &publicGroups;
    case 2:
        return &privateGroups;
    case 3:
        return &departmentGroups;
    default:
        return nullptr;
    }
}

bool EmoticonConf::AddGroup(std::unique_ptr<EmoticonGroup>& group) {
    if (!group) {
        return false;
    }
    GroupList* list = ListOfType(group->Type);
    if (!list) {
        return false;
    }
    groupMap.emplace(group->Id, group.get());
    list->push_back(std::move(group));
    return true;
}

Emoticon* EmoticonConf::AttachEmoticon(EmoticonGroup& group, std::unique_ptr<Emoticon> emoticon) {
    Emoticon* raw = emoticon.get();
    // The raw pointer is taken before the move empties the unique_ptr. The table entry, made on
    // the first attach, is erased together with the group.
    m_owned[&group].push_back(std::move(emoticon));
    group.Emoticons.push_back(raw);
    return raw;
}

EmoticonGroup* EmoticonConf::FindGroup(int32_t id) const {
    // Scanned before the map, so a network group wins over a map entry of the same id.
    for (const auto& group : networkGroups) {
        if (group->Id == id) {
            return group.get();
        }
    }
    return FindIndexedGroup(id);
}

EmoticonGroup* EmoticonConf::FindIndexedGroup(int32_t id) const {
    const auto it = groupMap.find(id);
    return it == groupMap.end() ? nullptr : it->second;
}

Emoticon* EmoticonConf::FindEmoticon(int32_t id) const {
    if (const auto it = emoticonMap.find(id); it != emoticonMap.end()) {
        return it->second;
    }
    const auto it = networkEmoticonMap.find(id);
    return it == networkEmoticonMap.end() ? nullptr : it->second;
}

void EmoticonConf::ForgetEmoticon(const Emoticon* emoticon) {
    for (auto* map : {&emoticonMap, &networkEmoticonMap}) {
        if (const auto it = map->find(emoticon->Id); it != map->end() && it->second == emoticon) {
            map->erase(it);
        }
    }
}

void EmoticonConf::DestroyEmoticon(EmoticonGroup& group, const Emoticon* emoticon) {
    if (!emoticon) {
        return;
    }
    // Runs before the owning pointer is erased, since it reads the emoticon's id.
    ForgetEmoticon(emoticon);
    std::erase(group.Emoticons, emoticon);
    if (const auto owned = m_owned.find(&group); owned != m_owned.end()) {
        std::erase_if(owned->second, [emoticon](const auto& item) { return item.get() == emoticon; });
    }
}

void EmoticonConf::DestroyGroup(GroupList& list, const EmoticonGroup* group) {
    const auto it = std::find_if(list.begin(), list.end(), [group](const auto& item) { return item.get() == group; });
    if (it == list.end()) {
        return;
    }
    for (const Emoticon* emoticon : group->Emoticons) {
        ForgetEmoticon(emoticon);
    }
    if (const auto entry = groupMap.find(group->Id); entry != groupMap.end() && entry->second == group) {
        groupMap.erase(entry);
    }
    m_owned.erase(group);
    list.erase(it);
}
