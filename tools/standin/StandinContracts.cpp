// What every route of the stand-in accepts: method, body, headers, fields and their forms, as the
// client interface gives them. A request that breaks its route's contract is refused with 400 and
// recorded, so a test that made the program send it fails.
//
// Row ids that a client can only have from the service must name a row the data holds (a deleted
// row too: another agent may have deleted it meanwhile, which the route answers as a failure); an
// id the data never had is a made-up value and a breach. A department must be one of the account's.
#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <algorithm>
#include <stdexcept>

namespace standin {

using json = nlohmann::json;
using namespace detail;

namespace {

// Accepts ASCII digits only, and refuses empty text, so "Ctrl_" with nothing after it is no
// hotkey.
bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// "" or six hexadecimal digits: the colour of a reply title.
ValueForm Colour() {
    // Six hex digits with no leading "#": "3A84FF" passes, "#3A84FF" fails on its length, and ""
    // passes as no colour.
    return [](const std::string& value) {
        const bool hex = value.size() == 6 &&
                         std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
        return value.empty() || hex ? std::string() : std::string("is no colour of six hexadecimal digits");
    };
}

// A reply hotkey: "" (none), "Ctrl_<code>", "Ctrl_Shift_<code>", or F1 to F10 alone (112 to 121).
ValueForm ReplyHotkey() {
    // Both prefixes are tried: "Ctrl_Shift_65" matches the first and "Ctrl_65" the second. The
    // digits after a prefix are not range-checked, but there must be at least one.
    return [](const std::string& value) {
        if (value.empty()) {
            return std::string();
        }
        for (const char* prefix : {"Ctrl_Shift_", "Ctrl_"}) {
            const std::string head(prefix);
            if (value.rfind(head, 0) == 0 && IsDigits(value.substr(head.size()))) {
                return std::string();
            }
        }
        // The three-digit check runs before std::stoi, so stoi never sees a string long enough to
        // overflow. "113" passes, while "99" and "122" fail.
        if (IsDigits(value) && value.size() == 3 && std::stoi(value) >= 112 && std::stoi(value) <= 121) {
            return std::string();
        }
        return std::string("is no reply hotkey");
    };
}

// "<id>_<count>": a send count of one id; the id of a chat app is text (split at the last "_").
ValueForm SendCount(bool textId) {
    // Splitting at the last "_" lets a text id hold underscores: "Standin_Chat_2" gives the id
    // "Standin_Chat" and the count "2". A mark at 0 means an empty id. The count must be above
    // zero, so "1_0" fails, and a numeric id must be above zero as well.
    return [textId](const std::string& value) {
        const size_t mark = value.rfind('_');
        if (mark == std::string::npos || mark == 0) {
            return std::string("is no <id>_<count> pair");
        }
        const std::string id = value.substr(0, mark);
        if (!form::Positive()(value.substr(mark + 1)).empty() || (!textId && !form::Positive()(id).empty())) {
            return std::string("is no <id>_<count> pair");
        }
        return std::string();
    };
}

// Eleven characters beginning with "1".
ValueForm Mobile() {
    return [](const std::string& value) {
        // Only the length and the first character are checked.
        return value.size() == 11 && value[0] == '1' ? std::string() : std::string("is no mobile number");
    };
}

ValueForm Email() {
    return [](const std::string& value) {
        const size_t at = value.find('@');
        return value.empty() || (at != std::string::npos && at > 0 && value.find('.', at) != std::string::npos)
                   ? std::string()
                   : std::string("is no e-mail address");
    };
}

// One batch of a package: a JSON array of rows with the six text members, or "null" for none.
ValueForm PackageBatch() {
    // The literal "null" stands for an empty batch, while an empty array "[]" is refused.
    return [](const std::string& value) {
        if (value == "null") {
            return std::string();
        }
        const json rows = json::parse(value, nullptr, false);
        if (!rows.is_array() || rows.empty()) {
            return std::string("is no JSON array of rows");
        }
        // Each row must be an object whose six members are all strings; an empty string is
        // allowed.
        for (const json& row : rows) {
            if (!row.is_object()) {
                return std::string("has a row that is no object");
            }
            for (const char* member :
                 {"answer", "categoryName", "img", "question", "questionColor", "subCategoryName"}) {
                if (!row.contains(member) || !row[member].is_string()) {
                    return "has a row without the text \"" + std::string(member) + "\"";
                }
            }
            // All six members were found above, so any size other than six means members of other
            // names are present.
            if (row.size() != 6) {
                return std::string("has a row with members of other names");
            }
        }
        return std::string();
    };
}

// A body member or field that may come only with the group scope.
RequestRule OnlyWithGroupScope(const char* field, const char* typeField = "type") {
    // When the named field is absent, the rule always passes. When it is present, the type field
    // must be exactly "3", so "type" 1 with an "ownerId" is refused. The char pointers are kept,
    // so they must outlive the rule, as string literals do.
    return [field, typeField](const RecordedRequest& request) {
        if (request.HasField(field) && request.Field(typeField) != "3") {
            return "the field \"" + std::string(field) + "\" goes only with \"" + typeField + "\" 3";
        }
        return std::string();
    };
}

// Rules run in order and the first non-empty reason is returned, so a later rule may assume the
// earlier ones passed.
RequestRule AllOf(std::vector<RequestRule> rules) {
    return [rules = std::move(rules)](const RecordedRequest& request) {
        for (const RequestRule& rule : rules) {
            if (std::string wrong = rule(request); !wrong.empty()) {
                return wrong;
            }
        }
        return std::string();
    };
}

} // namespace

// Builds one contract per method and path and hands each one to m_server. The forms that look at
// the data lock m_lock on every call, so they judge a request against the data as it is when the
// request arrives.
void StandinService::InstallContracts() {
    using form::Both;
    using form::DateOrEmpty;
    using form::Filled;
    using form::Integer;
    using form::Joined;
    using form::JsonArray;
    using form::Md5;
    using form::Natural;
    using form::NonEmpty;
    using form::OneOf;
    using form::Positive;
    using form::Text;

    // The id of a row the data holds or held.
    auto rowOf = [this](const char* list, const char* idKey = "id") -> ValueForm {
        // Positive runs first through Both, so std::stoi only gets digits. A row without idKey
        // reads as 0 and never matches a positive id. For example, rowOf("templateFiles",
        // "templateFileId") on "31" passes only if some templateFiles row has templateFileId 31.
        return Both(Positive(), [this, list, idKey](const std::string& value) {
            const int id = std::stoi(value);
            std::lock_guard lock(m_lock);
            const json& rows = m_data.value(list, json::array());
            return std::any_of(rows.begin(), rows.end(), [&](const json& row) { return row.value(idKey, 0) == id; })
                       ? std::string()
                       : "names no row of \"" + std::string(list) + "\"";
        });
    };
    // The id of a department of the company ("0" too, where the interface allows "none").
    auto department = [this](bool zero) -> ValueForm {
        // With zero set, "0" passes before any lookup. Otherwise "0" goes through the digit check
        // and the lookup among "groups" like any other id.
        return [this, zero](const std::string& value) {
            if (zero && value == "0") {
                return std::string();
            }
            if (!IsDigits(value)) {
                return std::string("is no department id");
            }
            // The lock is taken only after the checks that need no data, and is held for the
            // lookup itself.
            std::lock_guard lock(m_lock);
            const json& groups = m_data.value("groups", json::array());
            const int id = std::stoi(value);
            return std::any_of(groups.begin(), groups.end(), [&](const json& g) { return g.value("id", 0) == id; })
                       ? std::string()
                       : std::string("names no department");
        };
    };
    // The category of the reply's scope (and, for the group scope, department).
    auto categoryOfScope = [this](const char* categoryField, bool zeroAllowed) -> RequestRule {
        // Finds the category named by categoryField and requires its "type" to equal the request's
        // "type" field, compared as text. A category id the data does not hold passes this rule;
        // where the field uses rowOf, that form has already refused it.
        return [this, categoryField, zeroAllowed](const RecordedRequest& request) {
            const int id = IntField(request, categoryField);
            // Zero means no parent category where zeroAllowed is set, so nothing is looked up: a
            // "parentId" of "0" on category/add passes.
            if (id == 0 && zeroAllowed) {
                return std::string();
            }
            std::lock_guard lock(m_lock);
            for (const json& row : m_data.value("categories", json::array())) {
                if (row.value("id", 0) == id) {
                    // For example, category 7 of type 2 sent with "type" 1 gives the category 7 is
                    // not of the scope 1.
                    return std::to_string(row.value("type", 0)) == request.Field("type")
                               ? std::string()
                               : "the category " + std::to_string(id) + " is not of the scope " + request.Field("type");
                }
            }
            return std::string();
        };
    };
    // A "userId" field names the agent of the session, as the header does.
    const RequestRule sameUser = [](const RecordedRequest& request) {
        // Compares the field with the session's "userId" header, as text.
        return request.Field("userId") == request.Header("userId")
                   ? std::string()
                   : std::string("the field \"userId\" is not the user of the session");
    };

    const RequestRule answerOrAttachment = [](const RecordedRequest& request) {
        // An empty "localId" means no attachments, so such a reply needs text in "answer"; either
        // one alone is enough.
        return request.Field("answer").empty() && request.Field("localId").empty()
                   ? std::string("a reply without attachments needs an answer")
                   : std::string();
    };

    // These forms are shared by many entries and copied into each rule that uses them. date takes
    // "" as well as a date, flag takes only "1", tick takes any natural number, and ids takes a
    // non-empty comma list of positive ids.
    const ValueForm date = DateOrEmpty();
    const ValueForm flag = OneOf({"1"});
    const ValueForm tick = Natural();
    const ValueForm knowledgeScope = OneOf({"1", "2", "3"});
    const ValueForm ids = Joined(",", Positive());

    struct Entry {
        const char* method;
        const char* path;
        Contract contract;
    };
    // Body::Form and Session::Required come from the Contract defaults; more and query are
    // optional.
    auto form = [](std::vector<FieldRule> fields, RequestRule more = nullptr, std::vector<FieldRule> query = {}) {
        Contract contract;
        contract.fields = std::move(fields);
        contract.more = std::move(more);
        contract.query = std::move(query);
        return contract;
    };
    // A GET has no body, so what it sends sits in the query. The session defaults to Required, and
    // callers pass Any or Forbidden for pages and foreign hosts.
    auto get = [](std::vector<FieldRule> query, Session session = Session::Required) {
        Contract contract;
        contract.body = Body::None;
        contract.session = session;
        contract.query = std::move(query);
        return contract;
    };
    // JSON members go in fields, so CheckRequest applies both their kinds and the field check by
    // name and form.
    auto jsonBody = [](std::vector<FieldRule> members) {
        Contract contract;
        contract.body = Body::Json;
        contract.fields = std::move(members);
        return contract;
    };
    // A single file part, which CheckRequest then requires.
    auto multipart = [](std::vector<FieldRule> fields, const char* filePart) {
        Contract contract;
        contract.body = Body::Multipart;
        contract.fields = std::move(fields);
        contract.fileParts = {filePart};
        return contract;
    };
    // Session::None still requires the parameter headers, through the fallthrough in CheckRequest;
    // only the session headers are no longer needed.
    auto unsignedIn = [](Contract contract) {
        contract.session = Session::None;
        return contract;
    };
    // Appended to each signed form, so login and sign-up requests must carry a "time" field and a
    // 32-digit hex "token" field besides their own.
    const std::vector<FieldRule> signature{Field("time", Natural(), "1767225600"),
                                           Field("token", Md5(), "0123456789abcdef0123456789abcdef")};
    // The field list is taken by value, so the append never touches the caller's list. The result
    // is a form contract without a session.
    auto signedForm = [&](std::vector<FieldRule> fields, std::vector<FieldRule> query = {}) {
        fields.insert(fields.end(), signature.begin(), signature.end());
        return unsignedIn(form(std::move(fields), nullptr, std::move(query)));
    };
    // The text part "uploadFiles" (the file's local path) goes with the file part of the same name.
    const FieldRule uploadPath = Optional("uploadFiles", Text(), "/home/agent/file");

    // Each example must keep to its own form and to the route's rule, because a well-formed
    // request is built from these examples.
    std::vector<Entry> entries{
        // Account and program.
        {"POST", "/client/login",
         signedForm({Field("userId", NonEmpty(), "agent@standin"),
                     Field("pwd", Md5(), "0123456789abcdef0123456789abcdef")})},
        {"POST", "/client/register/step1",
         signedForm({Field("mobile", Mobile(), "13912345678"), Field("appOS", OneOf({"pc2"}), "pc2")})},
        {"POST", "/client/register/step2",
         signedForm({Field("mobile", Mobile(), "13912345678"), Field("smsId", NonEmpty(), "sms-13912345678"),
                     Field("code", NonEmpty(), "246810")})},
        {"POST", "/client/register/finish",
         signedForm({Field("companyName", NonEmpty(), "替身公司"), Field("linkMan", NonEmpty(), "王"),
                     Field("pwd", Filled(), "secret"), Field("email", Email(), ""),
                     Field("agentId", OneOf({"pc2"}), "pc2"), Field("referCode", Text(), "")},
                    {Field("JSESSIONID", NonEmpty(), "session-sms-13912345678")})},
        {"GET", "/client/ping", get({})},
        {"GET", "/client/support/im/v2", get({Field("version", OneOf({"3"}), "3")})},
        {"GET", "/client/upgrade/check", get({})},
        {"GET", "/client/upgrade/latest", get({})},
        // "hop": tests chain redirects through it.
        {"GET", kUpgradeInstallerPath, get({Optional("hop", Natural(), "")}, Session::Any)},
        {"POST", "/client/upload/log", multipart({uploadPath}, "uploadFiles")},

        // Sync.
        {"POST", "/client/sync/check",
         form({Field("flag", OneOf({"1", "3"}), "1"), Field("pub", date, ""), Field("pri", date, ""),
               Field("grp", date, "")})},
        {"POST", "/client/category/sync",
         form({Field("type", OneOf({"1", "2"}), "1"), Field("lastChangeDate", date, "")})},
        {"POST", "/client/category/sync/group",
         form({Field("type", OneOf({"3"}), "3"), Field("lastChangeDate", date, "")})},
        {"POST", "/client/answer/sync",
         form({Field("type", OneOf({"1", "2"}), "1"), Field("offset", Natural(), "0"),
               Field("lastChangeDate", date, ""), Field("startId", Natural(), "0")})},
        {"POST", "/client/answer/sync/group",
         form({Field("type", OneOf({"3"}), "3"), Field("offset", Natural(), "0"), Field("lastChangeDate", date, ""),
               Field("startId", Natural(), "0")})},
        // The scope groups (type 1 to 3, with their date) or the network groups (type 0 alone).
        {"POST", "/client/emoticon/sync/category",
         form({Field("type", OneOf({"0", "1", "2", "3"}), "1"), Optional("lastChangeDate", date, "2024-01-01 00:00:00")},
              [](const RecordedRequest& request) {
                  // Type "0" with a date, or types 1 to 3 without one, makes both sides equal and
                  // is refused: type "1" without a date gives false == false. Type "0" alone gives
                  // true == false and passes.
                  return (request.Field("type") == "0") == request.HasField("lastChangeDate")
                             ? std::string("\"lastChangeDate\" goes with the scope types 1 to 3 and only with them")
                             : std::string();
              })},
        // A scope's page (type, offset, date) or a network group's emoticons (parentId alone).
        {"POST", "/client/emoticon/sync/image",
         form({Optional("type", knowledgeScope, "1"), Optional("offset", Natural(), "0"),
               Optional("lastChangeDate", date, "2024-01-01 00:00:00"),
               Optional("parentId", rowOf("emoticonGroups"), "")},
              [](const RecordedRequest& request) {
                  // All four fields are optional in the list, so this rule chooses the shape: a
                  // page needs the three page fields and no "parentId".
                  const bool page = request.HasField("type") && request.HasField("offset") &&
                                    request.HasField("lastChangeDate") && !request.HasField("parentId");
                  // Counting all fields makes "parentId" the only one allowed in this shape:
                  // "parentId" together with "type" fits neither shape and is refused.
                  const bool network = request.fields.size() == 1 && request.HasField("parentId");
                  return page || network ? std::string()
                                         : std::string("either \"type\", \"offset\" and \"lastChangeDate\", or "
                                                       "\"parentId\" alone");
              })},
        {"POST", "/client/cloud/category/sync",
         form({Field("lastChangeDate", date, "")}, nullptr, {Field("random", tick, "123")})},
        {"POST", "/client/cloud/sync", form({Field("lastChangeDate", date, "")}, nullptr, {Field("random", tick, "123")})},
        {"POST", "/client/phrase/sync", form({})},
        {"POST", "/client/quickAnswer/sync", form({}, nullptr, {Field("random", tick, "123")})},
        {"POST", "/client/answer/hotkey/sync", form({}, nullptr, {Field("random", tick, "123")})},
        {"POST", "/client/clickNum/sync",
         form({Field("offset", Natural(), "0"), Field("pageSize", OneOf({"500"}), "500")})},

        // Categories and replies.
        {"POST", "/client/category/add",
         form({Field("type", knowledgeScope, "1"), Field("parentId", Natural(), "0"),
               Optional("ownerId", department(false), ""), Field("getFlag", flag, "1"),
               Field("name", NonEmpty(), "新分类")},
              AllOf({OnlyWithGroupScope("ownerId"), categoryOfScope("parentId", true)}))},
        {"POST", "/client/category/update",
         form({Field("type", knowledgeScope, "1"), Field("parentId", Natural(), "0"),
               Field("categoryId", rowOf("categories"), "1"), Optional("ownerId", department(false), ""),
               Field("getFlag", flag, "1"), Field("name", NonEmpty(), "改名")},
              AllOf({OnlyWithGroupScope("ownerId"), categoryOfScope("categoryId", false)}))},
        {"POST", "/client/category/delete",
         form({Field("getFlag", flag, "1"), Field("categoryId", rowOf("categories"), "2")})},
        // A copy or move names its target scope, and its department in the group scope.
        {"POST", "/client/category/move",
         form({Field("categoryId", rowOf("categories"), "2"), Field("type", knowledgeScope, "3"),
               Field("parentId", Natural(), "20"), Optional("ownerId", department(false), "5")},
              AllOf({OnlyWithGroupScope("ownerId"), categoryOfScope("parentId", true)}))},
        {"POST", "/client/category/clone",
         form({Field("categoryId", rowOf("categories"), "2"), Field("type", knowledgeScope, "3"),
               Field("parentId", Natural(), "20"), Optional("ownerId", department(false), "5")},
              AllOf({OnlyWithGroupScope("ownerId"), categoryOfScope("parentId", true)}))},
        {"POST", "/client/category/update/sort",
         form({Field("type", knowledgeScope, "1"), Field("categoryIds", ids, "1,2"),
               Optional("ownerId", department(false), "")},
              OnlyWithGroupScope("ownerId"))},
        {"POST", "/client/answer/add",
         form({Field("type", knowledgeScope, "1"), Field("categoryId", rowOf("categories"), "1"),
               Optional("ownerId", department(false), ""), Field("getFlag", flag, "1"),
               Optional("after", rowOf("answers"), "1"), Field("localId", Text(), ""),
               Field("answer", Text(), "您好"), Field("question", Text(), "问候"),
               Field("questionColor", Colour(), "3A84FF"), Field("img", Joined("|||", NonEmpty(), true), "")},
              AllOf({OnlyWithGroupScope("ownerId"), categoryOfScope("categoryId", false),
                     answerOrAttachment}))},
        {"POST", "/client/answer/update",
         form({Field("type", knowledgeScope, "1"), Field("categoryId", rowOf("categories"), "1"),
               Field("answerId", rowOf("answers"), "1"), Optional("ownerId", department(false), ""),
               Field("getFlag", flag, "1"), Optional("after", rowOf("answers"), "1"),
               Field("localId", Text(), ""), Field("answer", Text(), "您好"), Field("question", Text(), "问候"),
               Field("questionColor", Colour(), ""), Field("img", Joined("|||", NonEmpty(), true), "")},
              AllOf({OnlyWithGroupScope("ownerId"), categoryOfScope("categoryId", false),
                     answerOrAttachment}))},
        {"POST", "/client/answer/delete", form({Field("getFlag", flag, "1"), Field("answerId", rowOf("answers"), "3")})},
        {"POST", "/client/answer/move",
         form({Field("answerId", rowOf("answers"), "3"), Field("categoryId", rowOf("categories"), "2"),
               Field("getFlag", flag, "1")})},
        {"POST", "/client/answer/clone",
         form({Field("answerId", rowOf("answers"), "3"), Field("categoryId", rowOf("categories"), "2"),
               Field("getFlag", flag, "1")})},
        // "-1": an order made on a tab that is no scope.
        {"POST", "/client/answer/update/sort",
         form({Field("type", OneOf({"1", "2", "3", "-1"}), "1"), Field("answerIds", ids, "1,3"),
               Optional("ownerId", department(true), "")},
              OnlyWithGroupScope("ownerId"))},
        {"POST", "/client/answer/hotkey/update",
         form({Field("id", rowOf("answers"), "1"), Field("hotkey", ReplyHotkey(), "Ctrl_65")})},
        {"POST", "/client/quickAnswer/update", form({Field("answerIds", Joined(",", Positive(), true), "1,3")})},
        {"POST", "/client/click/stat/faq", form({Field("ids", Joined(",", SendCount(false)), "1_2,3_1")})},
        {"POST", "/client/click/stat/cloud", form({Field("ids", Joined(",", SendCount(false)), "1_2")})},
        {"POST", "/client/click/stat/emoticon", form({Field("ids", Joined(",", SendCount(false)), "90_1")})},
        {"POST", "/client/click/stat/im", form({Field("ids", Joined(",", SendCount(true)), "StandinChat_2")})},
        {"POST", "/client/phrase/add", form({Field("phrase", NonEmpty(), "马上为您处理")})},
        {"POST", "/client/phrase/delete", form({Field("phraseId", Integer(), "1")})},
        {"POST", "/client/phrase/sort", form({Field("phraseIds", Joined(",", Integer()), "2,1")})},
        {"POST", "/client/template/sync/category", form({Field("type", OneOf({"0"}), "0")})},
        {"POST", "/client/template/sync", form({Field("id", Natural(), "3"), Field("type", OneOf({"0"}), "0")})},
        {"POST", "/client/template/answer",
         form({Field("id", rowOf("templateFiles", "templateFileId"), "31"), Field("type", OneOf({"0"}), "0")})},

        // Images and uploads.
        {"GET", "/client/answer/image",
         get({Field("url", NonEmpty(), "faqdata/images/hello.png"), Optional("id", rowOf("answers"), "101")})},
        {"POST", "/client/answer/image/check/md5", form({Field("md5", Md5(), "0123456789abcdef0123456789abcdef")})},
        // "objectName" is the image's reference in an imported package.
        {"POST", "/client/answer/image/content",
         form({Field("ossPath", NonEmpty(), "images/a.png"), Field("md5", Md5(), "0123456789abcdef0123456789abcdef"),
               Field("size", Natural(), "4"), Optional("objectName", NonEmpty(), "x.png")})},
        {"POST", "/client/answer/image/check", form({Field("image", Joined(",", NonEmpty()), "x.png,y.png")})},
        {"POST", "/client/image/policy", form({})},
        {"POST", "/client/cloud/policy", form({})},

        // Emoticons.
        {"POST", "/client/emoticon/group/add",
         form({Field("type", knowledgeScope, "1"), Field("parentId", OneOf({"0"}), "0"),
               Optional("ownerId", department(false), ""), Field("getFlag", flag, "1"),
               Field("name", NonEmpty(), "新表情组")},
              OnlyWithGroupScope("ownerId"))},
        {"POST", "/client/emoticon/group/update",
         form({Field("type", knowledgeScope, "1"), Field("parentId", OneOf({"0"}), "0"),
               Field("categoryId", rowOf("emoticonGroups"), "300"), Optional("ownerId", department(false), ""),
               Field("getFlag", flag, "1"), Field("name", NonEmpty(), "改名")},
              OnlyWithGroupScope("ownerId"))},
        {"POST", "/client/emoticon/group/delete",
         form({Field("getFlag", flag, "1"), Field("categoryId", rowOf("emoticonGroups"), "310")})},
        // The department of the target: the chosen one in the group scope, else the source's (0: none).
        {"POST", "/client/emoticon/group/move",
         form({Field("emoticonGroupId", rowOf("emoticonGroups"), "310"), Field("type", knowledgeScope, "1"),
               Field("groupId", department(true), "0"), Field("userId", NonEmpty(), "1001")},
              sameUser)},
        {"POST", "/client/emoticon/group/clone",
         form({Field("emoticonGroupId", rowOf("emoticonGroups"), "310"), Field("type", knowledgeScope, "1"),
               Field("groupId", department(true), "0"), Field("userId", NonEmpty(), "1001")},
              sameUser)},
        {"POST", "/client/emoticon/group/sort",
         form({Field("type", OneOf({"0", "1", "2", "3"}), "1"), Field("categoryIds", ids, "300,310"),
               Optional("ownerId", department(false), "")},
              OnlyWithGroupScope("ownerId"))},
        // One keyword and one stored picture per emoticon, in the same order.
        {"POST", "/client/emoticon/add",
         form({Field("type", knowledgeScope, "1"), Field("parentId", rowOf("emoticonGroups"), "300"),
               Optional("ownerId", department(false), ""), Field("getFlag", flag, "1"),
               Field("title", Filled(), "a||| |||c"), Field("path", Joined("|||", NonEmpty()), "a.png|||b.png|||c.png")},
              AllOf({OnlyWithGroupScope("ownerId"), [](const RecordedRequest& request) {
                         // Counts pieces as separators plus one: "a||| |||c" has two separators
                         // and so three titles, which matches the three paths of
                         // "a.png|||b.png|||c.png". Each search resumes after the whole separator.
                         auto count = [](const std::string& text) {
                             size_t n = 1;
                             for (size_t at = text.find("|||"); at != std::string::npos; at = text.find("|||", at + 3)) {
                                 ++n;
                             }
                             return n;
                         };
                         return count(request.Field("title")) == count(request.Field("path"))
                                    ? std::string()
                                    : std::string("\"title\" and \"path\" name different numbers of emoticons");
                     }}))},
        {"POST", "/client/emoticon/update",
         form({Field("emoticonId", rowOf("emoticons"), "1"), Field("getFlag", flag, "1"), Field("title", Text(), "笑"),
               Field("path", NonEmpty(), "emoticon/smile.png")})},
        {"POST", "/client/emoticon/delete",
         form({Field("getFlag", flag, "1"), Field("emoticonId", rowOf("emoticons"), "2")})},
        // "type" is the scope the emoticon comes from (0: a network group).
        {"POST", "/client/emoticon/move",
         form({Field("type", OneOf({"0", "1", "2", "3"}), "1"), Field("emoticonId", rowOf("emoticons"), "1"),
               Field("categoryId", rowOf("emoticonGroups"), "310"), Field("getFlag", flag, "1")})},
        {"POST", "/client/emoticon/clone",
         form({Field("type", OneOf({"0", "1", "2", "3"}), "0"), Field("emoticonId", rowOf("emoticons"), "90"),
               Field("categoryId", rowOf("emoticonGroups"), "310"), Field("getFlag", flag, "1")})},

        // Cloud documents.
        {"GET", "/client/cloud", get({Field("url", NonEmpty(), "cloud/manual.pdf")})},
        {"POST", "/client/cloud/delete", form({Field("id", Positive(), "501")})},
        {"POST", "/client/cloud/path",
         jsonBody({Member("dir", Kind::String, NonEmpty(), "cloud/"),
                   Member("categoryId", Kind::Number, Natural(), "40"),
                   Member("paths", Kind::Array, JsonArray(NonEmpty()), R"(["faqdata\\cloudfile\\a.pdf"])")})},
        {"POST", "/client/cloud/add",
         jsonBody({Member("categoryId", Kind::Number, Natural(), "40"),
                   Member("cloud", Kind::Object, form::JsonObject({"fileName", "objectName"}),
                          R"({"fileName":"a.pdf","objectName":"cloud/doc-1.pdf"})")})},
        {"POST", "/client/cloud/updateMove",
         jsonBody({Member("id", Kind::Number, Positive(), "501"), Member("name", Kind::String, Filled(), "新标题"),
                   Member("categoryId", Kind::Number, Natural(), "40")})},
        {"POST", "/client/cloud/category/add", jsonBody({Member("name", Kind::String, NonEmpty(), "新分类")})},
        {"POST", "/client/cloud/category/update",
         jsonBody({Member("id", Kind::Number, rowOf("cloudCategories"), "40"),
                   Member("name", Kind::String, NonEmpty(), "改名")})},
        {"POST", "/client/cloud/category/delete", jsonBody({Member("id", Kind::Number, rowOf("cloudCategories"), "40")})},
        {"POST", "/client/cloud/category/sort",
         jsonBody({Member("ids", Kind::Array, JsonArray(Positive()), "[40]")})},

        // AI.
        {"POST", "/client/ai/status", form({})},
        {"POST", "/client/ai/status/refresh", form({})},
        {"POST", "/client/ai/open", form({})},
        {"POST", "/client/ai/search", form({Field("keyword", Filled(), "退货")})},
        {"POST", "/client/ai/search/stream",
         [&] {
             // An immediately invoked lambda, because the form helper has no parameter for
             // headers.
             Contract contract = form({Field("keyword", Filled(), "退货"),
                                       Field("ids", Joined(",", Positive(), true), "7,3"),
                                       Optional("prompt", Integer(), "1")});
             // Only the presence of Accept is checked, not its value.
             contract.headers = {"Accept"};
             return contract;
         }()},
        {"GET", "/client/ai/sign", get({})},
        {"GET", "/client/ai/token", get({})},
        {"POST", "/client/ai/json",
         form({Field("id", Positive(), "1"), Field("seq", Positive(), "1"), Field("json", Text(), "{}")})},
        {"POST", "/client/ai/faq", form({Field("id", Positive(), "1"), Field("seq", Positive(), "1")})},
        {"POST", "/client/ai/file", multipart({uploadPath}, "uploadFiles")},
        {"GET", "/client/ai/text", get({Field("url", NonEmpty(), "ai/source.txt")})},
        {"POST", "/client/ai/import",
         form({Field("chatId", Positive(), "1"), Field("ids", ids, "900001"),
               Field("type", OneOf({"0", "1", "2", "3"}), "2"), Field("userId", NonEmpty(), "1001"),
               Field("groupId", Both(Integer(), [department](const std::string& value) {
                         // Integer runs first, and "-1" is the one value taken as no department.
                         // Any other integer, "0" included, must pass the department lookup, and a
                         // negative one fails its digit check.
                         return value == "-1" ? std::string() : department(false)(value);
                     }),
                     "-1"),
               Field("categoryId", rowOf("categories"), "10"), Field("questionColor", Text(), "")},
              sameUser)},

        // Export and import.
        {"GET", "/client/answer/export",
         get({Field("type", knowledgeScope, "1"), Optional("ownerId", department(true), "5")})},
        {"POST", "/client/answer/upload",
         multipart({Field("type", knowledgeScope, "2"), Optional("ownerId", department(true), "5"),
                    Field("questionColor", Text(), ""), uploadPath},
                   "uploadFiles")},
        {"POST", "/client/answer/upload/json",
         form({Field("json", PackageBatch(),
                     R"([{"answer":"a","categoryName":"c","img":"","question":"q","questionColor":"","subCategoryName":""}])"),
               Field("questionColor", Text(), ""), Field("type", knowledgeScope, "2"),
               Optional("ownerId", department(true), "")},
              OnlyWithGroupScope("ownerId"))},
        {"POST", "/client/answer/upload/template",
         form({Field("id", rowOf("templateFiles", "templateFileId"), "31"), Field("type", knowledgeScope, "2"),
               Optional("ownerId", department(true), ""), Field("questionColor", Text(), "")},
              OnlyWithGroupScope("ownerId"))},

        // Pages the browser opens: the jump carries the request parameters in its query.
        {"GET", "/client/jump",
         get({Field("nextUrl", NonEmpty(), "/profile"), Optional("version", Text(), "1.0.0.0"),
              Optional("os", Text(), "Debian"), Optional("diskid", Text(), ""), Optional("agentId", Text(), ""),
              Field("token", NonEmpty(), kSampleToken), Field("userId", NonEmpty(), "1001"),
              Field("companyId", NonEmpty(), "88"), Field("random", tick, "123")},
             Session::Any)},
        {"GET", "/images/kalvendo-template.xls", get({Optional("random", tick, "123")}, Session::Any)},
    };
    // These pages take no query fields, so a page request with any query parameter is refused as
    // unknown.
    for (const char* page :
         {"/answer/public", "/trash", "/statistics/answer", "/setting/group", "/setting/user", "/profile"}) {
        entries.push_back({"GET", page, get({}, Session::Any)});
    }

    // The object storage: a form signed by the policy, on a host of its own.
    Contract storage =
        multipart({Field("OSSAccessKeyId", NonEmpty(), "standin-access"), Field("policy", NonEmpty(), "e30="),
                   Field("signature", NonEmpty(), "sig"), Field("key", NonEmpty(), "images/a.png")},
                  "file");
    // The storage host must not see session headers, and the service's parameter headers are not
    // required there.
    storage.session = Session::Forbidden;
    entries.push_back({"POST", "/oss", std::move(storage)});
    // Its signed links to stored files.
    entries.push_back(
        {"GET", kStorageFilePath,
         get({Field("key", NonEmpty(), "files/a.png"), Field("Expires", NonEmpty(), "4102444800"),
              Field("OSSAccessKeyId", NonEmpty(), "standin-access"), Field("Signature", NonEmpty(), "sig")},
             Session::Forbidden)});

    // Each contract is moved into the server. The first path without a route throws, after the
    // contracts before it have already been set.
    for (Entry& entry : entries) {
        if (!m_server.SetContract(entry.method, entry.path, std::move(entry.contract))) {
            throw std::logic_error(std::string("no route for the contract of ") + entry.path);
        }
    }
}

} // namespace standin
