// The stand-in's bulk paths: the Excel export, the image check of an import and the JSON upload
// of package batches and the template import, which store the rows so that their counts mean
// something.
#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace standin {

using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace detail;

namespace {

std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string piece = text.substr(start, end - start);
        const size_t first = piece.find_first_not_of(' ');
        const size_t last = piece.find_last_not_of(' ');
        if (first != std::string::npos) {
            pieces.push_back(piece.substr(first, last - first + 1));
        }
        start = end + separator.size();
    }
    return pieces;
}

bool Live(const json& row) {
    return row.value("delFlag", 0) == 0;
}

struct ImportCounts {
    int success = 0;
    int errors = 0;
    int duplicates = 0;
};

// Rows of an import into the scope's categories (made when missing): a question the category holds
// already is a duplicate, a row without question or category an error. The caller holds the lock.
// The picture a row's reference names, "" when the service holds none for it.
using ImageResolver = std::function<std::string(const std::string& ref)>;

ImportCounts StoreRows(json& data, const json& rows, int type, int owner, const std::string& defaultColor,
                       const std::string& date, const std::function<int(const char*)>& nextId,
                       const ImageResolver& resolve) {
    ImportCounts counts;
    auto category = [&](const std::string& name, int parent) {
        json& list = data["categories"];
        for (const json& row : list) {
            if (Live(row) && row.value("type", 0) == type && row.value("parentId", 0) == parent &&
                row.value("name", "") == name && (type != 3 || row.value("groupId", 0) == owner)) {
                return row.value("id", 0);
            }
        }
        const int id = nextId("categories");
        list.push_back({{"id", id}, {"name", name}, {"parentId", parent}, {"type", type}, {"groupId", owner},
                        {"userId", ""}, {"showOrder", id}, {"delFlag", 0}, {"updateDate", date}});
        return id;
    };
    if (!rows.is_array()) {
        return counts;
    }
    for (const json& row : rows) {
        const std::string question = row.is_object() ? row.value("question", "") : "";
        const std::string top = row.is_object() ? row.value("categoryName", "") : "";
        if (question.empty() || top.empty()) {
            ++counts.errors;
            continue;
        }
        int categoryId = category(top, 0);
        if (const std::string sub = row.value("subCategoryName", ""); !sub.empty()) {
            categoryId = category(sub, categoryId);
        }
        json& answers = data["answers"];
        const bool known = std::any_of(answers.begin(), answers.end(), [&](const json& a) {
            return Live(a) && a.value("categoryId", 0) == categoryId && a.value("question", "") == question;
        });
        if (known) {
            ++counts.duplicates;
            continue;
        }
        const int id = nextId("answers");
        std::string color = row.value("questionColor", "");
        if (color.empty()) {
            color = defaultColor;
        }
        json images = json::array();
        for (const std::string& ref : SplitAt(row.value("img", ""), "|||")) {
            if (const std::string stored = resolve ? resolve(ref) : ref; !stored.empty()) {
                images.push_back(stored);
            }
        }
        answers.push_back({{"id", id}, {"type", type}, {"categoryId", categoryId}, {"groupId", owner},
                           {"userId", ""}, {"question", question}, {"answer", row.value("answer", "")},
                           {"questionColor", color}, {"images", std::move(images)},
                           {"medias", json::array()}, {"showOrder", id}, {"delFlag", 0}, {"updateDate", date}});
        ++counts.success;
    }
    return counts;
}

} // namespace

std::string StandinService::StoredImage(const std::string& ref) const {
    if (const auto found = m_data.find("imageRefs"); found != m_data.end() && found->contains(ref)) {
        return (*found)[ref].get<std::string>();
    }
    for (const char* folder : {"files", "objects"}) {
        const fs::path stored = SafeChild(m_dataFolder / folder, ref);
        std::error_code ec;
        if (!stored.empty() && fs::is_regular_file(stored, ec)) {
            return ref;
        }
    }
    return {};
}

void StandinService::InstallBulkRoutes() {
    // A sheet of the scope's replies: tab-separated text is what the test needs of it.
    m_server.Route("GET", "/client/answer/export", [this](const RecordedRequest& request, httplib::Response& response) {
        const int type = std::atoi(request.QueryParam("type").c_str());
        const int owner = std::atoi(request.QueryParam("ownerId").c_str());
        std::lock_guard lock(m_lock);
        std::string sheet = "question\tanswer\n";
        for (const json& row : m_data.value("answers", json::array())) {
            if (Live(row) && row.value("type", 0) == type && (type != 3 || owner == 0 || row.value("groupId", 0) == owner)) {
                sheet += row.value("question", "") + "\t" + row.value("answer", "") + "\n";
            }
        }
        response.set_content(sheet, "application/vnd.ms-excel");
    });

    // The references the stand-in holds no picture for, of those sent.
    m_server.Route("POST", "/client/answer/image/check", [this](const RecordedRequest& request, httplib::Response& response) {
        std::vector<std::string> missing;
        std::lock_guard lock(m_lock);
        for (const std::string& ref : SplitAt(request.Field("image"), ",")) {
            if (StoredImage(ref).empty()) {
                missing.push_back(ref);
            }
        }
        std::string joined;
        for (const std::string& ref : missing) {
            joined += (joined.empty() ? "" : ",") + ref;
        }
        Reply(response, 1, "ok", {{"missingImages", joined}});
    });

    // Rows of one package batch into the scope's categories.
    m_server.Route("POST", "/client/answer/upload/json", [this](const RecordedRequest& request, httplib::Response& response) {
        const json rows = json::parse(request.Field("json"), nullptr, false);
        const std::string date = NextUpdateDate();
        std::lock_guard lock(m_lock);
        // A reference the service holds no picture for is dropped, as the service drops it.
        const ImportCounts counts =
            StoreRows(m_data, rows, IntField(request, "type", 2), IntField(request, "ownerId", 0),
                      request.Field("questionColor"), date, [this](const char* list) { return NextId(list); },
                      [this](const std::string& ref) { return StoredImage(ref); });
        ForgetChangedRows();
        Reply(response, 1, "ok",
              {{"successNum", counts.success}, {"errorNum", counts.errors}, {"duplicateNum", counts.duplicates},
               {"importResult", ""}});
    });

    // A template's replies copied into the scope, under a category named after the template; the
    // template counts as imported from then on.
    m_server.Route("POST", "/client/answer/upload/template", [this](const RecordedRequest& request, httplib::Response& response) {
        const std::string id = request.Field("id");
        const std::string date = NextUpdateDate();
        std::lock_guard lock(m_lock);
        const json& files = m_data.value("templateFiles", json::array());
        const auto file = std::find_if(files.begin(), files.end(), [&](const json& row) {
            return std::to_string(row.value("templateFileId", 0)) == id;
        });
        const json& all = m_data.value("templateAnswers", json::object());
        if (file == files.end() || !all.contains(id)) {
            Reply(response, 0, "模板不存在");
            return;
        }
        json rows = json::array();
        for (const json& answer : all.at(id)) {
            std::string images;
            for (const json& image : answer.value("images", json::array())) {
                images += (images.empty() ? "" : "|||") + image.get<std::string>();
            }
            rows.push_back({{"categoryName", file->value("templateFileName", "")},
                            {"question", answer.value("question", "")},
                            {"answer", answer.value("answer", "")},
                            {"img", images}});
        }
        const ImportCounts counts =
            StoreRows(m_data, rows, IntField(request, "type", 2), IntField(request, "ownerId", 0),
                      request.Field("questionColor"), date, [this](const char* list) { return NextId(list); },
                      nullptr);
        json& used = m_data["templateUsed"];
        if (!used.is_array()) {
            used = json::array();
        }
        used.push_back(std::atoi(id.c_str()));
        ForgetChangedRows();
        Reply(response, 1, "ok",
              {{"successNum", counts.success}, {"errorNum", counts.errors}, {"duplicateNum", counts.duplicates},
               {"importResult", "template-" + id + ".txt"}});
    });
}

} // namespace standin
