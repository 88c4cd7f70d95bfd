/*
 * Builds the login's request parameters and applies a login reply to the application data. The
 * parameters live in a mutex-guarded map: SetRequestParam keeps the first value for a key,
 * ReplaceRequestParam overwrites it, and BuildQueryString URL-encodes a locked copy in key order.
 * ApplyLogin sets the log level, the account name, the rights flags and the token, user and
 * company parameters. BuildGroupList then assembles the group list, which for admins also takes in
 * company groups.
 */
#include "foundation/LoginUserConf.h"

#include "data/ConfigManager.h"
#include "foundation/Constants.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <algorithm>

namespace {

// A right is granted when the user is a creator or any of their groups lists the permission; every
// flag is stored on each call, so a later login also clears the rights it lacks.
void SetRightsFromRoles(const LoginUser& user, GlobalData& data) {
    struct Right {
        std::string_view permission;
        std::atomic<bool>* flag;
    };
    const Right rights[] = {
        {kPermCopyPublic, &data.canCopyPublic},
        {kPermCopyGroup, &data.canCopyGroup},
        {kPermEditPublic, &data.canEditPublic},
        {kPermEditPrivate, &data.canEditPrivate},
        {kPermEditGroup, &data.canEditGroup},
        {kPermExportPublic, &data.canExportPublic},
        {kPermExportPrivate, &data.canExportPrivate},
        {kPermExportGroup, &data.canExportGroup},
        {kPermManageGroupUser, &data.canManageGroupUsers},
        {kPermManageCloud, &data.canManageCloud},
    };
    for (const Right& right : rights) {
        bool granted = user.creator;
        for (const UserGroup& group : user.groups) {
            // Once granted, the || short-circuits and the remaining groups are not searched.
            granted = granted || std::find(group.permissions.begin(), group.permissions.end(), right.permission) !=
                                     group.permissions.end();
        }
        right.flag->store(granted);
    }
}

} // namespace

void LoginUserConf::SetRequestParam(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_paramsLock);
    // emplace does nothing when the key already exists, so the first value set stays.
    m_requestParams.emplace(key, value);
}

void LoginUserConf::ReplaceRequestParam(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_paramsLock);
    m_requestParams[key] = value;
}

std::map<std::string, std::string> LoginUserConf::GetRequestParams() const {
    std::lock_guard lock(m_paramsLock);
    return m_requestParams;
}

std::u16string LoginUserConf::BuildQueryString() const {
    std::vector<std::u16string> pairs;
    // The map iterates in key order, so "os" always comes before "version" in the joined query,
    // whatever order the keys were set in.
    for (const auto& [key, value] : GetRequestParams()) {
        pairs.push_back(UrlEncodeW(Utf8ToUtf16(key)) + u"=" + UrlEncodeW(Utf8ToUtf16(value)));
    }
    return JoinW(pairs, u"&");
}

void LoginUserConf::ApplyLogin() {
    GlobalData& data = GlobalData::GetInstance();
    const LoginUser& user = loginInfo.user;
    // Logging starts here: until a login sets a level, the logger's level is 0 and it writes
    // nothing.
    Logger::GetInstance().SetLevel(user.logLevel);
    data.account = Utf8ToUtf16(user.fullName);
    ConfigManager::GetInstance().GetSystemSetting().account = data.account;
    SetRightsFromRoles(user, data);
    // A login after one that failed past its reply (folder, database) must not go on as that account.
    ReplaceRequestParam("token", loginInfo.token);
    ReplaceRequestParam("userId", user.id);
    ReplaceRequestParam("companyId", user.companyId);
    data.sessionToken = loginInfo.token;
    // The user and company parts come from the login's ids, not from splitting the full name as
    // SplitAccount does.
    data.accountUser = Utf8ToUtf16(user.id);
    data.accountCompany = Utf8ToUtf16(user.companyId);
}

void LoginUserConf::BuildGroupList() {
    // Rebuilt from scratch on each call, with the user's own groups first and in their order.
    groupList.clear();
    const LoginUser& user = loginInfo.user;
    std::vector<int> memberIds;
    for (const UserGroup& group : user.groups) {
        groupList.push_back(group);
        memberIds.push_back(group.id);
    }
    std::vector<std::string> idTexts;
    for (int id : memberIds) {
        idTexts.push_back(std::to_string(id));
    }
    // Lists the member group ids, e.g. groups 3 and 7 give "3,7".
    ConfigManager::GetInstance().GetSystemSetting().currentDepartments = Utf8ToUtf16(JoinStrings(idTexts, ","));

    // Admins also see the company groups they are not in, appended after their own groups; an
    // entry named defaultGroupName goes first when no group has id 0.
    if (user.admin && !loginInfo.groups.empty()) {
        for (const CompanyGroup& company : loginInfo.groups) {
            if (std::find(memberIds.begin(), memberIds.end(), company.id) == memberIds.end()) {
                UserGroup entry;
                entry.id = company.id;
                entry.name = company.name;
                groupList.push_back(std::move(entry));
            }
        }
        const bool hasDefault =
            std::any_of(groupList.begin(), groupList.end(), [](const UserGroup& g) { return g.id == 0; });
        if (!hasDefault) {
            UserGroup entry;
            entry.name = loginInfo.defaultGroupName;
            groupList.insert(groupList.begin(), std::move(entry));
        }
    }
    const std::u16string groupName = Utf8ToUtf16(user.groupName);
    // The knowledge and emoticon group selections both start at the user's own group.
    faqGroup = {user.groupId, groupName, user.groupId};
    emoticonGroup = {user.groupId, groupName, user.groupId};
}

UserGroup LoginUserConf::FindGroup(int id) const {
    // Returns a copy; an unknown id gives a default-built UserGroup.
    for (const UserGroup& group : groupList) {
        if (group.id == id) {
            return group;
        }
    }
    return {};
}
