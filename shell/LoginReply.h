#pragma once

#include "foundation/LoginUserConf.h"
#include "service/ApiResult.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Readers of the login reply (ApiResult<LoginInfo>) by the reply reading rules of the service
// client, plus booleans, which must be JSON booleans. A key missing from the reply keeps its
// default; a present key of the wrong type throws, which fails the whole reply.

void from_json(const nlohmann::json& value, LoginInfo& info);
void from_json(const nlohmann::json& value, LoginUser& user);
void from_json(const nlohmann::json& value, UserGroup& group);
void from_json(const nlohmann::json& value, CompanyGroup& group);

// The company's departments ("items"."groups") and the user's memberships ("user"."groups").
void ReadIdNameList(const nlohmann::json& value, std::vector<CompanyGroup>& groups);
void ReadUserGroupList(const nlohmann::json& value, std::vector<UserGroup>& groups);
// "role"."permissions": each entry's "permission" (an entry without one adds an empty text).
void ReadPermissionList(const nlohmann::json& value, std::vector<std::string>& permissions);

// The reply body read into a fresh result; throws the library's errors as ReadApiResult does.
ApiResult<LoginInfo> ReadLoginReply(std::string_view body);
