// The stand-in's sync paths of every kind, the edit paths behind the task queue and the upload
// checks of the image pipeline, answered from the data folder's lists:
//   emoticonGroups (type 0 network, 1..3 scopes), emoticons, cloudCategories, clouds, phrases,
//   quickAnswerIds (text), hotkeys, clickNums, templateGroups, templateFiles, templateAnswers.
#include "foundation/Digest.h"
#include "foundation/TextUtils.h"
#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace standin {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace detail;

namespace {

// The parts of a "|||" list, empty ones kept in their places.
std::vector<std::string> SplitJoined(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("|||", start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 3;
    }
}

constexpr size_t kPageSize = 50;

json& List(json& data, const char* name) {
    if (!data.contains(name) || !data[name].is_array()) {
        data[name] = json::array();
    }
    return data[name];
}

// A row that is deleted is gone for the edits: another agent may have deleted it meanwhile.
json* FindRow(json& data, const char* list, int id) {
    for (json& row : List(data, list)) {
        if (row.value("id", 0) == id && row.value("delFlag", 0) != 1) {
            return &row;
        }
    }
    return nullptr;
}

// Rows of a list whose field equals the value, in list order.
json RowsWhere(json& data, const char* list, const char* field, int value) {
    json rows = json::array();
    for (const json& row : List(data, list)) {
        if (row.value(field, 0) == value) {
            rows.push_back(row);
        }
    }
    return rows;
}

json Page(const json& rows, size_t offset, size_t size) {
    json page = json::array();
    for (size_t i = offset; i < rows.size() && page.size() < size; ++i) {
        page.push_back(rows[i]);
    }
    return page;
}

// Rows changed after the date (every row but the deleted ones for an empty date).
json ChangedSince(json& data, const char* list, const std::string& since, int type = -1) {
    json rows = json::array();
    for (const json& row : List(data, list)) {
        if ((type < 0 || row.value("type", 0) == type) && row.value("updateDate", "") > since &&
            (!since.empty() || row.value("delFlag", 0) != 1)) {
            rows.push_back(row);
        }
    }
    return rows;
}

void Ok(httplib::Response& response, json items = nullptr) {
    Reply(response, 1, "ok", std::move(items));
}

} // namespace

void StandinService::InstallSyncRoutes() {
    StandinServer& server = m_server;

    server.Route("POST", "/client/sync/check", [this](const RecordedRequest& request, httplib::Response& response) {
        const int flag = IntField(request, "flag");
        const std::string watermark = Watermark();
        std::lock_guard lock(m_lock);
        const std::pair<const char*, const char*> lists =
            flag == 3 ? std::make_pair("emoticonGroups", "emoticons") : std::make_pair("categories", "answers");
        json changed = json::object();
        const std::pair<const char*, int> scopes[] = {{"pub", 1}, {"pri", 2}, {"grp", 3}};
        for (const auto& [key, type] : scopes) {
            const std::string since = request.Field(key);
            const bool any = !ChangedSince(m_data, lists.first, since, type).empty() ||
                             !ChangedSince(m_data, lists.second, since, type).empty();
            changed[key] = any ? 1 : 0;
        }
        Ok(response, {{"changed", changed}, {"syncStartDate", watermark}});
    });

    server.Route(
        "POST", "/client/emoticon/sync/category", [this](const RecordedRequest& request, httplib::Response& response) {
            const int type = IntField(request, "type");
            const std::string watermark = Watermark();
            std::lock_guard lock(m_lock);
            if (type == 0) {
                Ok(response, {{"groups", RowsWhere(m_data, "emoticonGroups", "type", 0)}, {"type", 0}});
                return;
            }
            Ok(response,
               {{"emoticonGroups", ChangedSince(m_data, "emoticonGroups", request.Field("lastChangeDate"), type)},
                {"lastChangeDate", LatestChange({"emoticonGroups", "emoticons"}, type)},
                {"syncStartDate", watermark}});
        });

    server.Route(
        "POST", "/client/emoticon/sync/image", [this](const RecordedRequest& request, httplib::Response& response) {
            std::lock_guard lock(m_lock);
            if (request.HasField("parentId")) {
                const int group = IntField(request, "parentId");
                const json rows = RowsWhere(m_data, "emoticons", "parentId", group);
                Ok(response, {{"emoticons", rows}, {"totalNum", static_cast<int>(rows.size())}, {"groupId", group}});
                return;
            }
            const std::vector<size_t>& rows =
                ChangedRows("emoticons", IntField(request, "type"), request.Field("lastChangeDate"));
            const json& emoticons = m_data["emoticons"];
            json page = json::array();
            for (size_t i = static_cast<size_t>(std::max(0, IntField(request, "offset")));
                 i < rows.size() && page.size() < kPageSize; ++i) {
                page.push_back(emoticons[rows[i]]);
            }
            Ok(response, {{"emoticons", page}, {"totalNum", static_cast<int>(rows.size())}});
        });

    server.Route(
        "POST", "/client/cloud/category/sync", [this](const RecordedRequest& request, httplib::Response& response) {
            const std::string watermark = Watermark();
            std::lock_guard lock(m_lock);
            Ok(response, {{"categories", ChangedSince(m_data, "cloudCategories", request.Field("lastChangeDate"))},
                          {"lastChangeDate", watermark},
                          {"syncStartDate", watermark}});
        });

    server.Route("POST", "/client/cloud/sync", [this](const RecordedRequest& request, httplib::Response& response) {
        const std::string watermark = Watermark();
        std::lock_guard lock(m_lock);
        Ok(response, {{"clouds", ChangedSince(m_data, "clouds", request.Field("lastChangeDate"))},
                      {"lastChangeDate", watermark}});
    });

    server.Route("POST", "/client/phrase/sync", [this](const RecordedRequest&, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        Ok(response, {{"phrases", List(m_data, "phrases")}});
    });

    server.Route("POST", "/client/quickAnswer/sync", [this](const RecordedRequest&, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        Ok(response, {{"answerIds", m_data.value("quickAnswerIds", "")}});
    });

    server.Route("POST", "/client/answer/hotkey/sync", [this](const RecordedRequest&, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        Ok(response, {{"hotkeys", List(m_data, "hotkeys")}});
    });

    server.Route("POST", "/client/clickNum/sync", [this](const RecordedRequest& request, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        const json& rows = List(m_data, "clickNums");
        const size_t size = static_cast<size_t>(std::max(1, IntField(request, "pageSize", 500)));
        Ok(response, {{"clickNums", Page(rows, static_cast<size_t>(std::max(0, IntField(request, "offset"))), size)},
                      {"totalNum", static_cast<int>(rows.size())}});
    });

    server.Route("POST", "/client/template/sync/category", [this](const RecordedRequest&, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        Ok(response,
           {{"groups", List(m_data, "templateGroups")}, {"used", m_data.value("templateUsed", json::array())}});
    });

    server.Route("POST", "/client/template/sync", [this](const RecordedRequest& request, httplib::Response& response) {
        const int id = IntField(request, "id");
        std::lock_guard lock(m_lock);
        // Group 0 ("全部模板") holds every template.
        Ok(response, {{"files", id == 0 ? List(m_data, "templateFiles")
                                        : RowsWhere(m_data, "templateFiles", "templateGroupId", id)},
                      {"id", id}});
    });

    server.Route("POST", "/client/template/answer",
                 [this](const RecordedRequest& request, httplib::Response& response) {
                     const int id = IntField(request, "id");
                     std::lock_guard lock(m_lock);
                     json answers = json::array();
                     const json& all = m_data.value("templateAnswers", json::object());
                     if (const auto found = all.find(std::to_string(id)); found != all.end()) {
                         answers = *found;
                     }
                     Ok(response, {{"answers", answers}, {"id", id}});
                 });
}

void StandinService::InstallEditRoutes() {
    StandinServer& server = m_server;

    // A category or emoticon group: add, update or delete (a deleted row goes back flagged).
    auto categoryEdit = [this](const char* list, const char* replyKey, const char* idField, char what) {
        return [=, this](const RecordedRequest& request, httplib::Response& response) {
            const std::string date = NextUpdateDate();
            std::lock_guard lock(m_lock);
            json* row = nullptr;
            if (what == 'a') {
                List(m_data, list)
                    .push_back({{"id", NextId(list)},
                                {"type", IntField(request, "type", 1)},
                                {"groupId", 0},
                                {"showOrder", 0}});
                row = &List(m_data, list).back();
            } else {
                row = FindRow(m_data, list, IntField(request, idField));
                if (!row) {
                    Reply(response, 0, "分类不存在");
                    return;
                }
            }
            if (request.HasField("name")) {
                (*row)["name"] = request.Field("name");
            }
            if (request.HasField("parentId")) {
                (*row)["parentId"] = IntField(request, "parentId");
            }
            (*row)["delFlag"] = what == 'd' ? 1 : 0;
            (*row)["updateDate"] = date;
            ForgetChangedRows();
            Ok(response, {{replyKey, json::array({*row})}, {"categoryId", row->value("id", 0)}});
        };
    };
    server.Route("POST", "/client/category/add", categoryEdit("categories", "categories", "categoryId", 'a'));
    server.Route("POST", "/client/category/update", categoryEdit("categories", "categories", "categoryId", 'u'));
    server.Route("POST", "/client/category/delete", categoryEdit("categories", "categories", "categoryId", 'd'));
    server.Route("POST", "/client/emoticon/group/add",
                 categoryEdit("emoticonGroups", "emoticonGroups", "categoryId", 'a'));
    server.Route("POST", "/client/emoticon/group/update",
                 categoryEdit("emoticonGroups", "emoticonGroups", "categoryId", 'u'));
    server.Route("POST", "/client/emoticon/group/delete",
                 categoryEdit("emoticonGroups", "emoticonGroups", "categoryId", 'd'));

    // A reply deleted or moved to another category.
    auto answerChange = [this](bool deleting) {
        return [=, this](const RecordedRequest& request, httplib::Response& response) {
            const std::string date = NextUpdateDate();
            std::lock_guard lock(m_lock);
            json* row = FindRow(m_data, "answers", IntField(request, "answerId"));
            if (!row) {
                Reply(response, 0, "话术不存在");
                return;
            }
            if (deleting) {
                (*row)["delFlag"] = 1;
            } else {
                (*row)["categoryId"] = IntField(request, "categoryId");
            }
            (*row)["updateDate"] = date;
            ForgetChangedRows();
            Ok(response, {{"answers", json::array({*row})}, {"totalNum", 1}});
        };
    };
    server.Route("POST", "/client/answer/delete", answerChange(true));
    server.Route("POST", "/client/answer/move", answerChange(false));

    auto emoticonEdit = [this](char what) {
        return [=, this](const RecordedRequest& request, httplib::Response& response) {
            const std::string date = NextUpdateDate();
            std::lock_guard lock(m_lock);
            json* row = nullptr;
            if (what == 'a') {
                // Several pictures at once: titles and paths joined by "|||", in the same order.
                const std::vector<std::string> titles = SplitJoined(request.Field("title"));
                const std::vector<std::string> paths = SplitJoined(request.Field("path"));
                if (paths.empty() || titles.size() != paths.size()) {
                    Reply(response, 0, "表情参数错误");
                    return;
                }
                json added = json::array();
                for (size_t i = 0; i < paths.size(); ++i) {
                    List(m_data, "emoticons")
                        .push_back({{"id", NextId("emoticons")},
                                    {"type", IntField(request, "type", 1)},
                                    {"parentId", IntField(request, "parentId")},
                                    {"showOrder", 0},
                                    {"title", titles[i]},
                                    {"path", paths[i]},
                                    {"delFlag", 0},
                                    {"updateDate", date}});
                    added.push_back(List(m_data, "emoticons").back());
                }
                ForgetChangedRows();
                Ok(response, {{"emoticons", added}, {"totalNum", static_cast<int>(added.size())}});
                return;
            } else {
                row = FindRow(m_data, "emoticons", IntField(request, "emoticonId"));
                if (!row) {
                    Reply(response, 0, "表情不存在");
                    return;
                }
            }
            for (const char* key : {"title", "path"}) {
                if (request.HasField(key)) {
                    (*row)[key] = request.Field(key);
                }
            }
            if (what == 'm') {
                (*row)["parentId"] = IntField(request, "categoryId");
            }
            (*row)["delFlag"] = what == 'd' ? 1 : 0;
            (*row)["updateDate"] = date;
            ForgetChangedRows();
            Ok(response, {{"emoticons", json::array({*row})}, {"totalNum", 1}});
        };
    };
    server.Route("POST", "/client/emoticon/add", emoticonEdit('a'));
    server.Route("POST", "/client/emoticon/update", emoticonEdit('u'));
    server.Route("POST", "/client/emoticon/delete", emoticonEdit('d'));
    server.Route("POST", "/client/emoticon/move", emoticonEdit('m'));

    // Phrases: an empty one is refused, an unknown one cannot be deleted, and an order must name
    // every phrase exactly once; the list keeps the order the sync then reports.
    server.Route("POST", "/client/phrase/add", [this](const RecordedRequest& request, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        const std::string text = request.Field("phrase");
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            Reply(response, 0, "短语不能为空");
            return;
        }
        const int id = NextId("phrases");
        List(m_data, "phrases").push_back({{"id", id}, {"phrase", text}});
        Ok(response, {{"phraseId", id}});
    });
    server.Route("POST", "/client/phrase/delete", [this](const RecordedRequest& request, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        json& phrases = List(m_data, "phrases");
        const int id = IntField(request, "phraseId");
        const auto found =
            std::find_if(phrases.begin(), phrases.end(), [id](const json& row) { return row.value("id", 0) == id; });
        if (id == 0 || found == phrases.end()) {
            Reply(response, 0, "短语不存在");
            return;
        }
        phrases.erase(found);
        Ok(response);
    });
    server.Route("POST", "/client/phrase/sort", [this](const RecordedRequest& request, httplib::Response& response) {
        std::lock_guard lock(m_lock);
        json& phrases = List(m_data, "phrases");
        std::vector<std::string> pieces;
        SplitString(request.Field("phraseIds"), ",", pieces);
        json sorted = json::array();
        for (const std::string& piece : pieces) {
            const int id = std::atoi(piece.c_str());
            const auto found = std::find_if(phrases.begin(), phrases.end(),
                                            [id](const json& row) { return row.value("id", 0) == id; });
            if (found == phrases.end() || std::find(sorted.begin(), sorted.end(), *found) != sorted.end()) {
                Reply(response, 0, "短语已变化，请刷新后重试");
                return;
            }
            sorted.push_back(*found);
        }
        if (sorted.size() != phrases.size()) {
            Reply(response, 0, "短语已变化，请刷新后重试");
            return;
        }
        phrases = std::move(sorted);
        Ok(response);
    });
    // The quick replies: the list replaces the one kept; an empty list clears it.
    server.Route("POST", "/client/quickAnswer/update",
                 [this](const RecordedRequest& request, httplib::Response& response) {
                     std::lock_guard lock(m_lock);
                     const std::string ids = request.Field("answerIds");
                     if (ids.find_first_not_of("0123456789,") != std::string::npos) {
                         Reply(response, 0, "话术编号有误");
                         return;
                     }
                     m_data["quickAnswerIds"] = ids;
                     Ok(response);
                 });

    // Paths whose reply carries nothing but the outcome.
    for (const char* path : {"/client/answer/hotkey/update", "/client/category/update/sort",
                             "/client/emoticon/group/sort", "/client/cloud/delete", "/client/answer/update/sort",
                             "/client/answer/clone", "/client/category/move", "/client/category/clone",
                             "/client/register/finish", "/client/emoticon/group/clone", "/client/emoticon/group/move",
                             "/client/emoticon/clone", "/client/ai/open", "/client/click/stat/faq",
                             "/client/click/stat/cloud", "/client/click/stat/im", "/client/click/stat/emoticon"}) {
        server.Route("POST", path, [](const RecordedRequest&, httplib::Response& response) { Ok(response); });
    }

    server.Route("POST", "/client/register/step1", [](const RecordedRequest& request, httplib::Response& response) {
        Ok(response, {{"smsId", "sms-" + request.Field("mobile")}});
    });
    server.Route("POST", "/client/register/step2", [](const RecordedRequest& request, httplib::Response& response) {
        Ok(response, {{"sessionId", "session-" + request.Field("smsId")}});
    });
    server.Route("POST", "/client/ai/status", [](const RecordedRequest&, httplib::Response& response) {
        Ok(response, {{"tip", "AI 已开通"}, {"prompts", json::array({{{"id", 1}, {"name", "亲切"}}})}});
    });
    server.Route("POST", "/client/ai/status/refresh", [](const RecordedRequest&, httplib::Response& response) {
        Ok(response, {{"tip", ""}, {"prompts", json::array()}});
    });
    server.Route("POST", "/client/ai/search", [this](const RecordedRequest&, httplib::Response& response) {
        std::vector<int> ids;
        {
            std::lock_guard lock(m_lock);
            ids = m_aiSearchIds;
        }
        Ok(response, {{"ids", ids}});
    });
}

void StandinService::InstallUploadRoutes() {
    StandinServer& server = m_server;

    // The object of the storage whose bytes have this digest, when one is stored.
    auto findObject = [this](const std::string& md5) -> std::string {
        const fs::path root = m_dataFolder / "objects";
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && Md5Hex(ReadText(it->path())) == md5) {
                return fs::relative(it->path(), root, ec).generic_string();
            }
        }
        return {};
    };
    server.Route("POST", "/client/answer/image/check/md5",
                 [findObject](const RecordedRequest& request, httplib::Response& response) {
                     const std::string md5 = request.Field("md5");
                     Ok(response, {{"md5", md5}, {"objectName", findObject(md5)}});
                 });
    server.Route("POST", "/client/answer/image/content",
                 [this](const RecordedRequest& request, httplib::Response& response) {
                     const std::string key = request.Field("ossPath");
                     const fs::path object = SafeChild(m_dataFolder / "objects", key);
                     const std::string bytes = object.empty() ? std::string() : ReadText(object);
                     if (bytes.empty() || Md5Hex(bytes) != request.Field("md5") ||
                         std::to_string(bytes.size()) != request.Field("size")) {
                         Reply(response, 0, "图片内容检查失败");
                         return;
                     }
                     // An imported picture: the rows of the package name it by this reference.
                     if (request.HasField("objectName")) {
                         std::lock_guard lock(m_lock);
                         m_data["imageRefs"][request.Field("objectName")] = key;
                     }
                     Ok(response, {{"objectName", key}});
                 });
    server.Route("POST", "/client/cloud/path", [](const RecordedRequest& request, httplib::Response& response) {
        const json paths = json::parse(request.Field("paths"), nullptr, false);
        const std::string dir = request.Field("dir");
        json names = json::array();
        if (paths.is_array()) {
            int index = 0;
            for (const json& path : paths) {
                const std::string text = path.is_string() ? path.get<std::string>() : std::string();
                const size_t dot = text.rfind('.');
                names.push_back(dir + "doc-" + std::to_string(++index) +
                                (dot == std::string::npos ? std::string() : text.substr(dot)));
            }
        }
        Ok(response, {{"objectNames", names}});
    });
}

} // namespace standin
