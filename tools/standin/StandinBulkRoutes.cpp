// The stand-in's bulk paths: the Excel export, the image check of an import and the JSON upload
// of package batches and the template import, which store the rows so that their counts mean
// something.
#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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

// The picture a row's reference names, "" when the service holds none for it.
using ImageResolver = std::function<std::string(const std::string& ref)>;

// Rows of an import into the scope's categories (made when missing): a question the category holds
// already is a duplicate, a row without question or category an error. The caller holds the lock.
// The stored categories and answers are indexed once per call, so a batch costs what it holds plus
// what it brings, not their product.
ImportCounts StoreRows(json& data, const json& rows, int type, int owner, const std::string& defaultColor,
                       const std::string& date, const std::function<int(const char*)>& nextId,
                       const ImageResolver& resolve) {
    ImportCounts counts;
    // Ids only grow here: after the first, the next one is the last issued plus one.
    std::unordered_map<std::string, int> lastIds;
    auto issueId = [&](const char* list) {
        const auto last = lastIds.find(list);
        const int id = last == lastIds.end() ? nextId(list) : last->second + 1;
        lastIds[list] = id;
        return id;
    };
    auto categoryKey = [](int parent, int group, const std::string& name) {
        return std::to_string(parent) + '\x1f' + std::to_string(group) + '\x1f' + name;
    };
    // The first live category of the scope by parent, owning group (groups only) and name.
    std::optional<std::unordered_map<std::string, int>> categories;
    auto category = [&](const std::string& name, int parent) {
        json& list = data["categories"];
        if (!categories) {
            categories.emplace();
            for (const json& row : list) {
                if (Live(row) && row.value("type", 0) == type) {
                    categories->emplace(categoryKey(row.value("parentId", 0), type == 3 ? row.value("groupId", 0) : 0,
                                                    row.value("name", "")),
                                        row.value("id", 0));
                }
            }
        }
        const auto [known, added] = categories->emplace(categoryKey(parent, type == 3 ? owner : 0, name), 0);
        if (!added) {
            return known->second;
        }
        const int id = issueId("categories");
        known->second = id;
        list.push_back({{"id", id}, {"name", name}, {"parentId", parent}, {"type", type}, {"groupId", owner},
                        {"userId", ""}, {"showOrder", id}, {"delFlag", 0}, {"updateDate", date}});
        return id;
    };
    auto answerKey = [](int categoryId, const std::string& question) {
        return std::to_string(categoryId) + '\x1f' + question;
    };
    // The live answers by category and question.
    std::optional<std::unordered_set<std::string>> questions;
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
        if (!questions) {
            questions.emplace();
            for (const json& a : answers) {
                if (Live(a)) {
                    questions->insert(answerKey(a.value("categoryId", 0), a.value("question", "")));
                }
            }
        }
        if (!questions->insert(answerKey(categoryId, question)).second) {
            ++counts.duplicates;
            continue;
        }
        const int id = issueId("answers");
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
