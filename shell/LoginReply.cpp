/*
 * Maps the login reply JSON onto LoginInfo, LoginUser, UserGroup and CompanyGroup through
 * from_json overloads that the generic ReadJsonKey and ReadJsonValue helpers reach. Booleans go
 * through ReadBoolKey, and lists go through ReadListKey with a named reader. Both helpers do
 * nothing when the value is not an object, so that record keeps its defaults. ReadLoginReply is
 * the entry point and hands the body to ReadApiResult<LoginInfo>.
 */
#include "shell/LoginReply.h"

#include "service/JsonReading.h"

namespace {

// A missing key leaves the field as it was. A present key that is not a JSON boolean, such as 1 or
// "true", throws through ThrowJsonTypeError instead of being converted.
void ReadBoolKey(const nlohmann::json& object, const char* key, bool& field) {
    if (!object.is_object()) {
        return;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return;
    }
    if (!found->is_boolean()) {
        ThrowJsonTypeError(*found, "boolean");
    }
    field = found->get<bool>();
}

// Unlike ReadBoolKey, it checks no type itself; the reader decides. A key holding null or a number
// is handed on and accepted or rejected there.
template <class List, class Reader>
void ReadListKey(const nlohmann::json& object, const char* key, List& list, Reader reader) {
    if (!object.is_object()) {
        return;
    }
    const auto found = object.find(key);
    if (found != object.end()) {
        reader(*found, list);
    }
}

// Flattens the nested role object into the group: "role"."dataLevel" and "role"."permissions" land
// directly on UserGroup fields.
void ReadUserGroupRole(const nlohmann::json& role, UserGroup& group) {
    ReadJsonKey(role, "dataLevel", group.dataLevel);
    ReadListKey(role, "permissions", group.permissions, ReadPermissionList);
}

} // namespace

void from_json(const nlohmann::json& value, LoginInfo& info) {
    ReadJsonKey(value, "user", info.user);
    ReadListKey(value, "groups", info.groups, ReadIdNameList);
    ReadJsonKey(value, "token", info.token);
    ReadJsonKey(value, "companyName", info.companyName);
    ReadJsonKey(value, "defaultGroupName", info.defaultGroupName);
    ReadJsonKey(value, "defaultCategoryName", info.defaultCategoryName);
    ReadJsonKey(value, "groupName", info.groupName);
    ReadJsonKey(value, "contactPhone", info.contactPhone);
    ReadJsonKey(value, "contactQRCodeUrl", info.contactQRCodeUrl);
    ReadJsonKey(value, "homepage", info.homepage);
    ReadJsonKey(value, "copyright", info.copyright);
    // cloudFlag and cloudFlow must be JSON booleans; the string and number keys follow
    // ReadJsonKey's own rules.
    ReadBoolKey(value, "cloudFlag", info.cloudFlag);
    ReadBoolKey(value, "cloudFlow", info.cloudFlow);
}

void from_json(const nlohmann::json& value, LoginUser& user) {
    ReadJsonKey(value, "id", user.id);
    ReadJsonKey(value, "companyId", user.companyId);
    ReadJsonKey(value, "name", user.name);
    ReadBoolKey(value, "admin", user.admin);
    ReadBoolKey(value, "creator", user.creator);
    ReadJsonKey(value, "groupId", user.groupId);
    ReadJsonKey(value, "groupName", user.groupName);
    ReadJsonKey(value, "logLevel", user.logLevel);
    ReadBoolKey(value, "groupAdmin", user.groupAdmin);
    ReadJsonKey(value, "fullName", user.fullName);
    ReadJsonKey(value, "copyPubCate", user.copyPubCate);
    ReadJsonKey(value, "copyGrpCate", user.copyGrpCate);
    ReadListKey(value, "groups", user.groups, ReadUserGroupList);
}

void from_json(const nlohmann::json& value, UserGroup& group) {
    ReadJsonKey(value, "id", group.id);
    ReadJsonKey(value, "name", group.name);
    ReadBoolKey(value, "leader", group.leader);
    // The role is read only from an object group that has the key; a group without "role" keeps
    // its default level and permissions.
    if (value.is_object()) {
        if (const auto role = value.find("role"); role != value.end()) {
            ReadUserGroupRole(*role, group);
        }
    }
}

void from_json(const nlohmann::json& value, CompanyGroup& group) {
    ReadJsonKey(value, "id", group.id);
    ReadJsonKey(value, "name", group.name);
}

void ReadIdNameList(const nlohmann::json& value, std::vector<CompanyGroup>& groups) {
    ReadJsonValue(value, groups);
}

void ReadUserGroupList(const nlohmann::json& value, std::vector<UserGroup>& groups) {
    ReadJsonValue(value, groups);
}

void ReadPermissionList(const nlohmann::json& value, std::vector<std::string>& permissions) {
    // An object or a string throws here, before the permissions field is touched.
    if (!value.is_array()) {
        ThrowJsonTypeError(value, "array");
    }
    // Filled in a local list and moved in only at the end. If reading any entry throws, the
    // earlier permissions stay unchanged.
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const nlohmann::json& entry : value) {
        ReadJsonKey(entry, "permission", list.emplace_back());
    }
    permissions = std::move(list);
}

ApiResult<LoginInfo> ReadLoginReply(std::string_view body) {
    return ReadApiResult<LoginInfo>(body);
}
