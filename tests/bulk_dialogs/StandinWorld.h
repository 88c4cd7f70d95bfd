#pragma once

// The editor fixture builds the agent's world on the program's side only: departments 7 and 8 and a
// small knowledge base whose categories the stand-in's sample data lacks. A request naming one of
// them then names what the service never gave out. This gives the stand-in the same departments and
// categories, so that both sides of a test hold one world.

#include "foundation/GlobalData.h"
#include "tests/data/DatabaseTestSupport.h"
#include "tools/standin/StandinService.h"

#include <algorithm>
#include <string>
#include <vector>

namespace editortest {

namespace detail {

inline bool HoldsId(const nlohmann::json& rows, int id) {
    return std::any_of(rows.begin(), rows.end(), [id](const nlohmann::json& row) { return row.value("id", 0) == id; });
}

} // namespace detail

// The logged-in agent's departments become the company's and the session account's; the account
// database's categories join the stand-in's under their own ids. What the stand-in already holds
// under an id stays as it is.
inline void ShareLocalWorld(dbtest::Connection& local, standin::StandinService& service) {
    const GlobalData& global = GlobalData::GetInstance();
    const std::string userId = global.loginUser.GetRequestParams().at("userId");
    const std::vector<UserGroup> departments = global.loginUser.loginInfo.user.groups;
    const dbtest::Rows categories =
        local.Query("SELECT Id, Name, Type, ParentId, ShowOrder, GroupId FROM T_Cate_Info ORDER BY Id");
    service.EditData([&](nlohmann::json& data) {
        nlohmann::json& companyGroups = data["groups"];
        for (const UserGroup& department : departments) {
            if (!detail::HoldsId(companyGroups, department.id)) {
                companyGroups.push_back({{"id", department.id}, {"name", department.name}});
            }
            for (nlohmann::json& account : data["accounts"]) {
                nlohmann::json& user = account["user"];
                if (user.value("id", "") != userId || detail::HoldsId(user["groups"], department.id)) {
                    continue;
                }
                nlohmann::json permissions = nlohmann::json::array();
                for (const std::string& permission : department.permissions) {
                    permissions.push_back({{"permission", permission}});
                }
                user["groups"].push_back(
                    {{"id", department.id},
                     {"name", department.name},
                     {"leader", department.leader},
                     {"role", {{"dataLevel", department.dataLevel}, {"permissions", permissions}}}});
            }
        }
        nlohmann::json& rows = data["categories"];
        for (const std::vector<std::string>& row : categories) {
            const int id = std::stoi(row.at(0));
            if (detail::HoldsId(rows, id)) {
                continue;
            }
            const int scope = std::stoi(row.at(2));
            rows.push_back({{"id", id},
                            {"name", row.at(1)},
                            {"type", scope},
                            {"parentId", std::stoi(row.at(3))},
                            {"showOrder", std::stoi(row.at(4))},
                            {"groupId", scope == 3 ? std::stoi(row.at(5)) : 0},
                            {"userId", scope == 2 ? userId : std::string()},
                            {"delFlag", 0},
                            {"updateDate", "2024-01-02 03:04:05"}});
        }
    });
}

} // namespace editortest
