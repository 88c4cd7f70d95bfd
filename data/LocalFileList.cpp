/*
 * Saves and reloads the account's list of local documents. Saving walks the non-cloud roots of the
 * global document cache, appends each document's name and path as two ANSI lines, and writes the
 * whole text in one atomic step. Loading reads the file two lines at a time and converts each pair
 * into a DocumentInfo. It skips incomplete pairs, paths under the cloud folder, and paths the
 * cache already holds. The result therefore depends on what the cache contains at the moment of
 * the call.
 */
#include "data/LocalFileList.h"

#include "data/ConfigManager.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <fstream>

namespace {

// Compared against the raw ANSI bytes before conversion; the match is case-sensitive.
constexpr std::string_view kCloudFolderBytes = "faqdata\\cloudfile\\";

void AppendPairs(std::string& out, const DocumentCate& cate) {
    for (const auto& document : cate.Documents) {
        out += Utf16ToAnsi(document->FileName);
        out += "\r\n";
        out += Utf16ToAnsi(document->FilePath);
        out += "\r\n";
    }
}

bool ReadLine(std::ifstream& in, std::string& line) {
    if (!std::getline(in, line)) {
        return false;
    }
    // Strips the CR of a CR LF line end, so files with LF endings read the same.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

} // namespace

bool SaveLocalFileList() {
    std::string text;
    for (const auto& root : GlobalData::GetInstance().documentConf.Roots) {
        if (root->Cloud) {
            continue;
        }
        AppendPairs(text, *root);
        // Only two levels below a root are visited.
        for (const auto& cate : root->SubCates) {
            AppendPairs(text, *cate);
            for (const auto& sub : cate->SubCates) {
                AppendPairs(text, *sub);
            }
        }
    }
    // Written beside and renamed into place, so a failed write keeps the previous list.
    AtomicFileWriter writer(ToFsPath(ConfigManager::GetInstance().GetUserLocalFilePath()));
    // Commit runs only after Open and Write succeed.
    return writer.Open() && writer.Write(text.data(), text.size()) && writer.Commit();
}

std::vector<DocumentInfo> LoadLocalFileList(const std::u16string& path) {
    std::vector<DocumentInfo> documents;
    if (!FileExists(path)) {
        return documents;
    }
    std::ifstream in(ToFsPath(path), std::ios::binary);
    Logger& log = Logger::GetInstance();
    if (!in) {
        log.Warn("fail to load local file " + Utf16ToUtf8(path));
        return documents;
    }
    log.Info("load local file " + Utf16ToUtf8(path));
    const DocumentConf& cache = GlobalData::GetInstance().documentConf;
    std::string name;
    std::string filePath;
    while (ReadLine(in, name)) {
        // A name on the last line, with no path after it, gets an empty path and is skipped below.
        if (!ReadLine(in, filePath)) {
            filePath.clear();
        }
        if (name.empty() || filePath.empty() || filePath.starts_with(kCloudFolderBytes)) {
            continue;
        }
        const std::u16string widePath = AnsiToUtf16(filePath);
        if (cache.FindDocumentByLocalPath(widePath)) {
            continue;
        }
        documents.push_back(DocumentInfo::FromPath(widePath, AnsiToUtf16(name)));
    }
    return documents;
}
