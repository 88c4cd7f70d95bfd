#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

// One department membership of the agent, with the role's permissions.
struct UserGroup {
    int id = 0;
    std::string name;
    bool leader = false;
    int dataLevel = 0; // 1: the role applies to every department
    std::vector<std::string> permissions;
};

// The "user" object of the login reply.
struct LoginUser {
    std::string id;
    std::string companyId;
    std::string name;
    bool admin = false;
    bool creator = false;
    int groupId = 0;
    std::string groupName;
    int logLevel = 0;
    bool groupAdmin = false;
    std::string fullName;
    int copyPubCate = 0;
    int copyGrpCate = 0;
    std::vector<UserGroup> groups;
};

struct CompanyGroup {
    int id = 0;
    std::string name;
};

// The "items" object of the login reply, and the notice text the login notice window shows (the
// reply's message, or a notice of the login window itself).
struct LoginInfo {
    LoginUser user;
    std::vector<CompanyGroup> groups;
    std::string token;
    std::string companyName;
    std::string defaultGroupName;
    std::string defaultCategoryName;
    std::string groupName;
    std::string contactPhone;
    std::string contactQRCodeUrl;
    std::string homepage;
    std::string copyright;
    bool cloudFlag = false;
    bool cloudFlow = false;
    std::u16string message;
};

struct DepartmentChoice {
    int id = 0;
    std::u16string name;
    int previousId = 0;
};

// Everything about the logged-in agent: the login reply, the request parameters sent as HTTP
// headers with every service request, and the departments the agent can pick from.
class LoginUserConf {
public:
    virtual ~LoginUserConf() = default;

    // A key already present keeps its first value.
    void SetRequestParam(const std::string& key, const std::string& value);
    // The session's own values, which each successful login replaces.
    void ReplaceRequestParam(const std::string& key, const std::string& value);
    // A copy of the map, for the transport (other threads add to it after login).
    std::map<std::string, std::string> GetRequestParams() const;
    // "key=value" pairs in key order, both URL-encoded, joined by "&".
    std::u16string BuildQueryString() const;

    // After a successful login, on the UI thread.
    void ApplyLogin();
    // Rebuilds the department list from the stored reply.
    void BuildGroupList();
    UserGroup FindGroup(int id) const;

    LoginInfo loginInfo;
    std::vector<UserGroup> groupList;
    DepartmentChoice faqGroup;
    DepartmentChoice emoticonGroup;

private:
    mutable std::mutex m_paramsLock;
    std::map<std::string, std::string> m_requestParams;
};
