#include "data/EmoticonConf.h"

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
    for (const auto& group : list) {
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
    m_owned[&group].push_back(std::move(emoticon));
    group.Emoticons.push_back(raw);
    return raw;
}

EmoticonGroup* EmoticonConf::FindGroup(int32_t id) const {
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
