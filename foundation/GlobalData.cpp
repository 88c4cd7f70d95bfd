/*
 * Implements the process-wide application data object: start-up configuration, DPI scaling, sync
 * watermarks, account splitting, cache lookups, local image recovery and rights checks. One
 * function-local static instance is built on first use; its constructor seeds the category colours
 * and their defaults in the settings record, and its destructor frees the search history. InitConf
 * and LogMonitorDpi run at start-up, the second setting the dpiScale that ScaleToDpi and
 * ScaleFromDpi use afterwards. UpdateSyncTime reads the stamps that InitSyncTime clears, falling
 * back to database maxima through the maxUpdateDate callback. Rights checks read atomic flags
 * filled at login and the group permission lists of the logged-in user.
 */
#include "foundation/GlobalData.h"

#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/Constants.h"
#include "foundation/DateTime.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

// Function-local static: built on the first call, with thread-safe initialisation under C++11
// rules, and destroyed at program exit.
GlobalData& GlobalData::GetInstance() {
    static GlobalData data;
    return data;
}

GlobalData::GlobalData() {
    InitDefaultColors();
}

GlobalData::~GlobalData() {
    FreeSearchHistory();
}

namespace {

// value * numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
    // A zero denominator gives -1 instead of a division.
    if (denominator == 0) {
        return -1;
    }
    // Computed in double, so value * numerator cannot overflow int; lround rounds halves away from
    // zero, e.g. MulDiv(25, 150, 100) = 37.5, which becomes 38.
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

} // namespace

bool GlobalData::InitConf() {
    // The previous run's log waits as log.dat for its upload; an older one still waiting is not
    // replaced.
    const std::filesystem::path logs = ToFsPath(systemConf.GetLogsPath());
    ::renameat2(AT_FDCWD, (logs / "log.log").c_str(), AT_FDCWD, (logs / "log.dat").c_str(), RENAME_NOREPLACE);
    // With RENAME_NOREPLACE the rename fails when log.dat already exists, so log.log stays where
    // it is; an upload is due when either log.dat or the archive log.zip exists.
    logUploadDue = FileExists(systemConf.GetLogDatPath()) || FileExists(systemConf.GetLogZipPath());
    Logger::GetInstance().Info("init conf");

    // SetRequestParam uses map emplace, so a key already present keeps its earlier value.
    version = AsciiToUtf16(PARLAVOX_VERSION);
    const std::u16string os = GetOsVersionText();
    const std::u16string machineId = GetMacAddress();
    loginUser.SetRequestParam("version", Utf16ToUtf8(version));
    loginUser.SetRequestParam("os", Utf16ToUtf8(os));
    loginUser.SetRequestParam("diskid", Utf16ToUtf8(machineId));
    // agentId is sent only when set; an empty one adds no key at all.
    if (!agentId.empty()) {
        loginUser.SetRequestParam("agentId", Utf16ToUtf8(agentId));
    }
    ConfigManager::GetInstance().LoadLastLoginConfig();
    // The HTTP thread starts only after the last login configuration is loaded; if the service
    // layer never installed the callback, no thread starts here.
    if (startHttpThread) {
        startHttpThread();
    }
    return true;
}

bool GlobalData::LogMonitorDpi() {
    monitorDpi = GetPrimaryScreenDpi();
    // dpiScale is a percentage of 96 DPI: 144 DPI gives MulDiv(144, 100, 96) = 150, and 120 DPI
    // gives 125.
    dpiScale = MulDiv(monitorDpi, 100, 96);
    Logger::GetInstance().Info("main monitor dpi " + std::to_string(monitorDpi) + ", scale factor " +
                               std::to_string(dpiScale) + ", screen size " +
                               std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " * " +
                               std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    // These sizes are scaled only after dpiScale is set; with adaptDpi on at 150, the 360 dock
    // becomes 540 and the 25 item height becomes 38 (37.5 rounded).
    dockWidth = ScaleToDpi(360);
    dockHeight = ScaleToDpi(360);
    itemHeight = ScaleToDpi(25);
    dpiMeasured = true;
    return true;
}

int GlobalData::PostToFaqSortWnd(UINT message, WPARAM wParam) {
    // The handle is loaded once into a local, so the check and the post use the same value;
    // PostMessage queues the message and does not wait for it to be handled.
    if (const HWND window = faqSortWindow.load()) {
        PostMessage(window, message, wParam, 0);
    }
    return 1;
}

int GlobalData::ScaleToDpi(int value) const {
    // With adaptDpi off, both directions return the value unchanged; at dpiScale 125,
    // ScaleToDpi(100) = 125.
    return adaptDpi ? MulDiv(value, dpiScale, 100) : value;
}

int GlobalData::ScaleFromDpi(int value) const {
    // This is the inverse of ScaleToDpi, but rounding makes round trips inexact: at 150,
    // ScaleToDpi(25) = 38, and ScaleFromDpi(38) = 25 because 25.33 rounds down.
    return adaptDpi ? MulDiv(value, 100, dpiScale) : value;
}

void GlobalData::InitSyncTime() {
    Logger::GetInstance().Info("init sync time");
    // Empties the per-scope knowledge sync dates and both stamps, so the next UpdateSyncTime
    // without new stamps falls back to the database maxima.
    for (auto& date : faqSyncDates) {
        date.clear();
    }
    syncStartTime.clear();
    emoticonSyncStartTime.clear();
    syncHasNewData = false;
}

std::u16string GlobalData::LaterDate(const std::u16string& first, const std::u16string& second) {
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    // Equal dates give a difference of 0, so second is returned.
    return DiffSeconds(ParseDateTimeW(second), ParseDateTimeW(first)) > 0 ? first : second;
}

void GlobalData::UpdateSyncTime() {
    Logger::GetInstance().Info(
        "update sync time " + Utf16ToUtf8(syncStartTime) +
        (emoticonSyncStartTime.empty() ? "" : ", emoticon " + Utf16ToUtf8(emoticonSyncStartTime)));
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // A stamp may only stand for rows read after the service gave it out: a later one would skip
    // what changed in between.
    auto watermark = [&](const std::u16string& stamp, const char* cateTable, const char* itemTable, int scope) {
        // A stamp from the service wins over the database; with no stamp and no maxUpdateDate
        // installed, the setting becomes empty.
        if (!stamp.empty()) {
            return stamp;
        }
        if (!maxUpdateDate) {
            return std::u16string();
        }
        // The later of the category table's and the item table's newest date for that scope, so a
        // newer item date wins over an older category date.
        return LaterDate(maxUpdateDate(cateTable, scope), maxUpdateDate(itemTable, scope));
    };
    // The emoticon dates fall back to the general stamp when the emoticon check gave none.
    const std::u16string& emoticonStamp = emoticonSyncStartTime.empty() ? syncStartTime : emoticonSyncStartTime;
    // Scopes 1, 2 and 3 feed the public, private and group settings, the same numbering that
    // LacksEditRight switches on.
    setting.publicupdatedate = watermark(syncStartTime, "T_Cate_Info", "T_Faq_Info", 1);
    setting.privateupdatedate = watermark(syncStartTime, "T_Cate_Info", "T_Faq_Info", 2);
    setting.groupupdatedate = watermark(syncStartTime, "T_Cate_Info", "T_Faq_Info", 3);
    // The cloud date moves only for accounts with the cloud flag, and it takes the raw stamp even
    // when that stamp is empty.
    if (loginUser.loginInfo.cloudFlag) {
        setting.cloudupdatedate = syncStartTime;
    }
    setting.emoticonpublicupdatedate = watermark(emoticonStamp, "T_Emoticon_Group", "T_Emoticon_Info", 1);
    setting.emoticonprivateupdatedate = watermark(emoticonStamp, "T_Emoticon_Group", "T_Emoticon_Info", 2);
    setting.emoticongroupupdatedate = watermark(emoticonStamp, "T_Emoticon_Group", "T_Emoticon_Info", 3);
}

std::u16string GlobalData::GetAccountUser() const {
    // Both account parts read as empty while logged out, whatever SplitAccount or ApplyLogin
    // stored.
    return loggedIn ? accountUser : std::u16string();
}

std::u16string GlobalData::GetAccountCompany() const {
    return loggedIn ? accountCompany : std::u16string();
}

void GlobalData::SplitAccount() {
    // An empty account leaves the previous user and company parts untouched.
    if (account.empty()) {
        return;
    }
    // Without "@", find returns npos: substr(0, npos) keeps the whole account and the company is
    // empty; "user@corp" gives "user" and "corp".
    const size_t at = account.find(u'@');
    accountUser = account.substr(0, at);
    accountCompany = at == std::u16string::npos ? std::u16string() : account.substr(at + 1);
}

const Emoji* GlobalData::FindEmoji(int id) const {
    // Linear scan; the returned pointer points into emojis and becomes invalid when that vector is
    // refilled. FindCategoryColor does the same over colors.
    for (const Emoji& emoji : emojis) {
        if (emoji.id == id) {
            return &emoji;
        }
    }
    return nullptr;
}

const Color* GlobalData::FindCategoryColor(int id) const {
    for (const Color& color : colors) {
        if (color.id == id) {
            return &color;
        }
    }
    return nullptr;
}

std::u16string GlobalData::GetUserGroupName(int groupId) const {
    // Searches groupList, which BuildGroupList fills, so admins also find company groups they are
    // not members of; an unknown id gives empty text.
    for (const UserGroup& group : loginUser.groupList) {
        if (group.id == groupId) {
            return Utf8ToUtf16(group.name);
        }
    }
    return {};
}

bool GlobalData::EnsureLocalImage(std::u16string_view path) const {
    if (FileNotEmpty(path)) {
        return true;
    }
    // The spare copy is looked up in the account folder's images/ directory under the same file
    // name.
    const std::u16string spare = ConfigManager::GetInstance().GetUserPath() + u"images/" + GetFileName(path);
    if (!FileNotEmpty(spare)) {
        return false;
    }
    // The copy error is ignored; the result comes from re-checking the target, so a failed copy
    // returns false.
    std::error_code ec;
    std::filesystem::copy_file(ToFsPath(spare), ToFsPath(path), std::filesystem::copy_options::overwrite_existing, ec);
    return FileNotEmpty(path);
}

std::u16string GlobalData::JoinLocalImagePaths(std::u16string_view imageList) const {
    if (imageList.empty()) {
        return {};
    }
    std::vector<std::u16string> names;
    SplitW(names, imageList, kImageListSeparator, true, false);
    std::u16string joined;
    for (const std::u16string& name : names) {
        // The thumbnail is preferred and the full image comes second; a name with neither is
        // dropped, not left as an empty entry.
        std::u16string path = GetLocalThumbnailPath(name);
        if (!EnsureLocalImage(path)) {
            path = GetLocalImagePath(name);
            if (!EnsureLocalImage(path)) {
                continue;
            }
        }
        // Commas go only between kept paths: for "a,b" with b missing, the result is a's path
        // alone.
        if (!joined.empty()) {
            joined += u",";
        }
        joined += path;
    }
    return joined;
}

void GlobalData::ReloadDocumentCache() {
    // The old roots are freed first, so the tree holds only what LoadDocumentTree reads from the
    // database.
    DocumentConf::ClearTree(documentConf.Roots);
    DatabaseManager::GetInstance().LoadDocumentTree(documentConf);
}

void GlobalData::InitDefaultColors() {
    static const struct {
        int id;
        const char16_t* name;
        const char16_t* value;
    } kColors[] = {
        {1, u"公共分类默认颜色", u"#ff104d20"},
        {2, u"个人分类默认颜色", u"#ff003063"},
        {3, u"部门分类默认颜色", u"#ff7F56D9"},
        {4, u"薄暮", u"#fff5222d"},
        {5, u"火山", u"#fffa541c"},
        {6, u"日暮", u"#fffa8c16"},
        {7, u"金盏花", u"#fffaad14"},
        {8, u"日出", u"#ffd4b106"},
        {9, u"青柠", u"#ffa0d911"},
        {10, u"极光绿", u"#ff52c41a"},
        {11, u"明青", u"#ff13c2c2"},
        {12, u"拂晓蓝", u"#ff1677ff"},
        {13, u"极客蓝", u"#ff2f54eb"},
        {14, u"酱紫", u"#ff722ed1"},
        {15, u"法式洋红", u"#ffeb2f96"},
    };
    // Ids 1 to 3 are the default colours for public, personal and department categories; ids 4 to
    // 15 are named palette choices.
    for (const auto& color : kColors) {
        colors.emplace_back(color.id, color.value, color.name);
    }
    // The first three entries become the default category colours in the settings, which sets ids
    // 1, 2 and 3; this runs inside the constructor.
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    setting.cateColorPub = colors[0].id;
    setting.cateColorPri = colors[1].id;
    setting.cateColorGrp = colors[2].id;
}

bool GlobalData::LacksEditRight(int scope, int groupId) const {
    // A logged-out session is refused everything; a creator is allowed everything regardless of
    // scope.
    if (!loggedIn) {
        return true;
    }
    if (loginUser.loginInfo.user.creator) {
        return false;
    }
    switch (scope) {
    case 1:
        return !canEditPublic;
    case 2:
        return !canEditPrivate;
    case 3:
        // In group scope, a negative id checks the overall group-edit flag, while a real id checks
        // that group's permission lists through LacksPermission.
        return groupId < 0 ? !canEditGroup : LacksPermission(groupId, kPermEditGroup);
    // Unknown scopes are refused.
    default:
        return true;
    }
}

bool GlobalData::LacksPermission(int groupId, std::string_view permission) const {
    const LoginUser& user = loginUser.loginInfo.user;
    if (user.creator) {
        return false;
    }
    for (const UserGroup& group : user.groups) {
        // A group counts when it is the asked group, when any group is asked (-1), or when its
        // dataLevel is 1, which makes it count for every id.
        const bool applies = group.id == groupId || groupId == -1 || group.dataLevel == 1;
        if (applies &&
            std::find(group.permissions.begin(), group.permissions.end(), permission) != group.permissions.end()) {
            return false;
        }
    }
    // No groups, or none that carries the permission, means refused.
    return true;
}

bool GlobalData::CanAddCloudDocument() const {
    // Both the cloud-manage right and the account's cloud flag are required.
    return canManageCloud && loginUser.loginInfo.cloudFlag;
}

bool GlobalData::DocumentCateHasChildren(int32_t id) const {
    // A missing category counts as having no children.
    const DocumentCate* category = documentConf.FindCategory(id, false);
    return category && !category->SubCates.empty();
}

LoginUser GlobalData::GetLoginUser() const {
    // Returned by value, so callers keep their copy after the login record changes.
    return loginUser.loginInfo.user;
}
