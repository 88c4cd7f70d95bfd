// The stand-in's edit paths of cloud documents and their categories, answered on the lists
// cloudCategories and clouds; changes reach the client through the cloud sync.
#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <algorithm>

namespace standin {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace detail;

namespace {

// Replaces a missing or non-array member with an empty array, so callers can iterate over it or
// push to it without checks.
json& List(json& data, const char* name) {
    if (!data.contains(name) || !data[name].is_array()) {
        data[name] = json::array();
    }
    return data[name];
}

// Returns only a live row. The pointer stays valid only while that list is not resized.
json* FindRow(json& data, const char* list, int id) {
    for (json& row : List(data, list)) {
        if (row.value("id", 0) == id && row.value("delFlag", 0) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// Update passes the category's own id so that keeping its current name is allowed; add passes 0.
bool NameTaken(json& data, const std::string& name, int exceptId) {
    for (const json& row : List(data, "cloudCategories")) {
        if (row.value("delFlag", 0) == 0 && row.value("id", 0) != exceptId && row.value("name", "") == name) {
            return true;
        }
    }
    return false;
}

int Extension(const std::string& name) {
    // Takes the text after the last dot and lowercases it, e.g. "Report.PDF" gives "pdf" and kind
    // 5. A name without a dot gives an empty extension and kind 0.
    std::string ext = name.substr(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.') + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, int> kinds[] = {
        {"png", 1}, {"jpg", 1}, {"jpeg", 1}, {"gif", 1},  {"bmp", 1}, {"doc", 2}, {"docx", 2}, {"xls", 3},
        {"xlsx", 3}, {"csv", 3}, {"ppt", 4}, {"pptx", 4}, {"pdf", 5}, {"txt", 6}, {"zip", 7},  {"rar", 7},
        {"7z", 7},  {"mp4", 8}, {"mp3", 8}, {"avi", 8},   {"mov", 8}, {"wav", 8}};
    for (const auto& [extension, kind] : kinds) {
        if (ext == extension) {
            return kind;
        }
    }
    return 0;
}

} // namespace

void StandinService::InstallCloudRoutes() {
    StandinServer& server = m_server;

    server.Route("POST", "/client/cloud/category/add", [this](const RecordedRequest& request, httplib::Response& response) {
        const std::string date = NextUpdateDate();
        std::lock_guard lock(m_lock);
        const std::string name = request.Field("name");
        // An empty name gets the same reply as a name already in use.
        if (name.empty() || NameTaken(m_data, name, 0)) {
            Reply(response, 0, "分类名已存在");
            return;
        }
        json& rows = List(m_data, "cloudCategories");
        const int id = NextId("cloudCategories");
        // rows.size() is read before the push, so three rows (deleted ones included) give
        // showOrder 4.
        rows.push_back({{"id", id},
                        {"name", name},
                        {"type", 1},
                        {"parentId", 0},
                        {"showOrder", static_cast<int>(rows.size()) + 1},
                        {"delFlag", 0},
                        {"updateDate", date}});
        ForgetChangedRows();
        Reply(response, 1, "ok", {{"id", id}});
    });
    server.Route("POST", "/client/cloud/category/update",
                 [this](const RecordedRequest& request, httplib::Response& response) {
                     const std::string date = NextUpdateDate();
                     std::lock_guard lock(m_lock);
                     const int id = IntField(request, "id");
                     json* row = FindRow(m_data, "cloudCategories", id);
                     const std::string name = request.Field("name");
                     if (!row || name.empty() || NameTaken(m_data, name, id)) {
                         // A missing row gets the not-found reply, and an empty or taken name gets
                         // the name-in-use reply.
                         Reply(response, 0, row ? "分类名已存在" : "分类不存在");
                         return;
                     }
                     (*row)["name"] = name;
                     (*row)["updateDate"] = date;
                     ForgetChangedRows();
                     Reply(response, 1, "ok");
                 });
    // A deleted category takes its documents with it.
    server.Route("POST", "/client/cloud/category/delete",
                 [this](const RecordedRequest& request, httplib::Response& response) {
                     const std::string date = NextUpdateDate();
                     std::lock_guard lock(m_lock);
                     const int id = IntField(request, "id");
                     json* row = FindRow(m_data, "cloudCategories", id);
                     if (!row) {
                         Reply(response, 0, "分类不存在");
                         return;
                     }
                     (*row)["delFlag"] = 1;
                     (*row)["updateDate"] = date;
                     // Every document in the category is marked deleted and restamped, including
                     // ones that were already deleted.
                     for (json& cloud : List(m_data, "clouds")) {
                         if (cloud.value("categoryId", 0) == id) {
                             cloud["delFlag"] = 1;
                             cloud["updateDate"] = date;
                         }
                     }
                     ForgetChangedRows();
                     Reply(response, 1, "ok");
                 });
    server.Route("POST", "/client/cloud/category/sort",
                 [this](const RecordedRequest& request, httplib::Response& response) {
                     const std::string date = NextUpdateDate();
                     std::lock_guard lock(m_lock);
                     const json ids = json::parse(request.Field("ids"), nullptr, false);
                     if (!ids.is_array()) {
                         Reply(response, 0, "排序参数有误");
                         return;
                     }
                     int order = 0;
                     // Orders are numbered from 1 in the order sent, e.g. [7,3] gives category 7
                     // order 1 and category 3 order 2. A non-integer or unknown id stops the loop
                     // with the refresh reply.
                     for (const json& id : ids) {
                         json* row = id.is_number_integer() ? FindRow(m_data, "cloudCategories", id.get<int>()) : nullptr;
                         if (!row) {
                             Reply(response, 0, "分类已变化，请刷新后重试");
                             return;
                         }
                         (*row)["showOrder"] = ++order;
                         (*row)["updateDate"] = date;
                     }
                     ForgetChangedRows();
                     Reply(response, 1, "ok");
                 });

    // A file in the object storage becomes a document: its object is served for download from
    // then on.
    server.Route("POST", "/client/cloud/add", [this](const RecordedRequest& request, httplib::Response& response) {
        const json cloud = json::parse(request.Field("cloud"), nullptr, false);
        const std::string objectName = cloud.is_object() ? cloud.value("objectName", "") : std::string();
        std::string title = cloud.is_object() ? cloud.value("fileName", "") : std::string();
        // SafeChild's result is empty when the name cannot be placed under the folder, and the
        // request is then refused like a missing file. The copy into files runs before the lock is
        // taken.
        const fs::path object = SafeChild(m_dataFolder / "objects", objectName);
        if (objectName.empty() || object.empty() || !fs::is_regular_file(object)) {
            Reply(response, 0, "文件未上传");
            return;
        }
        const fs::path served = SafeChild(m_dataFolder / "files", objectName);
        std::error_code ec;
        fs::create_directories(served.parent_path(), ec);
        fs::copy_file(object, served, fs::copy_options::overwrite_existing, ec);
        if (title.empty()) {
            // The default title is the last path part without its final extension, e.g.
            // "docs/Plan.v2.pdf" gives "Plan.v2". A name without a slash or a dot is kept whole.
            const std::string file = objectName.substr(objectName.rfind('/') + 1);
            title = file.substr(0, file.rfind('.'));
        }
        const std::string date = NextUpdateDate();
        std::lock_guard lock(m_lock);
        const int categoryId = IntField(request, "categoryId");
        // A category id of 0 or less is stored as is, without a check.
        if (categoryId > 0 && !FindRow(m_data, "cloudCategories", categoryId)) {
            Reply(response, 0, "分类不存在");
            return;
        }
        json& rows = List(m_data, "clouds");
        const int id = NextId("clouds");
        rows.push_back({{"id", id},
                        {"mediaId", 500 + id},
                        {"mediaType", Extension(objectName)},
                        {"encodedMediaId", "m" + std::to_string(500 + id)},
                        {"title", title},
                        {"objectName", objectName},
                        {"categoryId", categoryId},
                        {"delFlag", 0},
                        {"updateDate", date}});
        ForgetChangedRows();
        Reply(response, 1, "ok", {{"id", id}});
    });
    // Replaces the plain answer of the edit paths: the document really goes.
    server.Route("POST", "/client/cloud/delete", [this](const RecordedRequest& request, httplib::Response& response) {
        const std::string date = NextUpdateDate();
        std::lock_guard lock(m_lock);
        const int mediaId = IntField(request, "id");
        // Matches by media id, not row id, and marks every match, already-deleted ones included.
        // The reply is ok even when nothing matches.
        for (json& cloud : List(m_data, "clouds")) {
            if (cloud.value("mediaId", 0) == mediaId) {
                cloud["delFlag"] = 1;
                cloud["updateDate"] = date;
            }
        }
        ForgetChangedRows();
        Reply(response, 1, "ok");
    });
    server.Route("POST", "/client/cloud/updateMove",
                 [this](const RecordedRequest& request, httplib::Response& response) {
                     const std::string date = NextUpdateDate();
                     std::lock_guard lock(m_lock);
                     // The client names the document by its media id.
                     const int mediaId = IntField(request, "id");
                     json* row = nullptr;
                     // If several live rows share the media id, the last one wins.
                     for (json& cloud : List(m_data, "clouds")) {
                         if (cloud.value("mediaId", 0) == mediaId && cloud.value("delFlag", 0) == 0) {
                             row = &cloud;
                         }
                     }
                     const int categoryId = IntField(request, "categoryId");
                     if (!row || (categoryId > 0 && !FindRow(m_data, "cloudCategories", categoryId))) {
                         Reply(response, 0, row ? "分类不存在" : "云文档不存在");
                         return;
                     }
                     (*row)["title"] = request.Field("name");
                     (*row)["categoryId"] = categoryId;
                     (*row)["updateDate"] = date;
                     ForgetChangedRows();
                     Reply(response, 1, "ok");
                 });
}

} // namespace standin
