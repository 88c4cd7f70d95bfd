#pragma once

// The fixture of the editing dialogs: the stand-in, an account database holding a small knowledge
// base, the agent's rights, the HTTP task thread, and a window that stands for the knowledge-base
// window and keeps what the dialogs forward to it.

#include "SyncTestSupport.h"

#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowImplBase.h"
#include "platform/dui/WindowStyles.h"

#include <gmock/gmock.h>

namespace editortest {

using namespace synctest;

// Names of exactly 20 and 21 characters.
inline const std::u16string kName20 = u"一二三四五六七八九十一二三四五六七八九十";
inline const std::u16string kName21 = kName20 + u"甲";

// The fixture's knowledge base. The account database and the stand-in are both made from these
// rows, so that an id a dialog sends is one the service gave out.
struct CategoryRow {
    int id;
    std::string name;
    int type;
    int parentId;
    int showOrder;
    int groupId = 0;
};
struct ReplyRow {
    int id;
    int type;
    int categoryId;
    std::string question;
    std::string answer;
    int showOrder;
    int groupId = 0;
    // Empty ones stay NULL in the database, as in a row the cache never filled.
    std::string questionColor = {};
    std::string images = {}; // joined by "|||"
    std::string media = {};  // the JSON array of the attachments
};
struct Department {
    int id;
    std::string name;
};

// Private: two long-named top-level categories and 售后 with its sub-category 退货. Public: 售前.
// Group: 一组 of department 7 and 二组 of department 8.
inline std::vector<CategoryRow> FixtureCategories() {
    return {{1, "售前", 1, 0, 1},
            {2, Utf16ToUtf8(kName20), 2, 0, 1},
            {3, Utf16ToUtf8(kName21), 2, 0, 2},
            {4, "售后", 2, 0, 3},
            {5, "退货", 2, 4, 1},
            {6, "一组", 3, 0, 1, 7},
            {7, "二组", 3, 0, 2, 8}};
}
inline std::vector<ReplyRow> FixtureReplies() {
    return {{10, 2, 5, "退货流程", "七天无理由退货", 1}, {11, 2, 4, "发票", "可以开发票", 1}};
}
inline const std::vector<Department> kDepartments{{7, "一组"}, {8, "二组"}};

class EditorTest : public ServiceDbTest {
protected:
    void SetUp() override {
        ServiceDbTest::SetUp();
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData::GetInstance().loginUser.loginInfo.user.groups.clear();
        AddDepartments(kDepartments);
        AddCategories(FixtureCategories());
        AddReplies(FixtureReplies());
        GlobalData& data = GlobalData::GetInstance();
        data.loginUser.loginInfo.user.groupId = kDepartments.front().id;
        data.canEditPublic = true;
        data.canEditPrivate = true;
        data.canEditGroup = true;
        data.ReloadFaqCache();
        TaskManager::GetInstance().StartHttpThread();
        m_owner = std::make_unique<ResultWindow>();
    }
    void TearDown() override {
        for (const HWND hwnd : m_windows) {
            if (IsWindow(hwnd)) {
                DestroyWindow(hwnd);
            }
        }
        Ui().PumpUntilIdle();
        m_owner.reset();
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        data.loginUser.loginInfo.user = LoginUser{};
        data.canEditPublic = false;
        data.canEditPrivate = false;
        data.canEditGroup = false;
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    // Makes a dialog as its opener does, without the modal run.
    template <class T, class Fields> T* Make(const Fields& fields, std::u16string_view title) {
        auto* window = WindowImplBase::New<T>(fields);
        const HWND hwnd = window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        return window;
    }
    static bool Closed(HWND hwnd) { return !IsWindow(hwnd); }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const MessageBoxRequest& request : const_cast<EditorTest*>(this)->Ui().MessageBoxes().Requests()) {
            texts.push_back(request.text);
        }
        return texts;
    }
    HWND Owner() const { return m_owner->Handle(); }
    ResultWindow& OwnerGot() { return *m_owner; }

    // Departments of the company with the group right: the agent's and the stand-in's.
    void AddDepartments(const std::vector<Department>& departments) {
        LoginUser& user = GlobalData::GetInstance().loginUser.loginInfo.user;
        nlohmann::json served = nlohmann::json::array();
        for (const Department& department : departments) {
            user.groups.push_back(UserGroup{department.id, department.name, false, 0, {"edit:group"}});
            served.push_back({{"id", department.id}, {"name", department.name}});
        }
        Service().EditData([&](nlohmann::json& data) {
            for (const nlohmann::json& group : served) {
                PutRow(data["groups"], group);
            }
            // The session's account, as its login would tell the program.
            for (nlohmann::json& account : data["accounts"]) {
                if (account.value("token", "") != standin::kSampleToken) {
                    continue;
                }
                for (const nlohmann::json& group : served) {
                    nlohmann::json role{{"dataLevel", 0},
                                        {"permissions", nlohmann::json::array({{{"permission", "edit:group"}}})}};
                    PutRow(account["user"]["groups"],
                           {{"id", group["id"]}, {"name", group["name"]}, {"leader", false}, {"role", role}});
                }
            }
        });
    }
    // Categories in the account database and at the stand-in (a row of the same id there gives way).
    void AddCategories(const std::vector<CategoryRow>& rows) {
        std::string values;
        for (const CategoryRow& row : rows) {
            values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(row.id) + ", " + Sql(row.name) +
                      ", " + std::to_string(row.type) + ", " + std::to_string(row.parentId) + ", " +
                      std::to_string(row.showOrder) + ", " + std::to_string(row.groupId) + ")";
        }
        View().Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder, GroupId) VALUES " + values);
        Service().EditData([&](nlohmann::json& data) {
            for (const CategoryRow& row : rows) {
                PutRow(data["categories"], {{"id", row.id},
                                            {"name", row.name},
                                            {"parentId", row.parentId},
                                            {"type", row.type},
                                            {"groupId", row.groupId},
                                            {"userId", row.type == 2 ? SessionUserId() : std::string()},
                                            {"showOrder", row.showOrder},
                                            {"delFlag", 0},
                                            {"updateDate", kServedDate}});
            }
            KeepRepliesInTheirScope(data);
        });
    }
    // Replies in the account database and at the stand-in (a row of the same id there gives way).
    void AddReplies(const std::vector<ReplyRow>& rows) {
        auto orNull = [](const std::string& text) { return text.empty() ? std::string("NULL") : Sql(text); };
        std::string values;
        for (const ReplyRow& row : rows) {
            values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(row.id) + ", " +
                      std::to_string(row.type) + ", " + std::to_string(row.categoryId) + ", " + Sql(row.question) +
                      ", " + Sql(row.answer) + ", " + std::to_string(row.showOrder) + ", " +
                      std::to_string(row.groupId) + ", " + orNull(row.questionColor) + ", " + orNull(row.images) +
                      ", " + orNull(row.media) + ")";
        }
        View().Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder, GroupId, QuestionColor, "
                    "Image, Media) VALUES " +
                    values);
        Service().EditData([&](nlohmann::json& data) {
            for (const ReplyRow& row : rows) {
                nlohmann::json images = nlohmann::json::array();
                for (size_t start = 0; !row.images.empty();) {
                    const size_t end = row.images.find("|||", start);
                    images.push_back(row.images.substr(start, end == std::string::npos ? end : end - start));
                    if (end == std::string::npos) {
                        break;
                    }
                    start = end + 3;
                }
                PutRow(data["answers"],
                       {{"id", row.id},
                        {"type", row.type},
                        {"categoryId", row.categoryId},
                        {"question", row.question},
                        {"answer", row.answer},
                        {"questionColor", row.questionColor},
                        {"images", std::move(images)},
                        {"medias", row.media.empty() ? nlohmann::json::array() : nlohmann::json::parse(row.media)},
                        {"showOrder", row.showOrder},
                        {"delFlag", 0},
                        {"userId", row.type == 2 ? SessionUserId() : std::string()},
                        {"groupId", row.groupId},
                        {"updateDate", kServedDate}});
            }
        });
    }
    // The row is gone at the service (another agent deleted it) while the cache still holds it.
    void DeleteAtService(const char* list, int id) {
        const std::string date = Service().NextUpdateDate();
        Service().EditData([&](nlohmann::json& data) {
            for (nlohmann::json& row : data[list]) {
                if (row.value("id", 0) == id) {
                    row["delFlag"] = 1;
                    row["updateDate"] = date;
                }
            }
        });
    }

    std::vector<HWND> m_windows;
    std::unique_ptr<ResultWindow> m_owner;

private:
    static constexpr const char* kServedDate = "2024-01-02 03:04:05";

    static std::string Sql(const std::string& text) {
        std::string quoted = "'";
        for (const char c : text) {
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        }
        return quoted + "'";
    }
    static std::string SessionUserId() { return GlobalData::GetInstance().loginUser.GetRequestParams()["userId"]; }
    // Replaces the row of the same id, or adds it.
    static void PutRow(nlohmann::json& rows, nlohmann::json row) {
        if (!rows.is_array()) {
            rows = nlohmann::json::array();
        }
        for (nlohmann::json& held : rows) {
            if (held.value("id", 0) == row.value("id", 0)) {
                held = std::move(row);
                return;
            }
        }
        rows.push_back(std::move(row));
    }
    // A stand-in reply whose category became one of another scope moves to the first top-level
    // category of its own scope, as the service never holds a reply across scopes.
    static void KeepRepliesInTheirScope(nlohmann::json& data) {
        auto typeOf = [&](int id) {
            for (const nlohmann::json& category : data["categories"]) {
                if (category.value("id", 0) == id) {
                    return category.value("type", 0);
                }
            }
            return 0;
        };
        for (nlohmann::json& reply : data["answers"]) {
            const int type = reply.value("type", 0);
            const int held = typeOf(reply.value("categoryId", 0));
            if (held == 0 || held == type) {
                continue;
            }
            for (const nlohmann::json& category : data["categories"]) {
                if (category.value("type", 0) == type && category.value("parentId", 0) == 0 &&
                    category.value("delFlag", 0) != 1) {
                    reply["categoryId"] = category["id"];
                    break;
                }
            }
        }
    }
};

} // namespace editortest
