/*
 * Gives behaviour to the few model records that need it: the colour's derived light value,
 * resetting a stream request, and the reply-template cache, whose groups own their files through
 * unique pointers, so emptying a group frees its files. It also builds the two local cache paths
 * under the images folder.
 */
#include "foundation/ModelRecords.h"

#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"

#include <algorithm>

Color::Color(int id, std::u16string value, std::u16string name)
    : id(id), name(std::move(name)), value(std::move(value)) {
    // Reads this->value because the parameter has already been moved from. The first three
    // characters become "#96", so "#FF112233" gives "#96112233"; a value of three characters or
    // fewer gives just "#96".
    lightValue = u"#96" + (this->value.size() > 3 ? this->value.substr(3) : std::u16string());
}

void StreamRequest::Reset() {
    targetWindow = nullptr;
    values.clear();
    texts.clear();
    cancelled = false;
}

TemplateConf::TemplateConf() {
    auto all = std::make_unique<TemplateGroup>();
    // The group keeps the default id 0, which is why Clear(false) leaves it in place.
    all->name = u"全部模板";
    groups.push_back(std::move(all));
}

void TemplateConf::Clear(bool removeAll) {
    for (auto& group : groups) {
        group->Clear();
    }
    if (removeAll) {
        groups.clear();
    } else {
        // Groups with an id of 0 or below stay in the list, already emptied by the loop above.
        std::erase_if(groups, [](const auto& group) { return group->id > 0; });
    }
    usedIds.clear();
}

TemplateGroup* TemplateConf::FindGroup(int id) {
    if (id < 0) {
        return nullptr;
    }
    for (auto& group : groups) {
        if (group->id == id) {
            return group.get();
        }
    }
    return nullptr;
}

TemplateFile* TemplateConf::FindTemplateFile(int id) {
    // Ids of 0 or below never match a file; otherwise the first match in group order is returned.
    if (id <= 0) {
        return nullptr;
    }
    for (auto& group : groups) {
        for (auto& file : group->files) {
            if (file->id == id) {
                return file.get();
            }
        }
    }
    return nullptr;
}

bool TemplateConf::IsSelected(int id) const {
    return std::find(usedIds.begin(), usedIds.end(), id) != usedIds.end();
}

std::u16string GetLocalImagePath(std::u16string_view nameOrAddress) {
    return GlobalData::GetInstance().systemConf.GetImagesPath() + MakeCacheFileName(nameOrAddress);
}

std::u16string GetLocalThumbnailPath(std::u16string_view nameOrAddress) {
    return GlobalData::GetInstance().systemConf.GetImagesPath() + u"thumbnail_" + MakeCacheFileName(nameOrAddress);
}
