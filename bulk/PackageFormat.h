#pragma once

#include "foundation/ZipUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFaqConf;

// The system's own package of one knowledge-base scope: a zip of "export.csv" (one CSV line per
// reply) and "images/<cache file name>" per reply picture, enciphered as a whole with the
// configuration AES layer (".kalvendo") or left plain (".zip"). Every installation reads what
// every other writes, so the line codec, the entry names and the cache file names are fixed.

inline constexpr std::u16string_view kPackageExtension = u"kalvendo";
inline constexpr size_t kPackageBatchRows = 500;
// The longest CSV line an import reads (a reply of the service is far shorter); a longer one is
// skipped and counted as failed.
inline constexpr size_t kPackageLineBytes = size_t{1} << 20;
// A batch is sent once its JSON text reaches this size, even below kPackageBatchRows rows, so that
// rows near the line bound cannot make a batch of hundreds of megabytes.
inline constexpr size_t kPackageBatchBytes = size_t{8} << 20;

// The texts that end an import; the import window shows them as they are.
inline constexpr std::u16string_view kPackageDecipherFailed = u"解密失败";
inline constexpr std::u16string_view kPackageUnzipFailed = u"解压缩失败";
inline constexpr std::u16string_view kPackageUnpackFailed = u"文件解析失败";
inline constexpr std::u16string_view kPackageNotOurFormat = u"请使用专用格式文件";
inline constexpr std::u16string_view kPackageReadFailed = u"文件读取失败";

// One reply as the package carries it. The export copies these out of the knowledge cache on the
// UI thread, since syncs and edits rebuild the cache in place while the writer runs.
struct PackageRow {
    std::u16string categoryName;
    std::u16string subCategoryName; // empty for a reply directly under a first-level category
    std::u16string question;
    std::u16string answer;          // line ends as stored; the line codec makes them LF
    std::u16string img;             // image references joined by "|||"
    std::u16string questionColor;
};

// The rows of one scope (1 public, 2 private, 3 group) in cache order: each first-level category's
// own replies, then its sub-categories' replies. For the group scope only the categories of
// groupId.
std::vector<PackageRow> CopyPackageRows(const CFaqConf& cache, int32_t scope, int32_t groupId);

// The six encoded fields of the row, separated by ",", ending in CR LF.
std::string MakePackageLine(const PackageRow& row);

// One image file moving between the local image cache and a package.
struct FaqCsvRow {
    std::u16string fileName;  // export: the cache file name; import: the extracted file
    std::u16string addedRef;  // export: the reference once the file is in the zip
    std::u16string cachePath; // the local image cache's file
    std::u16string imageRef;
};

// Where a run keeps its work files and finds the local image cache.
struct PackageFolders {
    std::u16string workFolder;   // "faqdata/temp/", ending in a separator
    std::u16string imagesFolder; // the local image cache, ending in a separator
    // Whether a cache file is there with content, possibly after fetching it; FileNotEmpty when
    // not set.
    std::function<bool(std::u16string_view path)> ensureLocalImage;

    // The folders of the running program (SystemConf) with GlobalData::EnsureLocalImage.
    static PackageFolders FromSystem();

    std::u16string CsvPath() const;
    std::u16string ZipPath() const;
    std::u16string WorkImagesPath() const;
};

void DeleteExportWorkFiles(const PackageFolders& folders);
// DeleteExportWorkFiles and the work folder's "images/" with its content.
void CleanImportWorkFiles(const PackageFolders& folders);

enum class ExportOutcome { Done, NothingToExport, Failed, Stopped };

struct ExportReport {
    ExportOutcome outcome = ExportOutcome::Failed;
    int rows = 0;
    int imagesFound = 0;
    int imagesAdded = 0;
    std::string error; // for the log
};

// How far a package export is: reported once the zip holds export.csv (imagesDone 0), then after
// each image record, added or not.
struct ExportProgress {
    int rows = 0;
    int imagesDone = 0;
    int imagesAdded = 0;
    int imagesFound = 0;
};

struct ExportOptions {
    // Called on the writer's thread.
    std::function<void(const ExportProgress&)> progress;
    const std::atomic<bool>* stop = nullptr;
};

// Writes the package of rows to target: the plain zip when target's extension is "zip" (in any
// case), as the import reads such a file, else enciphered. The file is made beside target and
// renamed into place only when whole, so a failed or stopped run leaves an existing target as it
// was. The work files are gone when it returns.
ExportReport WritePackage(const std::vector<PackageRow>& rows, std::u16string_view target,
                          const PackageFolders& folders, const ExportOptions& options = {});

// Whether the import deciphers the file: its extension is "kalvendo" in any case.
bool IsEncipheredPackagePath(std::u16string_view path);
// Whether the export writes the plain zip: the extension is "zip" in any case.
bool IsPlainPackagePath(std::u16string_view path);

// Cleans the work files and unpacks the package into the work folder: "export.csv", "images/" and
// "images/<file name>" are taken, other entries inside the folder are skipped, an entry that would
// leave it fails the unpacking, sizes stay within limits. Empty on success, else the text that
// ends the import. For the unpacking worker.
std::u16string UnpackPackage(std::u16string_view path, const PackageFolders& folders,
                             const ZipExtractLimits& limits = {});

// Reads the unpacked "export.csv" in two passes, so that an import holds one batch whatever the
// package holds: Open reads it for the images the rows refer to, NextBatch then makes the JSON
// batches one at a time, as they are sent. Lines longer than lineBytes are skipped.
class PackageReader {
public:
    explicit PackageReader(PackageFolders folders, size_t batchRows = kPackageBatchRows,
                           size_t lineBytes = kPackageLineBytes, size_t batchBytes = kPackageBatchBytes);
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // The first pass: notes the images the package brought for its rows and copies them into the
    // local image cache (a cached file with content is kept: the name is the reference's digest).
    // Empty on success, else the text that ends the import.
    std::u16string Open();
    // The next compact JSON array of at most batchRows rows (and about batchBytes); a package
    // without usable lines gives the single batch "null". False when every batch was given (the
    // CSV is then deleted) or the reading failed (Error()).
    bool NextBatch(std::string& batch);

    // By image reference, the files the package brought (after Open).
    std::map<std::u16string, FaqCsvRow>& Images() { return m_images; }
    int Rows() const { return m_rows; }            // usable lines
    int LongLines() const { return m_longLines; }  // lines beyond the bound, skipped
    bool AnsiLines() const { return m_ansiLines; } // some line was not UTF-8 and was read as GBK
    const std::u16string& Error() const { return m_error; }

private:
    class Lines;

    PackageFolders m_folders;
    size_t m_batchRows;
    size_t m_lineBytes;
    size_t m_batchBytes;
    std::unique_ptr<Lines> m_lines; // the second pass
    std::map<std::u16string, FaqCsvRow> m_images;
    int m_rows = 0;
    int m_longLines = 0;
    int m_batchesGiven = 0;
    bool m_ansiLines = false;
    bool m_done = false;
    std::u16string m_error;
};

struct ParsedPackage {
    std::u16string error;                      // empty when parsed
    std::vector<std::string> batches;          // compact JSON arrays of at most batchRows rows
    std::map<std::u16string, FaqCsvRow> images; // by image reference, the files the package brought
    int rows = 0;
    int longLines = 0;      // lines beyond the bound, skipped
    bool ansiLines = false; // some line was not UTF-8 and was read as GBK
};

// PackageReader's batches all at once, and the CSV deleted (tests and small packages).
ParsedPackage ParsePackage(const PackageFolders& folders, size_t batchRows = kPackageBatchRows);

// The references of the image table joined with ",", for the service's image check.
std::u16string JoinImageReferences(const std::map<std::u16string, FaqCsvRow>& images);
