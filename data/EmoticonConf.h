#pragma once

#include "foundation/ModelRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The emoticon cache: group lists by type (0 network, 1 public, 2 private, 3 department), the
// group map, the emoticon maps and the path map of the image download thread. The cache owns every
// group and, per group, the group's emoticons; the lists in the groups and the maps only point.
class EmoticonConf {
public:
    using GroupList = std::vector<std::unique_ptr<EmoticonGroup>>;

    EmoticonConf() = default;
    EmoticonConf(const EmoticonConf&) = delete;
    EmoticonConf& operator=(const EmoticonConf&) = delete;
    virtual ~EmoticonConf();

    // Destroys every group of the list with its emoticons, and the map entries that point at them.
    void ClearGroups(GroupList& list);
    // False for a null group or a type outside 0 to 3; otherwise the list of its type takes the
    // group and the group map notes it (an id already there keeps its first group).
    bool AddGroup(std::unique_ptr<EmoticonGroup>& group);
    // Appends the emoticon to the group's list; the cache keeps it as long as the group.
    Emoticon* AttachEmoticon(EmoticonGroup& group, std::unique_ptr<Emoticon> emoticon);
    // Takes the emoticon out of the group's list and out of every map, and destroys it.
    void DestroyEmoticon(EmoticonGroup& group, const Emoticon* emoticon);
    // Takes the group out of its list and every map, and destroys it with its emoticons.
    void DestroyGroup(GroupList& list, const EmoticonGroup* group);
    // The network groups first, then the group map.
    EmoticonGroup* FindGroup(int32_t id) const;
    EmoticonGroup* FindIndexedGroup(int32_t id) const;
    // The emoticon map first, then the network emoticon map.
    Emoticon* FindEmoticon(int32_t id) const;
    GroupList* ListOfType(int32_t type);

    GroupList networkGroups;
    GroupList publicGroups;
    GroupList privateGroups;
    GroupList departmentGroups;
    std::map<int32_t, EmoticonGroup*> groupMap;
    std::map<int32_t, Emoticon*> emoticonMap;
    std::map<int32_t, Emoticon*> networkEmoticonMap;
    std::map<std::u16string, int32_t> pathMap;

private:
    // Erases the map entries that point at the emoticon (another emoticon of the same id stays).
    void ForgetEmoticon(const Emoticon* emoticon);

    std::map<const EmoticonGroup*, std::vector<std::unique_ptr<Emoticon>>> m_owned;
};
