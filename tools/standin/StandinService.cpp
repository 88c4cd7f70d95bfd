/*
 * Models the remote service the client talks to, on top of a StandinServer: a JSON document of
 * accounts, categories, answers, emoticons, cloud files and templates is loaded from the data
 * folder's service.json or built from sample rows, and routes read or edit it under m_lock. Every
 * row carries an updateDate string in one fixed format, so dates compare as text, and m_lastIssued
 * tracks the newest date so that each edit gets a date later than any row a client has seen. Sync
 * routes pick changed rows by type and date, and cache the picks until an edit drops them. A
 * second face of the same server plays an object storage host under "localhost", with signed
 * upload policies and signed download links, and an AI route streams a stored answer in chunks
 * that tests can slow down or cut.
 */
#include "tools/standin/StandinService.h"

#include "tools/standin/StandinAdminRoutes.h"
#include "tools/standin/StandinDetail.h"

#include "foundation/Ciphers.h"
#include "foundation/Digest.h"
#include "foundation/TextUtils.h"

#include <httplib.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <utility>

namespace standin {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace detail {

// The most answers one answer-sync reply returns; a client asks for the next page by the last id
// it got.
constexpr size_t kAnswerPageSize = 50;
// Fixed width, with the most significant field first, so two dates in this format compare
// correctly as plain strings; every updateDate comparison and max in this file relies on that.
constexpr const char* kDateFormat = "%Y-%m-%d %H:%M:%S";
// The access id the upload policy reply hands out, which both /oss and the storage download route
// demand back unchanged.
constexpr const char* kAccessId = "standin-access";
// Appended to the signed text by SignatureOf; none of the replies in this file carry it.
constexpr const char* kStorageSecret = "standin-storage-secret";

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which
// EncipheredSupportImTable takes as "no table".
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates missing parent folders (an error there shows up as a failed open), truncates any old
// file, and reports whether the stream is still good after the write.
bool WriteBytes(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Local time in kDateFormat; the 32-byte buffer holds the 19 characters of a date. localtime_r
// fills the caller's tm, so concurrent handlers share no static result.
std::string FormatDate(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, kDateFormat, &local);
    return text;
}

// Inverse of FormatDate; text that does not match the format gives 0, which NextUpdateDate then
// loses to the current time.
std::time_t ParseDate(const std::string& text) {
    std::tm local{};
    std::istringstream in(text);
    in >> std::get_time(&local, kDateFormat);
    if (in.fail()) {
        return 0;
    }
    // -1 lets mktime decide whether daylight saving applied at that local time, so a round trip
    // through FormatDate lands on the same second.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// An absent or empty field, text with no leading number, or a number beyond int all give fallback.
// stoi reads leading digits, so "12abc" gives 12.
int IntField(const RecordedRequest& request, const std::string& name, int fallback) {
    const std::string text = request.Field(name);
    if (text.empty()) {
        return fallback;
    }
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

// The JSON reply shape of the service: {"code":...,"message":...} plus "items" when items is not
// null. The routes here use code 1 for success and 0 for a refusal.
void Reply(httplib::Response& response, int code, const std::string& message, json items) {
    json body{{"code", code}, {"message", message}};
    if (!items.is_null()) {
        body["items"] = std::move(items);
    }
    response.set_content(body.dump(), "application/json;charset=UTF-8");
}

// A name from a request as a path below the folder; empty when it would leave the folder.
fs::path SafeChild(const fs::path& folder, const std::string& name) {
    // Each piece between "/" or "\" must be a plain name: an empty piece (from a leading, trailing
    // or doubled separator), ".", ".." or anything with ":" rejects the whole name. "a/b.png"
    // gives folder/a/b.png, while "../x", "a//b", "c:x" and "" all give an empty path.
    fs::path relative;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
            return {};
        }
        relative /= fs::u8path(part);
        // The loop runs while start <= size so the piece after the last separator is checked too;
        // start passes size only after that last piece.
        start = end + 1;
    }
    return relative.empty() ? fs::path() : folder / relative;
}

// Image names joined by "|||": "a.png|||b.png" gives two names; empty pieces, as from a leading,
// doubled or trailing separator, are dropped, and empty text gives none.
std::vector<std::string> SplitImages(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (!text.empty() && start <= text.size()) {
        size_t end = text.find("|||", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            names.push_back(text.substr(start, end - start));
        }
        start = end + 3;
    }
    return names;
}

// A reply's attachments as sent ("localId": file paths joined by ",") become its media entries of
// type 1000, in order, so that they come back with the next sync.
json AttachmentMedias(const std::string& localIds) {
    // "f1,f2" gives [{"type":1000,"id":"f1"},{"type":1000,"id":"f2"}]; empty pieces between commas
    // are skipped, so "" and "," both give an empty array.
    json medias = json::array();
    size_t start = 0;
    while (start <= localIds.size()) {
        size_t end = localIds.find(',', start);
        if (end == std::string::npos) {
            end = localIds.size();
        }
        if (end > start) {
            medias.push_back({{"type", 1000}, {"id", localIds.substr(start, end - start)}});
        }
        start = end + 1;
    }
    return medias;
}

// An upload policy in the storage's form: base64 of compact JSON whose one condition lets the key
// start with dir. The /oss route reads dir back from conditions[0][2], so the shape here and the
// check there must change together.
std::string PolicyFor(const std::string& dir) {
    const std::string text = json{{"expiration", "2099-01-01T00:00:00Z"},
                                  {"conditions", json::array({json::array({"starts-with", "$key", dir})})}}
                                 .dump();
    return Base64Encode(text.data(), text.size());
}

// Hex MD5 of the text followed by kStorageSecret; used for upload policies (over the base64
// policy) and for download links (over key, a line break and the expiry).
std::string SignatureOf(const std::string& policy) {
    return Md5Hex(policy + kStorageSecret);
}

} // namespace detail

using namespace detail;

// Only a parsed JSON object is kept: a missing file, one that fails to parse (parsing without
// exceptions gives a discarded value) or any non-object falls back to SampleData.
StandinService::StandinService(StandinServer& server, fs::path dataFolder)
    : m_server(server), m_dataFolder(std::move(dataFolder)) {
    const fs::path dataFile = m_dataFolder / "service.json";
    json loaded = fs::exists(dataFile) ? json::parse(ReadText(dataFile), nullptr, false) : json();
    m_data = loaded.is_object() ? std::move(loaded) : SampleData();
    // The copy ResetData restores.
    m_initialData = m_data;
    // Starts m_lastIssued at the newest updateDate of any synced list, so the first date an edit
    // gets is later than every row loaded.
    for (const char* list : {"categories", "answers", "emoticonGroups", "emoticons", "cloudCategories", "clouds"}) {
        if (!m_data.contains(list)) {
            continue;
        }
        for (const json& row : m_data[list]) {
            const std::string date = row.value("updateDate", "");
            m_lastIssued = std::max(m_lastIssued, date);
        }
    }
    // The data may bring its own AI answer; otherwise the built-in text is streamed.
    m_aiAnswer = m_data.value("aiAnswer", "您好！退货请在订单页申请，七天内免运费。\n如有疑问请联系客服。");
    InstallRoutes();
}

// Built-in data when the folder has none: one account, and rows of every list sharing one
// updateDate. The type field picks a sync scope: answers 1 to 60 have type 1, 101 has type 2 and
// belongs to user "1001", and 201 has type 3 in group 5.
json StandinService::SampleData() {
    json user{{"id", "1001"},
              {"companyId", "88"},
              {"name", "替身客服"},
              {"fullName", kSampleAccount},
              {"admin", false},
              {"creator", false},
              {"groupId", 5},
              {"groupName", "售后组"},
              {"logLevel", 1},
              {"groups", json::array({{{"id", 5},
                                       {"name", "售后组"},
                                       {"leader", false},
                                       {"role",
                                        {{"dataLevel", 0},
                                         {"permissions", json::array({{{"permission", "edit:public"}},
                                                                      {{"permission", "edit:private"}},
                                                                      {{"permission", "edit:group"}}})}}}}})}};
    json data;
    data["accounts"] = json::array({{{"password", kSamplePassword},
                                     {"token", kSampleToken},
                                     {"user", user},
                                     {"login", {{"companyName", "替身公司"}, {"cloudFlag", true}}}}});
    data["groups"] = json::array({{{"id", 5}, {"name", "售后组"}}});
    const std::string date = "2024-01-02 03:04:05";
    data["categories"] = json::array({
        {{"id", 1}, {"name", "常用回复"}, {"parentId", 0}, {"type", 1}, {"showOrder", 1}, {"updateDate", date}},
        {{"id", 2}, {"name", "售后"}, {"parentId", 1}, {"type", 1}, {"showOrder", 2}, {"updateDate", date}},
        {{"id", 10}, {"name", "我的话术"}, {"parentId", 0}, {"type", 2}, {"showOrder", 1}, {"updateDate", date}},
        {{"id", 20},
         {"name", "售后组话术"},
         {"parentId", 0},
         {"type", 3},
         {"groupId", 5},
         {"showOrder", 1},
         {"updateDate", date}},
    });
    json answers = json::array();
    // Sixty rows of type 1 fill more than one answer page of 50; odd ids fall in category 1 and
    // even ids in category 2.
    for (int i = 1; i <= 60; ++i) {
        answers.push_back({{"id", i},
                           {"type", 1},
                           {"categoryId", i % 2 == 0 ? 2 : 1},
                           {"question", "常见问题" + std::to_string(i)},
                           {"answer", "您好，这是第" + std::to_string(i) + "条回复。"},
                           {"questionColor", ""},
                           {"images", json::array()},
                           {"medias", json::array()},
                           {"showOrder", i},
                           {"delFlag", 0},
                           {"userId", ""},
                           {"groupId", 0},
                           {"updateDate", date}});
    }
    // Its answer text carries a picture marker and lists one image path.
    answers.push_back({{"id", 101},
                       {"type", 2},
                       {"categoryId", 10},
                       {"question", "我的开场白"},
                       {"answer", "亲，在的#图1#"},
                       {"images", json::array({"faqdata/images/hello.png"})},
                       {"medias", json::array()},
                       {"showOrder", 1},
                       {"userId", "1001"},
                       {"updateDate", date}});
    // The group row has one media entry, so its sync reply carries a non-empty medias list.
    answers.push_back({{"id", 201},
                       {"type", 3},
                       {"groupId", 5},
                       {"categoryId", 20},
                       {"question", "售后流程"},
                       {"answer", "请提供订单号。"},
                       {"images", json::array()},
                       {"medias", json::array({{{"id", "m-1"}, {"type", 1}}})},
                       {"showOrder", 1},
                       {"updateDate", date}});
    data["answers"] = std::move(answers);
    data["emoticonGroups"] = json::array({
        {{"id", 300}, {"name", "公共表情"}, {"type", 1}, {"parentId", 0}, {"showOrder", 1}, {"updateDate", date}},
        {{"id", 310}, {"name", "我的表情"}, {"type", 2}, {"parentId", 0}, {"showOrder", 1}, {"updateDate", date}},
        {{"id", 900}, {"name", "热门表情"}, {"type", 0}, {"showOrder", 1}, {"updateDate", date}},
    });
    data["emoticons"] = json::array({
        {{"id", 1},
         {"title", "微笑"},
         {"path", "emoticon/smile.png"},
         {"parentId", 300},
         {"type", 1},
         {"showOrder", 1},
         {"updateDate", date}},
        {{"id", 2},
         {"title", "握手"},
         {"path", "emoticon/hands.png"},
         {"parentId", 310},
         {"type", 2},
         {"showOrder", 1},
         {"updateDate", date}},
        {{"id", 90},
         {"title", "点赞"},
         {"path", "emoticon/like.gif"},
         {"parentId", 900},
         {"type", 0},
         {"showOrder", 1},
         {"updateDate", date}},
    });
    data["cloudCategories"] = json::array(
        {{{"id", 40}, {"name", "产品手册"}, {"type", 1}, {"parentId", 0}, {"showOrder", 1}, {"updateDate", date}}});
    data["clouds"] = json::array({{{"id", 1},
                                   {"mediaId", 501},
                                   {"mediaType", 5},
                                   {"encodedMediaId", "m501"},
                                   {"title", "说明书.pdf"},
                                   {"objectName", "cloud/manual.pdf"},
                                   {"categoryId", 40},
                                   {"updateDate", date}}});
    data["phrases"] = json::array({{{"id", 1}, {"phrase", "您好"}}, {{"id", 2}, {"phrase", "稍等"}}});
    data["quickAnswerIds"] = "1,3";
    data["hotkeys"] = json::array({{{"id", 1}, {"faqId", 1}, {"hotkey", "Alt_49"}}});
    data["clickNums"] = json::array({{{"answerId", 1}, {"clickNum", 5}, {"lastClickDate", date}},
                                     {{"answerId", 2}, {"clickNum", 2}, {"lastClickDate", date}}});
    data["templateGroups"] = json::array({{{"id", 3}, {"name", "电商模板"}}});
    data["templateFiles"] = json::array({{{"templateFileId", 31},
                                          {"templateGroupId", 3},
                                          {"faqCount", 1},
                                          {"templateFileName", "售后"},
                                          {"remark", ""}}});
    // Template answers keyed by the template file id as a string, "31" for the one file above.
    data["templateAnswers"] = {
        {"31",
         json::array({{{"question", "退货"}, {"answer", "请申请退货#图1#"}, {"images", json::array({"x.png"})}}})}};
    return data;
}

// A copy taken under the lock, so callers can read it while handlers edit.
json StandinService::Snapshot() const {
    std::lock_guard lock(m_lock);
    return m_data;
}

// The date for a new edit: now, but at least one second after the last date issued. With the last
// issued at 03:04:05 and the clock still at 03:04:05, this gives 03:04:06, so a client syncing
// from the first edit sees the second.
std::string StandinService::NextUpdateDate() {
    std::lock_guard lock(m_lock);
    const std::time_t now = std::time(nullptr);
    const std::time_t last = m_lastIssued.empty() ? 0 : ParseDate(m_lastIssued);
    m_lastIssued = FormatDate(std::max(now, last + 1));
    return m_lastIssued;
}

// The date a sync reply hands out as its start: now or the last issued date, whichever is later,
// without stepping past it as NextUpdateDate does.
std::string StandinService::Watermark() {
    std::lock_guard lock(m_lock);
    // A std::string max, correct because of kDateFormat's field order.
    m_lastIssued = std::max(m_lastIssued, FormatDate(std::time(nullptr)));
    return m_lastIssued;
}

// A pauseMs of zero or less streams without pausing.
void StandinService::SetStreamStyle(size_t bytesPerChunk, int pauseMs) {
    std::lock_guard lock(m_lock);
    // At least one byte, so each provider call moves the offset forward.
    m_streamChunk = std::max<size_t>(1, bytesPerChunk);
    m_streamPauseMs = pauseMs;
}

void StandinService::SetAiAnswer(std::string text) {
    std::lock_guard lock(m_lock);
    m_aiAnswer = std::move(text);
}

// Holds for the next AI stream only: that request takes the value and puts 0 (no cut) back.
void StandinService::CutNextStreamAfter(size_t bytes) {
    std::lock_guard lock(m_lock);
    m_cutNextStreamAfter = bytes;
}

void StandinService::SetAiSearchIds(std::vector<int> ids) {
    std::lock_guard lock(m_lock);
    m_aiSearchIds = std::move(ids);
}

// Example: "ab\ncd" gives the events "data:""ab\n""\n\n" and "data:""cd""\n\n", each wrapped in
// double quotes, where every \n is a backslash and an n. A trailing line break adds no empty
// event, and empty text gives an empty stream.
std::string StandinService::EncodeEventStream(const std::string& text) {
    // One event per line of the answer; a line break travels as the two characters "\n".
    std::string stream;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool hasBreak = end != std::string::npos;
        if (!hasBreak) {
            end = text.size();
        }
        std::string piece = text.substr(start, end - start);
        // Double quotes in the text are dropped, since each event wraps its piece in them.
        piece.erase(std::remove(piece.begin(), piece.end(), '"'), piece.end());
        if (hasBreak) {
            piece += "\\n";
        }
        stream += "\"data:\"\"" + piece + "\"\"\\n\\n\"";
        start = end + 1;
    }
    return stream;
}

// Takes the table from supportim.json, or a built-in one-entry table when that read gives nothing,
// pads it, enciphers it with the configuration cipher in CBC mode and returns it as a base64 JSON
// string.
std::string StandinService::EncipheredSupportImTable() const {
    std::string table = ReadText(m_dataFolder / "supportim.json");
    if (table.empty()) {
        table = json{{"profile",
                      {{"supportim", json::array({{{"id", "StandinChat"},
                                                   {"name", "替身聊天"},
                                                   {"class", "StandinChatWindow"},
                                                   {"exe", "standinchat.exe"},
                                                   {"desc", ""},
                                                   {"hook", 1},
                                                   {"click", 1}}})}}}}
                    .dump();
    }
    // Padding as in PKCS#7: 1 to 16 bytes, each holding the count. 20 bytes get 12, and 32 bytes
    // get a whole block of 16, so a reader can always strip it.
    const size_t padding = 16 - table.size() % 16;
    table.append(padding, static_cast<char>(padding));
    std::string enciphered(table.size(), '\0');
    AES aes;
    // Without a cipher the reply is a JSON empty string rather than plain text.
    if (!MakeConfigurationCipher(aes)) {
        return "\"\"";
    }
    aes.EncryptCBC(reinterpret_cast<const uint8_t*>(table.data()), reinterpret_cast<uint8_t*>(enciphered.data()),
                   table.size());
    // Quoted so the route's body is one JSON string value.
    return "\"" + Base64Encode(enciphered.data(), enciphered.size()) + "\"";
}

std::string StandinService::StorageHost() const {
    // The storage is a third party's host: "localhost" names this server as another origin than
    // the service's 127.0.0.1, so what the client sends there is what a foreign host would get.
    return "localhost:" + std::to_string(m_server.Port());
}

// Where the upload policy tells the client to post.
std::string StandinService::ObjectStorageUrl() const {
    return "https://" + StorageHost() + "/oss";
}

// A link the storage download route accepts: the key URL-encoded in the query, and a signature
// over the raw key, a line break and the expiry, which the route recomputes from the decoded query
// values.
std::string StandinService::StorageFileUrl(const std::string& key) const {
    const std::string expires = "4102444800";
    return "https://" + StorageHost() + kStorageFilePath + "?key=" + UrlEncode(key) + "&Expires=" + expires +
           "&OSSAccessKeyId=" + kAccessId + "&Signature=" + SignatureOf(key + "\n" + expires);
}

// Switches the login's contact picture and the download routes to signed storage links.
void StandinService::SetDownloadsThroughStorage(bool on) {
    m_downloadsThroughStorage = on;
}

// Picks from every recorded request those whose Host header names StorageHost, so tests see what
// reached the storage face apart from the service.
std::vector<RecordedRequest> StandinService::StorageRequests() const {
    const std::string storageHost = StorageHost();
    std::vector<RecordedRequest> requests;
    for (const RecordedRequest& request : m_server.Requests()) {
        if (request.Header("Host") == storageHost) {
            requests.push_back(request);
        }
    }
    return requests;
}

// The caller holds m_lock. An empty token matches no account, even one stored without a token; the
// pointer stays valid only until the account list changes.
json* StandinService::FindAccountByToken(const std::string& token) {
    for (json& account : m_data["accounts"]) {
        if (!token.empty() && account.value("token", "") == token) {
            return &account;
        }
    }
    return nullptr;
}

// Indexes of rows in list with this type and an updateDate after since, sorted by id. A first sync
// (empty since) leaves out deleted rows; a later one keeps them so the client learns of deletions.
// Picks are cached per (list, type, since) until ForgetChangedRows, so paging through one sync
// does not scan again; the returned reference lives until then, and the caller holds m_lock.
const std::vector<size_t>& StandinService::ChangedRows(const char* list, int type, const std::string& since) {
    const auto key = std::make_pair(std::string(list), std::make_pair(type, since));
    if (const auto found = m_changedRows.find(key); found != m_changedRows.end()) {
        return found->second;
    }
    const json& rows = m_data[list];
    std::vector<size_t> picked;
    for (size_t i = 0; i < rows.size(); ++i) {
        const json& row = rows[i];
        if (row.value("type", 0) == type && row.value("updateDate", "") > since &&
            (!since.empty() || row.value("delFlag", 0) != 1)) {
            picked.push_back(i);
        }
    }
    // Sorting by id is what lets answerSync find the page after startId with upper_bound.
    std::sort(picked.begin(), picked.end(),
              [&](size_t a, size_t b) { return rows[a].value("id", 0) < rows[b].value("id", 0); });
    return m_changedRows[key] = std::move(picked);
}

// Runs edit under m_lock, then drops cached picks and raises m_lastIssued to the newest date the
// edit left, so later edits are dated after it.
void StandinService::EditData(const std::function<void(json& data)>& edit) {
    std::lock_guard lock(m_lock);
    edit(m_data);
    ForgetChangedRows();
    for (const char* list : {"categories", "answers", "emoticonGroups", "emoticons", "cloudCategories", "clouds"}) {
        if (m_data.contains(list)) {
            for (const json& row : m_data[list]) {
                m_lastIssued = std::max(m_lastIssued, row.value("updateDate", ""));
            }
        }
    }
}

// m_lastIssued only grows in EditData, so dates issued after a reset still come after any issued
// before it.
void StandinService::ResetData() {
    EditData([this](json& data) { data = m_initialData; });
}

// The newest updateDate among rows of the given type in the lists; "" when there are none. The
// caller holds m_lock.
std::string StandinService::LatestChange(std::initializer_list<const char*> lists, int type) const {
    std::string latest;
    for (const char* list : lists) {
        if (!m_data.contains(list)) {
            continue;
        }
        for (const json& row : m_data[list]) {
            if (row.value("type", 0) == type) {
                latest = std::max(latest, row.value("updateDate", ""));
            }
        }
    }
    return latest;
}

void StandinService::ForgetChangedRows() {
    m_changedRows.clear();
}

// The largest id in the list plus one; 1 when the list is empty or missing. Rows without an id
// count as 0.
int StandinService::NextId(const char* list) const {
    int next = 0;
    if (m_data.contains(list)) {
        for (const json& row : m_data[list]) {
            next = std::max(next, row.value("id", 0));
        }
    }
    return next + 1;
}

// Handlers that call NextUpdateDate or Watermark do so before taking m_lock, because both lock it
// themselves and std::mutex is not recursive.
void StandinService::InstallRoutes() {
    StandinServer& server = m_server;
    const RouteOptions open = RouteOptions::Open();

    // A token is known when some account holds it.
    server.SetTokenCheck([this](const std::string& token) {
        std::lock_guard lock(m_lock);
        return FindAccountByToken(token) != nullptr;
    });
    // The session headers belong to the token's account.
    server.SetSessionCheck([this](const RecordedRequest& request) {
        std::lock_guard lock(m_lock);
        // Unknown tokens are left to the token check, so this check reports nothing for them.
        const json* account = FindAccountByToken(request.Header("token"));
        if (!account) {
            return std::string();
        }
        const json& user = (*account)["user"];
        if (request.Header("userId") != user.value("id", "")) {
            return std::string("the header \"userId\" is not the user of the session");
        }
        if (request.Header("companyId") != user.value("companyId", "")) {
            return std::string("the header \"companyId\" is not the company of the session");
        }
        return std::string();
    });

    server.Route(
        "POST", "/client/login",
        [this](const RecordedRequest& request, httplib::Response& response) {
            const std::string time = request.Field("time");
            // The "token" field here is a signature of the "time" field, not a session token; a
            // wrong one is refused before the account list is read.
            if (request.Field("token") != SignWithAppToken(time)) {
                Reply(response, 0, "签名错误");
                return;
            }
            std::lock_guard lock(m_lock);
            for (const json& account : m_data["accounts"]) {
                // The "userId" field carries the account's fullName, and "pwd" the hex MD5 of its
                // password.
                if (account["user"].value("fullName", "") == request.Field("userId") &&
                    Md5Hex(account.value("password", "")) == request.Field("pwd")) {
                    // An account may be refused with its user record (the service knows the user
                    // but will not let them in), and a login may carry a notice for the agent.
                    if (account.contains("refusal")) {
                        Reply(response, 0, account.value("refusal", ""), {{"user", account["user"]}});
                        return;
                    }
                    json items = account.value("login", json::object());
                    // With downloads through storage, a login without its own contact picture link
                    // gets a signed storage link to the contact picture under "files/".
                    if (m_downloadsThroughStorage && items.value("contactQRCodeUrl", "").empty()) {
                        items["contactQRCodeUrl"] = StorageFileUrl(std::string("files/") + kStorageContactPicture);
                    }
                    // The user, groups and token are written last, so they win over entries of the
                    // same name in the account's "login" record.
                    items["user"] = account["user"];
                    items["groups"] = m_data.value("groups", json::array());
                    items["token"] = account.value("token", "");
                    Reply(response, 1, account.value("notice", ""), std::move(items));
                    return;
                }
            }
            Reply(response, 0, "用户名或密码错误");
        },
        open);

    server.Route(
        "GET", "/client/ping", [](const RecordedRequest&, httplib::Response& response) { Reply(response, 1, "ok"); },
        open);

    // Echoes the fields it got; for tests of the request side.
    server.Route(
        "POST", "/client/echo",
        [](const RecordedRequest& request, httplib::Response& response) {
            // A later field of the same name overwrites an earlier one in this object.
            json fields = json::object();
            for (const auto& [key, value] : request.fields) {
                fields[key] = value;
            }
            Reply(response, 1, "ok", {{"fields", fields}});
        },
        open);

    server.Route(
        "GET", "/client/support/im/v2",
        [this](const RecordedRequest&, httplib::Response& response) {
            // Sent as the whole body: a quoted base64 string.
            response.set_content(EncipheredSupportImTable(), "application/json");
        },
        open);

    // Scopes by type and lastChangeDate with the same rules as ChangedRows, but uncached; the
    // personal and group paths share this handler.
    auto categorySync = [this](const RecordedRequest& request, httplib::Response& response) {
        const int type = IntField(request, "type");
        const std::string since = request.Field("lastChangeDate");
        // Taken before the lock, since Watermark locks m_lock itself.
        const std::string watermark = Watermark();
        std::lock_guard lock(m_lock);
        json rows = json::array();
        for (const json& row : m_data["categories"]) {
            if (row.value("type", 0) == type && row.value("updateDate", "") > since &&
                (!since.empty() || row.value("delFlag", 0) != 1)) {
                rows.push_back(row);
            }
        }
        // The scope's last change, which a client compares with the date it holds.
        Reply(response, 1, "ok",
              {{"categories", rows},
               {"lastChangeDate", LatestChange({"categories", "answers"}, type)},
               {"syncStartDate", watermark}});
    };
    server.Route("POST", "/client/category/sync", categorySync);
    server.Route("POST", "/client/category/sync/group", categorySync);

    // Sends the changed rows of the type in pages of kAnswerPageSize, with totalNum counting all
    // changed rows.
    auto answerSync = [this](const RecordedRequest& request, httplib::Response& response) {
        const int type = IntField(request, "type");
        const std::string since = request.Field("lastChangeDate");
        const int startId = IntField(request, "startId");
        const int offset = IntField(request, "offset");
        std::lock_guard lock(m_lock);
        const std::vector<size_t>& rows = ChangedRows("answers", type, since);
        const json& answers = m_data["answers"];
        // Pages follow the last id of the previous page; the offset serves only without one.
        size_t first = 0;
        if (startId > 0) {
            // The index of the first row whose id is greater than startId: with ids 1 to 60 and
            // startId 50, the page holds ids 51 to 60.
            first = static_cast<size_t>(
                std::upper_bound(rows.begin(), rows.end(), startId,
                                 [&](int id, size_t row) { return id < answers[row].value("id", 0); }) -
                rows.begin());
        } else {
            // A negative offset counts as 0, and one past the end gives an empty page.
            first = std::min(rows.size(), static_cast<size_t>(std::max(0, offset)));
        }
        json page = json::array();
        for (size_t i = first; i < rows.size() && page.size() < kAnswerPageSize; ++i) {
            page.push_back(answers[rows[i]]);
        }
        Reply(response, 1, "ok", {{"answers", page}, {"totalNum", static_cast<int>(rows.size())}});
    };
    server.Route("POST", "/client/answer/sync", answerSync);
    server.Route("POST", "/client/answer/sync/group", answerSync);

    // Builds the add or the update handler; both write only the fields the request carries and
    // stamp the row with a fresh date.
    auto answerEdit = [this](bool adding) {
        return [this, adding](const RecordedRequest& request, httplib::Response& response) {
            // Taken before the lock, since NextUpdateDate locks m_lock itself.
            const std::string date = NextUpdateDate();
            std::lock_guard lock(m_lock);
            json* target = nullptr;
            if (adding) {
                int next = 0;
                for (const json& row : m_data["answers"]) {
                    next = std::max(next, row.value("id", 0));
                }
                // The new id is one past the largest, as NextId computes; the type defaults to 1.
                m_data["answers"].push_back({{"id", next + 1}, {"type", IntField(request, "type", 1)}});
                target = &m_data["answers"].back();
            } else {
                const int id = IntField(request, "answerId");
                for (json& row : m_data["answers"]) {
                    // Deleted rows cannot be updated; if ids repeat, the last live match wins.
                    if (row.value("id", 0) == id && row.value("delFlag", 0) != 1) {
                        target = &row;
                    }
                }
                if (!target) {
                    Reply(response, 0, "话术不存在");
                    return;
                }
            }
            json& row = *target;
            // Fields absent from the request keep their stored values.
            for (const char* key : {"question", "answer", "questionColor"}) {
                if (request.HasField(key)) {
                    row[key] = request.Field(key);
                }
            }
            if (request.HasField("categoryId")) {
                row["categoryId"] = IntField(request, "categoryId");
            }
            if (request.HasField("img")) {
                row["images"] = SplitImages(request.Field("img"));
            }
            if (request.HasField("localId")) {
                row["medias"] = AttachmentMedias(request.Field("localId"));
            }
            // Every edited row gets the new date and is made live again, so the next incremental
            // sync carries it.
            row["updateDate"] = date;
            row["delFlag"] = 0;
            // The row changed, so the cached picks are stale.
            ForgetChangedRows();
            Reply(response, 1, "ok", {{"answers", json::array({row})}, {"totalNum", 1}});
        };
    };
    server.Route("POST", "/client/answer/add", answerEdit(true));
    server.Route("POST", "/client/answer/update", answerEdit(false));

    // Keeps only the last component of each part's file name, below uploads; names SafeChild
    // rejects are skipped, and write failures are not reported.
    auto storeUpload = [this](const RecordedRequest& request) {
        for (const RecordedRequest::FilePart& file : request.files) {
            const fs::path name = fs::u8path(file.fileName).filename();
            if (const fs::path target = SafeChild(m_dataFolder / "uploads", name.string()); !target.empty()) {
                WriteBytes(target, file.content);
            }
        }
    };
    server.Route("POST", "/client/answer/upload",
                 [storeUpload](const RecordedRequest& request, httplib::Response& response) {
                     storeUpload(request);
                     // Every file part counts as a success in the reply, whether it was written or
                     // not.
                     Reply(response, 1, "ok",
                           {{"successNum", static_cast<int>(request.files.size())},
                            {"errorNum", 0},
                            {"duplicateNum", 0},
                            {"importResult", "导入完成"}});
                 });
    server.Route("POST", "/client/upload/log",
                 [storeUpload](const RecordedRequest& request, httplib::Response& response) {
                     storeUpload(request);
                     Reply(response, 1, "ok");
                 });

    // A policy handler for one folder; the signature covers the base64 text, so the folder it
    // names cannot change without the check at /oss failing.
    auto policy = [this](const std::string& dir) {
        return [this, dir](const RecordedRequest&, httplib::Response& response) {
            const std::string text = PolicyFor(dir);
            Reply(response, 1, "ok",
                  {{"accessId", kAccessId},
                   {"policyBase64", text},
                   {"signature", SignatureOf(text)},
                   {"host", ObjectStorageUrl()},
                   {"dir", dir},
                   {"expire", 4102444800LL}});
        };
    };
    server.Route("POST", "/client/image/policy", policy("images/"));
    server.Route("POST", "/client/cloud/policy", policy("cloud/"));

    // The object storage: a signed form post, answered 204 like the real storage.
    server.Route(
        "POST", "/oss",
        [this](const RecordedRequest& request, httplib::Response& response) {
            const std::string key = request.Field("key");
            const std::string policyText = request.Field("policy");
            // An unreadable policy yields no dir, and the request is refused below.
            const json conditions = json::parse(Base64Decode(policyText), nullptr, false);
            // The folder the policy allows is its one "starts-with" condition.
            std::string dir;
            const json allowed = conditions.is_object() ? conditions.value("conditions", json()) : json();
            if (allowed.is_array() && !allowed.empty() && allowed[0].is_array() && allowed[0].size() == 3 &&
                allowed[0][2].is_string()) {
                dir = allowed[0][2].get<std::string>();
            }
            const fs::path target = SafeChild(m_dataFolder / "objects", key);
            // Refused unless the access id and the policy signature match, the key lies in the
            // policy's folder, there is exactly one file part named "file", and the key maps to a
            // path below objects.
            if (request.Field("OSSAccessKeyId") != kAccessId || request.Field("signature") != SignatureOf(policyText) ||
                dir.empty() || key.rfind(dir, 0) != 0 || request.files.size() != 1 || request.files[0].name != "file" ||
                target.empty()) {
                response.status = 403;
                response.set_content("<Error><Code>AccessDenied</Code></Error>", "application/xml");
                return;
            }
            WriteBytes(target, request.files[0].content);
            response.status = 204;
        },
        open);

    // A file of the service; a reply's picture may also be one an import put into the storage.
    auto download = [this](std::vector<const char*> folders) {
        // Looks for name below each folder in turn, so answer images come from files before
        // objects.
        return [this, folders](const RecordedRequest& request, httplib::Response& response) {
            const std::string name = request.QueryParam("url");
            for (const char* folder : folders) {
                const fs::path file = SafeChild(m_dataFolder / folder, name);
                if (!file.empty() && fs::is_regular_file(file)) {
                    // A found file goes out as a signed storage link when that mode is on, with
                    // the folder as the first key part that the storage route expects.
                    if (m_downloadsThroughStorage) {
                        response.set_redirect(StorageFileUrl(folder + ("/" + name)));
                    } else {
                        response.set_content(ReadText(file), "application/octet-stream");
                    }
                    return;
                }
            }
            // Such a service does not know what its storage holds: the storage answers.
            if (m_downloadsThroughStorage) {
                // The link names the first folder; the storage route then answers 404 NoSuchKey if
                // the file is not there either.
                response.set_redirect(StorageFileUrl(folders.front() + ("/" + name)));
                return;
            }
            response.status = 404;
            response.set_content("<html><body>404 Not Found</body></html>", "text/html");
        };
    };
    server.Route("GET", "/client/answer/image", download({"files", "objects"}));
    server.Route("GET", "/client/cloud", download({"files"}));

    // The storage's signed links to what the service keeps there.
    server.Route(
        "GET", kStorageFilePath,
        [this](const RecordedRequest& request, httplib::Response& response) {
            const std::string key = request.QueryParam("key");
            if (request.QueryParam("OSSAccessKeyId") != kAccessId ||
                request.QueryParam("Signature") != SignatureOf(key + "\n" + request.QueryParam("Expires"))) {
                response.status = 403;
                response.set_content("<Error><Code>AccessDenied</Code></Error>", "application/xml");
                return;
            }
            // The part before the first slash must be "files" or "objects"; a key without a slash,
            // another folder, or a rest that SafeChild rejects all give 404.
            const size_t slash = key.find('/');
            const std::string folder = key.substr(0, slash);
            const fs::path file = slash != std::string::npos && (folder == "files" || folder == "objects")
                                      ? SafeChild(m_dataFolder / folder, key.substr(slash + 1))
                                      : fs::path();
            if (file.empty() || !fs::is_regular_file(file)) {
                response.status = 404;
                response.set_content("<Error><Code>NoSuchKey</Code></Error>", "application/xml");
                return;
            }
            response.set_content(ReadText(file), "application/octet-stream");
        },
        open);

    // Streams the AI answer in chunks of m_streamChunk bytes, with an optional pause before each,
    // and ends early when a cut is set.
    server.Route("POST", "/client/ai/search/stream", [this](const RecordedRequest&, httplib::Response& response) {
        size_t chunk = 0;
        int pauseMs = 0;
        size_t cutAfter = 0;
        // The settings and the encoded text are copied under the lock; the provider runs after
        // this handler returns, outside the lock, and the shared pointer keeps the text alive
        // across its calls.
        std::shared_ptr<const std::string> stream;
        {
            std::lock_guard lock(m_lock);
            chunk = m_streamChunk;
            pauseMs = m_streamPauseMs;
            // Put back to 0, so the cut applies to this stream only.
            cutAfter = std::exchange(m_cutNextStreamAfter, 0);
            stream = std::make_shared<const std::string>(EncodeEventStream(m_aiAnswer));
        }
        response.set_chunked_content_provider(
            "text/event-stream", [this, stream, chunk, pauseMs, cutAfter](size_t offset, httplib::DataSink& sink) {
                // Example: a 100-byte stream with chunks of 30 and a cut at 45 sends 30, then 15,
                // then stops here without the chunked body's end.
                if (cutAfter > 0 && offset >= cutAfter) {
                    return false; // the connection goes without the chunked body's end
                }
                if (offset >= stream->size()) {
                    sink.done();
                    return true;
                }
                // Never past the end of the text, nor past the cut.
                size_t size = std::min(chunk, stream->size() - offset);
                if (cutAfter > 0) {
                    size = std::min(size, cutAfter - offset);
                }
                // A server stop ends the pause early and drops the stream.
                if (pauseMs > 0 && !m_server.Pause(std::chrono::milliseconds(pauseMs))) {
                    return false;
                }
                return sink.write(stream->data() + offset, size);
            });
    });
    // The other route groups, installed after these; a Route for a method and path already taken
    // replaces the handler set here.
    InstallSyncRoutes();
    InstallEditRoutes();
    InstallUploadRoutes();
    InstallBulkRoutes();
    InstallAiRoutes();
    InstallCloudRoutes();
    InstallSignUpRoutes();
    InstallUpgradeRoutes();
    // The admin jump route gets the same token test as the server's token check.
    InstallAdminJumpRoute(server, [this](const std::string& token) {
        std::lock_guard lock(m_lock);
        return FindAccountByToken(token) != nullptr;
    });
    InstallImportSampleSheet(server);
    // Last, once every route exists, since the server gives a contract only to an existing route.
    InstallContracts();
}

} // namespace standin
