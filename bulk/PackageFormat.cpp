#include "bulk/PackageFormat.h"

#include "data/FaqConf.h"
#include "foundation/Ciphers.h"
#include "foundation/Constants.h"
#include "foundation/Csv.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kZipName = u"export.zip";
constexpr std::u16string_view kPackageWorkName = u"export.kalvendo";
constexpr std::u16string_view kImagesEntry = u"images/";

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

std::u16string WithSeparator(std::u16string folder) {
    if (!folder.empty() && !IsSeparator(folder.back())) {
        folder += u'/';
    }
    return folder;
}

void RemoveFile(std::u16string_view path) {
    std::error_code ec;
    fs::remove(ToFsPath(path), ec);
}

void AppendCategoryRows(const KnowledgeNode& category, const std::u16string& categoryName,
                        const std::u16string& subCategoryName, std::vector<PackageRow>& rows) {
    for (const auto& reply : category.Replies) {
        rows.push_back({categoryName, subCategoryName, reply->Question, reply->AnswerOrName, reply->Image,
                        reply->QuestionColor});
    }
}

// The package entries an import takes; the names are already known to stay inside the folder.
bool IsPackageEntry(std::u16string_view name) {
    if (name == kExportCsvName) {
        return true;
    }
    if (name.size() < kImagesEntry.size() || name.substr(0, 6) != u"images" || !IsSeparator(name[6])) {
        return false;
    }
    const std::u16string_view file = name.substr(kImagesEntry.size());
    if (file.empty()) {
        return true; // the folder entry
    }
    return SanitizeFileName(file) == file;
}

std::string Compact(const nlohmann::json& batch) {
    return batch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct ZipCloser {
    void operator()(void* archive) const { zipClose(static_cast<zipFile>(archive), nullptr); }
};

} // namespace

std::vector<PackageRow> CopyPackageRows(const CFaqConf& cache, int32_t scope, int32_t groupId) {
    std::vector<PackageRow> rows;
    const KnowledgeNode* root = cache.RootOf(scope);
    if (!root) {
        return rows;
    }
    for (const auto& category : root->SubCates) {
        if (scope == 3 && category->GroupId != groupId) {
            continue;
        }
        AppendCategoryRows(*category, category->AnswerOrName, {}, rows);
        for (const auto& sub : category->SubCates) {
            AppendCategoryRows(*sub, category->AnswerOrName, sub->AnswerOrName, rows);
        }
    }
    return rows;
}

std::string MakePackageLine(const PackageRow& row) {
    std::string line = CsvQuoteField(row.categoryName);
    line += ',';
    line += CsvQuoteField(row.subCategoryName);
    line += ',';
    line += CsvQuoteField(row.question);
    line += ',';
    line += CsvQuoteField(ConvertToLf(row.answer));
    line += ',';
    line += CsvQuoteField(row.img);
    line += ',';
    line += CsvQuoteField(row.questionColor);
    line += "\r\n";
    return line;
}

PackageFolders PackageFolders::FromSystem() {
    const GlobalData& data = GlobalData::GetInstance();
    PackageFolders folders;
    folders.workFolder = WithSeparator(data.systemConf.GetTempPath());
    folders.imagesFolder = WithSeparator(data.systemConf.GetImagesPath());
    folders.ensureLocalImage = [](std::u16string_view path) {
        return GlobalData::GetInstance().EnsureLocalImage(path);
    };
    return folders;
}

std::u16string PackageFolders::CsvPath() const {
    return workFolder + std::u16string(kExportCsvName);
}

std::u16string PackageFolders::ZipPath() const {
    return workFolder + std::u16string(kZipName);
}

std::u16string PackageFolders::WorkImagesPath() const {
    return workFolder + u"images/";
}

void DeleteExportWorkFiles(const PackageFolders& folders) {
    RemoveFile(folders.CsvPath());
    RemoveFile(folders.ZipPath());
    RemoveFile(folders.workFolder + std::u16string(kPackageWorkName));
}

void CleanImportWorkFiles(const PackageFolders& folders) {
    DeleteExportWorkFiles(folders);
    std::error_code ec;
    fs::remove_all(ToFsPath(folders.WorkImagesPath()), ec);
}

ExportReport WritePackage(const std::vector<PackageRow>& rows, std::u16string_view target,
                          const PackageFolders& folders, const ExportOptions& options) {
    ExportReport report;
    DeleteExportWorkFiles(folders);
    auto stopped = [&] { return options.stop && options.stop->load(); };
    auto finish = [&](ExportOutcome outcome, std::string error) {
        DeleteExportWorkFiles(folders);
        report.outcome = outcome;
        report.error = std::move(error);
        if (!report.error.empty()) {
            Logger::GetInstance().Warn("export package: " + report.error);
        }
        return report;
    };
    if (rows.empty()) {
        return finish(ExportOutcome::NothingToExport, {});
    }
    if (!CreateDirectories(folders.workFolder)) {
        return finish(ExportOutcome::Failed, "cannot make the work folder");
    }

    // The CSV, and the image files in the order the rows meet them, each once.
    std::vector<FaqCsvRow> images;
    std::set<std::u16string> seen;
    {
        std::ofstream csv(ToFsPath(folders.CsvPath()), std::ios::binary | std::ios::trunc);
        if (!csv) {
            return finish(ExportOutcome::Failed, "cannot write export.csv");
        }
        for (const PackageRow& row : rows) {
            if (stopped()) {
                return finish(ExportOutcome::Stopped, {});
            }
            csv << MakePackageLine(row);
            ++report.rows;
            if (row.img.empty()) {
                continue;
            }
            std::vector<std::u16string> refs;
            SplitW(refs, row.img, kImageListSeparator, true, false);
            for (const std::u16string& ref : refs) {
                if (!seen.insert(ref).second) {
                    continue;
                }
                const std::u16string name = MakeCacheFileName(ref);
                const std::u16string cachePath = folders.imagesFolder + name;
                const bool found = folders.ensureLocalImage ? folders.ensureLocalImage(cachePath)
                                                            : FileNotEmpty(cachePath);
                if (found) {
                    images.push_back({name, {}, cachePath, ref});
                }
            }
        }
        csv.close();
        if (!csv) {
            return finish(ExportOutcome::Failed, "cannot write export.csv");
        }
    }
    report.imagesFound = static_cast<int>(images.size());

    const std::u16string zipPath = folders.ZipPath();
    if (!CreateZipFile(zipPath, kExportCsvName, folders.CsvPath())) {
        return finish(ExportOutcome::Failed, "cannot put export.csv into a zip");
    }
    ExportProgress progress{report.rows, 0, 0, report.imagesFound};
    if (options.progress) {
        options.progress(progress);
    }
    if (!images.empty()) {
        std::unique_ptr<void, ZipCloser> zip(zipOpen64(ToFsPath(zipPath).c_str(), APPEND_STATUS_ADDINZIP));
        if (!zip) {
            return finish(ExportOutcome::Failed, "cannot open the zip for the images");
        }
        for (FaqCsvRow& image : images) {
            if (stopped()) {
                zip.reset();
                return finish(ExportOutcome::Stopped, {});
            }
            // A picture that cannot be read is left out; the row keeps its reference.
            if (image.addedRef != image.imageRef &&
                AddFileToZip(static_cast<zipFile>(zip.get()), std::u16string(kImagesEntry) + image.fileName,
                             image.cachePath)) {
                image.addedRef = image.imageRef;
                ++report.imagesAdded;
            }
            ++progress.imagesDone;
            progress.imagesAdded = report.imagesAdded;
            if (options.progress) {
                options.progress(progress);
            }
        }
        // Without its central directory the zip is unreadable.
        if (zipClose(static_cast<zipFile>(zip.release()), nullptr) != ZIP_OK) {
            return finish(ExportOutcome::Failed, "cannot close the zip");
        }
    }
    if (stopped()) {
        return finish(ExportOutcome::Stopped, {});
    }

    // Both write beside the target and rename into place, so a failure keeps an existing file.
    bool written = false;
    if (options.encipher) {
        written = AesEncryptFile(zipPath, target);
    } else {
        std::error_code ec;
        const fs::path finalPath = ToFsPath(target);
        fs::path temp = finalPath;
        temp += ".part";
        written = fs::copy_file(ToFsPath(zipPath), temp, fs::copy_options::overwrite_existing, ec) && !ec;
        if (written) {
            fs::rename(temp, finalPath, ec);
            written = !ec;
        }
        if (!written) {
            fs::remove(temp, ec);
        }
    }
    if (!written) {
        return finish(ExportOutcome::Failed, "cannot write the package " + Utf16ToUtf8(target));
    }
    return finish(ExportOutcome::Done, {});
}

bool IsEncipheredPackagePath(std::u16string_view path) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        return false;
    }
    const std::u16string_view ext = path.substr(dot + 1);
    return ext.find_first_of(u"/\\") == std::u16string_view::npos && ToLowerW(ext) == kPackageExtension;
}

std::u16string UnpackPackage(std::u16string_view path, const PackageFolders& folders,
                             const ZipExtractLimits& limits) {
    CleanImportWorkFiles(folders);
    if (!CreateDirectories(folders.WorkImagesPath())) {
        return std::u16string(kPackageUnpackFailed);
    }
    std::string refusal;
    if (IsEncipheredPackagePath(path)) {
        const std::u16string zipPath = folders.ZipPath();
        // Nothing is written for an empty file, a size that is not whole blocks or a padding that
        // is not ours: a wrong key or a damaged file.
        if (!AesDecryptFile(path, zipPath) || !FileNotEmpty(zipPath)) {
            RemoveFile(zipPath);
            return std::u16string(kPackageDecipherFailed);
        }
        const bool extracted = ExtractZipFile(zipPath, folders.workFolder, limits, &refusal, IsPackageEntry);
        RemoveFile(zipPath);
        if (!extracted) {
            return std::u16string(kPackageUnzipFailed);
        }
        return {};
    }
    // An empty archive is a valid zip, but no package; the parser says so.
    if (!ExtractZipFile(path, folders.workFolder, limits, &refusal, IsPackageEntry)) {
        return std::u16string(kPackageUnzipFailed);
    }
    return {};
}

ParsedPackage ParsePackage(const PackageFolders& folders, size_t batchRows) {
    ParsedPackage parsed;
    const std::u16string csvPath = folders.CsvPath();
    if (!FileNotEmpty(csvPath)) {
        parsed.error = kPackageNotOurFormat;
        return parsed;
    }
    std::ifstream csv(ToFsPath(csvPath), std::ios::binary);
    if (!csv) {
        Logger::GetInstance().Info("fail to load zip faq file " + Utf16ToUtf8(csvPath));
        parsed.error = kPackageReadFailed;
        return parsed;
    }
    Logger::GetInstance().Info("load zip faq file " + Utf16ToUtf8(csvPath));
    CreateDirectories(folders.imagesFolder);

    nlohmann::json batch = nlohmann::json::array();
    bool anyBatch = false;
    std::set<std::u16string> metRefs;
    std::vector<std::string> fields;
    std::vector<std::string> pieces;
    std::string line;
    while (std::getline(csv, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Another program may have saved the CSV in the ANSI code page; judged line by line.
        if (Utf16ToUtf8(Utf8ToUtf16(line)) != line) {
            line = Utf16ToUtf8(AnsiToUtf16(line));
            parsed.ansiLines = true;
        }
        if (CsvSplitLine(fields, line) < 5) {
            continue;
        }
        if (batch.size() >= batchRows) {
            parsed.batches.push_back(Compact(batch));
            batch = nlohmann::json::array();
        }
        anyBatch = true;
        nlohmann::json object = {
            {"categoryName", fields[0]},
            {"subCategoryName", fields[1]},
            {"question", fields[2]},
            {"answer", fields[3]},
            {"img", fields[4]},
            {"questionColor", fields.size() > 5 ? fields[5] : std::string()},
        };
        batch.push_back(std::move(object));
        ++parsed.rows;

        SplitString(fields[4], "|", pieces);
        for (const std::string& piece : pieces) {
            // The writer writes references in UTF-8; the cache name is the digest of their GBK
            // bytes, as every client computes it.
            const std::u16string ref = Utf8ToUtf16(piece);
            if (ref.empty() || metRefs.count(ref)) {
                continue;
            }
            const std::u16string name = MakeCacheFileName(ref);
            const std::u16string extracted = folders.WorkImagesPath() + name;
            if (name.empty() || !FileNotEmpty(extracted)) {
                continue; // the package brought no file for it
            }
            metRefs.insert(ref);
            const std::u16string cachePath = folders.imagesFolder + name;
            parsed.images[ref] = {extracted, {}, cachePath, ref};
            // Same name, same reference: a cached copy with content is the same picture.
            if (!FileNotEmpty(cachePath)) {
                std::error_code ec;
                fs::copy_file(ToFsPath(extracted), ToFsPath(cachePath), fs::copy_options::overwrite_existing, ec);
                if (ec) {
                    Logger::GetInstance().Warn("import: cannot copy " + Utf16ToUtf8(extracted) + ": " + ec.message());
                }
            }
        }
    }
    const bool readFailed = csv.bad();
    csv.close();
    Logger::GetInstance().Info(std::string("load zip faq file ") + (parsed.ansiLines ? "(ansi)" : "(utf-8)") +
                               Utf16ToUtf8(csvPath));
    RemoveFile(csvPath);
    if (readFailed) {
        parsed.batches.clear();
        parsed.error = kPackageReadFailed;
        return parsed;
    }
    parsed.batches.push_back(anyBatch ? Compact(batch) : std::string("null"));
    return parsed;
}

std::u16string JoinImageReferences(const std::map<std::u16string, FaqCsvRow>& images) {
    std::u16string joined;
    for (const auto& [ref, row] : images) {
        if (!joined.empty()) {
            joined += u',';
        }
        joined += ref;
    }
    return joined;
}
