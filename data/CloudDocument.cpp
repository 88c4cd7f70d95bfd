/*
 * Turns one cloud file row into a DocumentInfo: text fields are converted to UTF-16, and the local
 * name and paths are derived from the title, the object name and the category id.
 */
#include "data/CloudDocument.h"

#include "foundation/Constants.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"

DocumentInfo MakeCloudDocumentInfo(const FileRow& row) {
    DocumentInfo info;
    info.ServerType = DocumentInfo::kCloud;
    info.ServerPath = Utf8ToUtf16(row.objectName);
    info.ServerPathMd5 = Md5Name(info.ServerPath);
    info.ServerId = row.mediaId;
    info.FileType = row.mediaType;
    info.FileName = Utf8ToUtf16(row.title);
    info.CategoryId = row.categoryId;
    info.UpdateDate = Utf8ToUtf16(row.updateDate);
    info.IsCloud = true;

    // Fallback chain for the name: the sanitised title, else the sanitised base name of the
    // object, else the media id, so a row with id 42 and neither of the others gives "42".
    std::u16string name = SanitizeFileName(info.FileName);
    if (name.empty()) {
        // A document without a usable title is named after its object, else its id.
        name = SanitizeFileName(GetFileBaseName(GetFileName(info.ServerPath)));
        if (name.empty()) {
            name = AsciiToUtf16(std::to_string(row.mediaId));
        }
    }
    const std::u16string objectExt = GetFileExt(GetFileName(info.ServerPath));
    // Here the name is never empty, so back() is valid. Title "report" with object "x/abc.pdf"
    // becomes "report.pdf", and a name already ending in "." gets no second dot.
    if (!objectExt.empty() && objectExt != GetFileExt(name)) {
        if (name.back() != u'.') {
            name += u'.';
        }
        name += objectExt;
        // The extension comes from outside too.
        name = SanitizeFileName(name);
    }
    std::u16string relative(kCloudFileFolder);
    if (row.categoryId > 0) {
        relative += Md5Name(AsciiToUtf16(std::to_string(row.categoryId))) + u"\\";
    }
    info.FilePath = relative + name;
    info.AbsolutePath = CloudFileAbsolutePath(info.FilePath);
    info.Extension = ToLowerW(GetFileExt(name));
    info.FileNameLower = ToLowerW(info.FileName);
    info.DisplayName = name;
    return info;
}
