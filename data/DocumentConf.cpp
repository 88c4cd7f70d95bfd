/*
 * Builds document records from database rows, local paths and reply media JSON, and searches the
 * category tree held in DocumentConf::Roots. Each record's type, icon and extension come from the
 * extension table, and its display name and cache path are derived from its name and extension.
 * Every lookup goes through WalkCategories, which visits a root, its categories and their
 * sub-categories and stops at the first visitor that returns true. FindDocument adds a root filter
 * and a per-document match on top of it. Returned pointers point into the tree, which owns every
 * node through unique_ptr.
 */
#include "data/DocumentConf.h"

#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/sqlite/Sqlite.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>

namespace {

struct FileTypeRow {
    int32_t type;
    std::u16string_view icon;
    std::u16string_view extensions; // blank-separated
};

// First matching row wins.
constexpr std::array<FileTypeRow, 9> kFileTypes = {{
    {2, kIconFileWord, u"doc docx"},
    {3, kIconFileExcel, u"xls xlsx csv"},
    {4, kIconFilePpt, u"ppt pptx"},
    {5, kIconFilePdf, u"pdf"},
    {6, kIconFileTxt, u"txt"},
    {1, kIconFileImage, u"jpg jpeg jfif png bmp gif tif pcx tga exif fpx svg psd cdr pcd dxf ufo eps ai raw wmf webp"},
    {8, kIconFileVideo, u"mp4 3gp wmv avi rm rmvb flv mpg mov mkv m4v mpeg webm swf vob asf asx"},
    {8, kIconFileAudio, u"mp3 wav ogg amr aac flac wma mda cda ac3 aif aiff ape mid midi"},
    {7, kIconFileZip,
     u"zip rar 7z gz gzip xz z z01 001 zipx tar taz tgz tpz txz ar arj bz2 bzip2 cab cpio cramfs deb dmg ext2 esd "
     u"ext3 ext ext4 gpt a appx hfs hfsx hxi hxq hxr hxs hxw ipa ihex jar lha lib lit lzh lzma lzma86 pkg pmd qcow2 "
     u"ppkg qcow2c qcow r00 apm rpm scap squashfs swm tbz tbz2 te vmdk uefif wim vdi xar xip xpi"},
}};

// Splits the list at single spaces and compares each piece exactly, so the word must already be
// lower case. Example: "doc docx" with "docx" gives "doc" (0..3), then start 4 with no further
// blank, so the piece is "docx" and it matches. The <= lets the last piece be checked; after it
// start is size+1 and the loop ends.
bool InList(std::u16string_view list, std::u16string_view word) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(u' ', start);
        if (end == std::u16string_view::npos) {
            end = list.size();
        }
        if (list.substr(start, end - start) == word) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Passes the icon path to ReplaceAllW so the search-list icon is the file icon with
// "image/search_" in place of "image/file_".
std::u16string SearchIconOf(std::u16string icon) {
    ReplaceAllW(icon, u"image/file_", u"image/search_");
    return icon;
}

// Visits a root, then each category followed by its sub-categories, until the visitor says stop.
bool WalkCategories(DocumentCate& root, const std::function<bool(DocumentCate&)>& visit) {
    // A true result for the root stops before its children are visited. Only two levels below the
    // root are visited; deeper sub-categories are never reached.
    if (visit(root)) {
        return true;
    }
    for (const auto& cate : root.SubCates) {
        if (visit(*cate)) {
            return true;
        }
        for (const auto& sub : cate->SubCates) {
            if (visit(*sub)) {
                return true;
            }
        }
    }
    return false;
}

// Roots the filter rejects are skipped. Otherwise the result is the first document in walk order
// whose match is true. found is set just before the visitor returns true, so a stop always carries
// a non-null result.
DocumentInfo* FindDocument(const std::vector<std::unique_ptr<DocumentCate>>& roots,
                           const std::function<bool(const DocumentCate& root)>& rootFilter,
                           const std::function<bool(const DocumentInfo&)>& match) {
    DocumentInfo* found = nullptr;
    for (const auto& root : roots) {
        if (!rootFilter(*root)) {
            continue;
        }
        const bool stop = WalkCategories(*root, [&](DocumentCate& cate) {
            for (const auto& document : cate.Documents) {
                if (match(*document)) {
                    found = document.get();
                    return true;
                }
            }
            return false;
        });
        if (stop) {
            return found;
        }
    }
    return nullptr;
}

// Must run after FileName, AbsolutePath and Extension are set, because GetFileName reads all
// three.
void FinishRecord(DocumentInfo& info) {
    info.FileNameLower = ToLowerW(info.FileName);
    info.DisplayName = info.GetFileName();
}

} // namespace

// The data path is used as given, with no separator added. Each backslash in the relative path
// becomes a slash, so "faqdata\cloudfile\a.pdf" becomes the data path followed by
// "faqdata/cloudfile/a.pdf".
std::u16string CloudFileAbsolutePath(std::u16string_view relativePath) {
    // Cloud copies live in the data folder on this build; the relative form still travels.
    std::u16string path = GlobalData::GetInstance().systemConf.GetDataPath();
    for (const char16_t c : relativePath) {
        path += c == u'\\' ? u'/' : c;
    }
    return path;
}

DocumentInfo::DocumentInfo(const SqliteStatement& row) {
    FilePath = Utf8ToUtf16(row.GetTextView("FilePath"));
    FileName = Utf8ToUtf16(row.GetTextView("FileName"));
    CategoryId = row.GetInt("CategoryId");
    FileType = row.GetInt("FileType");
    ServerPath = Utf8ToUtf16(row.GetTextView("ServerPath"));
    ServerType = row.GetInt("ServerType");
    ServerId = row.GetInt("ServerId");
    ShowOrder = row.GetInt("ShowOrder");
    UpdateDate = Utf8ToUtf16(row.GetTextView("UpdateDate"));
    IsCloud = IsCloudFilePath(FilePath);
    AbsolutePath = IsCloud ? CloudFileAbsolutePath(FilePath) : FilePath;
    ServerPathMd5 = Md5Name(ServerPath);
    // This replaces the FileType read from the row with the type derived from the extension.
    DetectFileType();
    CateType = IsCloud ? 0 : 2;
    FinishRecord(*this);
}

// IsCloud stays false and ServerId stays 0, so FindCloudDocument never returns this record.
DocumentInfo DocumentInfo::FromPath(const std::u16string& path, const std::u16string& name) {
    DocumentInfo info;
    info.FilePath = path;
    info.AbsolutePath = path;
    info.FileName = name.empty() ? GetFileBaseName(path) : name;
    info.ServerType = kLocal;
    info.CateType = 2;
    info.DetectFileType();
    FinishRecord(info);
    return info;
}

// Resets to "other" first, so a path with no extension, or one ending in a dot, keeps type 0 and
// the default icon. The last dot anywhere in FilePath is used: "Report.DOCX" gives "docx" and type
// 2, while "C:/a.b/readme" gives "b/readme", which matches no row.
void DocumentInfo::DetectFileType() {
    FileType = 0;
    Extension.clear();
    Icon = std::u16string(kIconFileOther);
    SearchIcon = SearchIconOf(Icon);
    const size_t dot = FilePath.rfind(u'.');
    if (dot == std::u16string::npos) {
        return;
    }
    Extension = ToLowerW(std::u16string_view(FilePath).substr(dot + 1));
    if (Extension.empty()) {
        return;
    }
    for (const FileTypeRow& row : kFileTypes) {
        if (InList(row.extensions, Extension)) {
            FileType = row.type;
            Icon = std::u16string(row.icon);
            // Stops at the first matching row. Audio and video both map to 8, and their rows
            // differ only in the icon.
            break;
        }
    }
    SearchIcon = SearchIconOf(Icon);
}

// Example: FileName "report" with Extension "pdf" gives "report.pdf", while "report.pdf" is
// returned unchanged. ::GetFileName is the free helper and is applied to AbsolutePath when no name
// is stored.
std::u16string DocumentInfo::GetFileName() const {
    if (FileName.empty()) {
        return ::GetFileName(AbsolutePath);
    }
    if (GetFileExt(FileName) == Extension) {
        return FileName;
    }
    return FileName + u"." + Extension;
}

// If CategoryId is zero or below, the file sits directly under kCloudFileFolder. Otherwise it goes
// in a sub-folder named by Md5Name of the id's decimal text, for example Md5Name(u"12") + "\" +
// "a.pdf".
std::u16string DocumentInfo::GetCloudCachePath() const {
    std::u16string name = GetFileName();
    if (CategoryId > 0) {
        name = Md5Name(AsciiToUtf16(std::to_string(CategoryId))) + u"\\" + name;
    }
    return std::u16string(kCloudFileFolder) + name;
}

DocumentCate::DocumentCate(const SqliteStatement& row) {
    Id = row.GetInt("Id");
    Name = Utf8ToUtf16(row.GetTextView("Name"));
    Type = row.GetInt("Type");
    // Only the stored value 1 marks a cloud category.
    Cloud = row.GetInt("Cloud") == 1;
    ShowOrder = row.GetInt("ShowOrder");
    ParentId = row.GetInt("ParentId");
    UpdateDate = Utf8ToUtf16(row.GetTextView("UpdateDate"));
}

// Destroying a category also destroys its documents and sub-categories, so every pointer returned
// by a lookup is invalid afterwards.
void DocumentConf::ClearTree(std::vector<std::unique_ptr<DocumentCate>>& categories) {
    for (auto& category : categories) {
        category.reset();
    }
    categories.clear();
}

// Only roots whose Cloud flag equals cloud are searched, and the root itself can match by id.
DocumentCate* DocumentConf::FindCategory(int32_t id, bool cloud) const {
    DocumentCate* found = nullptr;
    for (const auto& root : Roots) {
        if (root->Cloud != cloud) {
            continue;
        }
        const bool stop = WalkCategories(*root, [&](DocumentCate& cate) {
            if (cate.Id == id) {
                found = &cate;
                return true;
            }
            return false;
        });
        if (stop) {
            return found;
        }
    }
    return nullptr;
}

// Compares the stored FilePath, which for cloud documents is the relative form, not AbsolutePath.
DocumentInfo* DocumentConf::FindDocumentByPath(std::u16string_view path, bool cloud) const {
    return FindDocument(
        Roots, [cloud](const DocumentCate& root) { return root.Cloud == cloud; },
        [path](const DocumentInfo& document) { return document.FilePath == path; });
}

DocumentInfo* DocumentConf::FindDocumentByLocalPath(std::u16string_view path) const {
    // An empty path returns null at once rather than matching a record whose AbsolutePath is
    // empty.
    if (path.empty()) {
        return nullptr;
    }
    return FindDocument(
        Roots, [](const DocumentCate&) { return true; },
        [path](const DocumentInfo& document) { return document.AbsolutePath == path; });
}

DocumentInfo* DocumentConf::FindCloudDocument(int32_t serverId) const {
    // Records default to ServerId 0, so ids of zero or below give null rather than matching an
    // unsynced record.
    if (serverId <= 0) {
        return nullptr;
    }
    return FindDocument(
        Roots, [](const DocumentCate& root) { return root.Cloud; },
        [serverId](const DocumentInfo& document) { return document.ServerId == serverId; });
}

// Looks for any cloud document whose ServerPathMd5 occurs as a substring of the text and returns
// the first such document in walk order.
DocumentInfo* DocumentConf::FindCloudDocumentInText(std::u16string_view text) const {
    if (text.empty()) {
        return nullptr;
    }
    // A document without a server path has an empty digest, which every text would contain.
    return FindDocument(
        Roots, [](const DocumentCate& root) { return root.Cloud; },
        [text](const DocumentInfo& document) {
            return !document.ServerPathMd5.empty() && text.find(document.ServerPathMd5) != std::u16string_view::npos;
        });
}

bool DocumentConf::IsCloudCategoryNameUsed(std::u16string_view name) const {
    // The three reserved names always count as used. Otherwise only the first level under the
    // cloud roots is checked, with exact, case-sensitive comparison.
    if (name == kDocAll || name == kDocCloud || name == kDocLocal) {
        return true;
    }
    for (const auto& root : Roots) {
        if (!root->Cloud) {
            continue;
        }
        for (const auto& cate : root->SubCates) {
            if (cate->Name == name) {
                return true;
            }
        }
    }
    return false;
}

// Names follow walk order, and duplicates are kept.
std::vector<std::u16string> DocumentConf::GetDocumentNames() const {
    std::vector<std::u16string> names;
    for (const auto& root : Roots) {
        const bool cloud = root->Cloud;
        WalkCategories(*root, [&](DocumentCate& cate) {
            for (const auto& document : cate.Documents) {
                names.push_back(cloud ? std::u16string(kCloudNamePrefix) + document->FileName : document->FileName);
            }
            return false;
        });
    }
    return names;
}

// Uses the same walk order as the lookups, so the first match a lookup finds comes first here as
// well.
std::vector<const DocumentInfo*> DocumentConf::GetDocumentsInOrder() const {
    std::vector<const DocumentInfo*> documents;
    for (const auto& root : Roots) {
        WalkCategories(*root, [&](DocumentCate& cate) {
            for (const auto& document : cate.Documents) {
                documents.push_back(document.get());
            }
            return false;
        });
    }
    return documents;
}

// The parser is called with exceptions on and comments off, so malformed text throws and is logged
// here. A parse failure yields an empty list, as do empty text and a top level that is not an
// array.
std::vector<DocumentInfo> ParseMediaJson(std::string_view json) {
    std::vector<DocumentInfo> records;
    if (json.empty()) {
        return records;
    }
    try {
        const nlohmann::json value = nlohmann::json::parse(json, nullptr, true, false);
        if (!value.is_array()) {
            return records;
        }
        for (const nlohmann::json& element : value) {
            if (!element.is_object()) {
                // Stops at the first non-object element but keeps the records before it. Example:
                // [{"id":"m1","type":1000},5,{"id":"m2"}] gives one record with MediaId "m1" and
                // ServerType 1000. Missing or wrongly typed fields stay at their defaults, which
                // are an empty MediaId and ServerType 0 (kCloud).
                break;
            }
            DocumentInfo record;
            if (const auto type = element.find("type"); type != element.end() && type->is_number_integer()) {
                record.ServerType = type->get<int32_t>();
            }
            if (const auto id = element.find("id"); id != element.end() && id->is_string()) {
                record.MediaId = Utf8ToUtf16(id->get<std::string>());
            }
            records.push_back(std::move(record));
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().Warn(std::string("fail to parse media json, error message=") + e.what());
    }
    return records;
}
