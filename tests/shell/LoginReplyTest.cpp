/*
 * Checks how ReadLoginReply turns a login reply body into ApiResult<LoginInfo>. One test feeds a
 * full reply and compares every field. A second walks a table of odd bodies, where each case
 * either must throw or is handed to its own check. The table pins down the reader's rules: a
 * missing code still leaves items read, a wrongly typed scalar, group list or permission list
 * throws, and a user, items or role that is not an object is left at its defaults.
 */
#include "shell/LoginReply.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(LoginReply, ReadsEveryFieldOfTheReply) {
    // The body also carries keys nothing reads ("extra" in a group, "unknown" in items), so the
    // reader must pass over them without failing.
    const ApiResult<LoginInfo> reply = ReadLoginReply(R"({
        "code": 1, "message": "欢迎",
        "items": {
            "user": {"id": "1001", "companyId": "88", "name": "小王", "admin": true, "creator": false,
                     "groupId": 5, "groupName": "售后一组", "logLevel": 2, "groupAdmin": true,
                     "fullName": "wang@shop", "copyPubCate": 1, "copyGrpCate": 2,
                     "groups": [{"id": 5, "name": "售后组", "leader": true,
                                 "role": {"dataLevel": 1, "permissions": [{"permission": "edit:group"},
                                                                          {"permission": "export:private"}]}}]},
            "groups": [{"id": 5, "name": "售后组", "extra": 9}, {"id": 6, "name": "售前组"}],
            "token": "t-1", "companyName": "好店", "defaultGroupName": "默认部门",
            "defaultCategoryName": "默认分类", "groupName": "售后二组", "contactPhone": "400-000",
            "contactQRCodeUrl": "https://x/qr.png", "homepage": "https://x/", "copyright": "© 好店",
            "cloudFlag": true, "cloudFlow": false, "unknown": [1, 2]
        }})");
    EXPECT_EQ(reply.code, 1);
    EXPECT_EQ(reply.message, "欢迎");
    const LoginInfo& info = reply.items;
    const LoginUser& user = info.user;
    EXPECT_EQ(user.id, "1001");
    EXPECT_EQ(user.companyId, "88");
    EXPECT_EQ(user.name, "小王");
    EXPECT_TRUE(user.admin);
    EXPECT_FALSE(user.creator);
    EXPECT_EQ(user.groupId, 5);
    EXPECT_EQ(user.groupName, "售后一组");
    EXPECT_EQ(user.logLevel, 2);
    EXPECT_TRUE(user.groupAdmin);
    EXPECT_EQ(user.fullName, "wang@shop");
    EXPECT_EQ(user.copyPubCate, 1);
    EXPECT_EQ(user.copyGrpCate, 2);
    // Each entry of user.groups flattens its nested role: dataLevel and the "permission" text of
    // every permissions entry land directly on the entry, in array order.
    ASSERT_EQ(user.groups.size(), 1u);
    EXPECT_TRUE(user.groups[0].leader);
    EXPECT_EQ(user.groups[0].dataLevel, 1);
    EXPECT_EQ(user.groups[0].permissions, (std::vector<std::string>{"edit:group", "export:private"}));
    // The top-level items.groups list is read apart from user.groups; its second entry, id 6,
    // exists only there.
    ASSERT_EQ(info.groups.size(), 2u);
    EXPECT_EQ(info.groups[1].id, 6);
    EXPECT_EQ(info.groups[1].name, "售前组");
    EXPECT_EQ(info.token, "t-1");
    EXPECT_EQ(info.companyName, "好店");
    EXPECT_EQ(info.defaultGroupName, "默认部门");
    EXPECT_EQ(info.defaultCategoryName, "默认分类");
    EXPECT_EQ(info.groupName, "售后二组");
    EXPECT_EQ(info.contactPhone, "400-000");
    EXPECT_EQ(info.contactQRCodeUrl, "https://x/qr.png");
    EXPECT_EQ(info.homepage, "https://x/");
    EXPECT_EQ(info.copyright, "© 好店");
    EXPECT_TRUE(info.cloudFlag);
    EXPECT_FALSE(info.cloudFlow);
}

// A case with throws set carries a null check; the loop below never calls it, because it continues
// right after the throw check.
struct ReplyCase {
    const char* name;
    const char* body;
    bool throws;
    std::function<void(const ApiResult<LoginInfo>&)> check;
};

TEST(LoginReply, OddRepliesReadAsTheServiceClientReadsThem) {
    const std::vector<ReplyCase> cases = {
        {"no code fails even with complete items",
         R"({"message": "x", "items": {"user": {"id": "1", "fullName": "a@b"}, "token": "t"}})", false,
         [](const auto& r) {
             // Without a code field the reply must not read as success (code 1), yet items are
             // still read, as the user id shows.
             EXPECT_NE(r.code, 1);
             EXPECT_EQ(r.items.user.id, "1");
         }},
        {"an array is code 0 with an empty message", R"([1, 2, 3])", false,
         [](const auto& r) {
             // A body that is an array rather than an object does not throw; every field keeps its
             // default, so the code is 0 and the texts are empty.
             EXPECT_EQ(r.code, 0);
             EXPECT_EQ(r.message, "");
             EXPECT_EQ(r.items.user.id, "");
         }},
        {"a numeric cloudFlag fails the reply", R"({"code": 1, "items": {"cloudFlag": 1}})", true, nullptr},
        {"a numeric admin fails the reply", R"({"code": 1, "items": {"user": {"admin": 0}}})", true, nullptr},
        {"a numeric text fails the reply", R"({"code": 1, "items": {"token": 5}})", true, nullptr},
        {"groups that are no array fail the reply", R"({"code": 1, "items": {"groups": {"id": 1}}})", true, nullptr},
        {"permissions that are no array fail the reply",
         R"({"code": 1, "items": {"user": {"groups": [{"role": {"permissions": "edit:group"}}]}}})", true, nullptr},
        {"a user given as text stays empty", R"({"code": 1, "items": {"user": "someone", "token": "t"}})", false,
         [](const auto& r) {
             // Only the misshapen user is skipped: the rest of items, here the token, is still
             // read.
             EXPECT_EQ(r.code, 1);
             EXPECT_EQ(r.items.user.id, "");
             EXPECT_EQ(r.items.token, "t");
         }},
        {"items that are no object stay empty", R"({"code": 1, "message": "m", "items": "x"})", false,
         [](const auto& r) {
             EXPECT_EQ(r.message, "m");
             EXPECT_EQ(r.items.token, "");
         }},
        {"a role that is no object leaves the entry's role empty",
         R"({"code": 1, "items": {"user": {"groups": [{"id": 3, "name": "a", "role": 7}]}}})", false,
         [](const auto& r) {
             // The entry itself is kept with its id; only what the role would have given stays
             // empty.
             ASSERT_EQ(r.items.user.groups.size(), 1u);
             EXPECT_EQ(r.items.user.groups[0].id, 3);
             EXPECT_TRUE(r.items.user.groups[0].permissions.empty());
         }},
        {"a permission entry without permission adds an empty text",
         R"({"code": 1, "items": {"user": {"groups": [{"role": {"permissions": [{"permission": "edit:group"}, {}]}}]}}})",
         false,
         [](const auto& r) {
             ASSERT_EQ(r.items.user.groups.size(), 1u);
             // The empty object still adds one entry, so the list always has as many texts as the
             // array has entries.
             EXPECT_EQ(r.items.user.groups[0].permissions, (std::vector<std::string>{"edit:group", ""}));
         }},
    };
    for (const ReplyCase& c : cases) {
        // Names the failing case in every assertion message, since all cases share one test.
        SCOPED_TRACE(c.name);
        if (c.throws) {
            EXPECT_ANY_THROW(ReadLoginReply(c.body));
            continue;
        }
        // Declared first and assigned inside ASSERT_NO_THROW, so a throw fails this case and the
        // check is never run on a half-read reply.
        ApiResult<LoginInfo> reply;
        ASSERT_NO_THROW(reply = ReadLoginReply(c.body));
        c.check(reply);
    }
}

} // namespace
