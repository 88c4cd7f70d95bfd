#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SqliteStatement;

// One document: a cloud document (stored by the service, cached under "faqdata\cloudfile\") or a
// local document (a file on this computer the agent registered). The same record carries a
// reply's attachments while its media list is read.
class DocumentInfo {
public:
    // Server types as stored.
    static constexpr int32_t kCloud = 0;
    static constexpr int32_t kLocal = 1000;

    DocumentInfo() = default;
    // A row with the columns FilePath, FileName, CategoryId, FileType, ServerPath, ServerType,
    // ServerId, ShowOrder and UpdateDate.
    explicit DocumentInfo(const SqliteStatement& row);
    DocumentInfo(const DocumentInfo&) = default;
    DocumentInfo& operator=(const DocumentInfo&) = default;

    // A local document; an empty name takes the file's name without its extension.
    static DocumentInfo FromPath(const std::u16string& path, const std::u16string& name);

    // Sets FileType, Icon, SearchIcon and Extension from the extension of FilePath.
    void DetectFileType();
    // The name with its extension.
    std::u16string GetFileName() const;
    // The relative path of a cloud document's local copy.
    std::u16string GetCloudCachePath() const;

    std::u16string Icon;
    std::u16string SearchIcon;
    std::u16string FilePath;
    std::u16string AbsolutePath;
    int32_t FileType =
        0; // 0 other, 1 image, 2 Word, 3 Excel/CSV, 4 PowerPoint, 5 PDF, 6 text, 7 archive, 8 video/audio
    std::u16string FileName;
    std::u16string FileNameLower;
    std::u16string Extension; // lower case, without the dot
    std::u16string ServerPath;
    std::u16string ServerPathMd5;
    int32_t ServerType = 0;
    int32_t ServerId = 0;
    std::u16string MediaId;
    int32_t ShowOrder = 0;
    std::u16string UpdateDate;
    int32_t CategoryId = 0;
    bool IsCloud = false;
    int32_t CateType = 0;
    std::u16string DisplayName;
};

// One document category; owns its documents and sub-categories.
class DocumentCate {
public:
    DocumentCate() = default;
    // A row with the columns Id, Name, Type, Cloud, ShowOrder, ParentId and UpdateDate.
    explicit DocumentCate(const SqliteStatement& row);
    DocumentCate(const DocumentCate&) = delete;
    DocumentCate& operator=(const DocumentCate&) = delete;

    int32_t Id = 0;
    std::u16string Name;
    int32_t Type = 0; // 1 the cloud root, 2 the local root and every local category
    bool Cloud = false;
    int32_t ShowOrder = 0;
    int32_t ParentId = 0;
    std::u16string UpdateDate;
    std::vector<std::unique_ptr<DocumentInfo>> Documents;
    std::vector<std::unique_ptr<DocumentCate>> SubCates;
};

// The document cache: the cloud root "云文档" and the local root "本地文档", two category levels
// below each, and the documents in them. UI thread only; pointers it returns live until the next
// rebuild.
class DocumentConf {
public:
    DocumentConf() = default;
    DocumentConf(const DocumentConf&) = delete;
    DocumentConf& operator=(const DocumentConf&) = delete;
    virtual ~DocumentConf() = default;

    static void ClearTree(std::vector<std::unique_ptr<DocumentCate>>& categories);

    // Every lookup walks a root, then each category followed by its sub-categories, and gives the
    // first match or null.
    DocumentCate* FindCategory(int32_t id, bool cloud) const;
    DocumentInfo* FindDocumentByPath(std::u16string_view path, bool cloud) const;
    DocumentInfo* FindDocumentByLocalPath(std::u16string_view path) const;
    DocumentInfo* FindCloudDocument(int32_t serverId) const;
    DocumentInfo* FindCloudDocumentInText(std::u16string_view text) const;
    bool IsCloudCategoryNameUsed(std::u16string_view name) const;
    // The names of all documents, those of the cloud marked with "【云】".
    std::vector<std::u16string> GetDocumentNames() const;
    // All documents in that order: each root's, then each category's followed by its children's.
    std::vector<const DocumentInfo*> GetDocumentsInOrder() const;

    std::vector<std::unique_ptr<DocumentCate>> Roots;
};

// Where a cloud document's copy lives on this computer: the data folder joined with its stored
// relative path ("faqdata\cloudfile\...").
std::u16string CloudFileAbsolutePath(std::u16string_view relativePath);

// A reply's media list (a JSON array of {"id","type"}) as document records with MediaId and
// ServerType; an unreadable text is logged and gives what was read before the fault.
std::vector<DocumentInfo> ParseMediaJson(std::string_view json);
