/*
 * Makes unique work-file names and puts finished files in place whole. CopyIntoPlace copies into a
 * part file beside the destination, then renames it over the destination. Readers therefore see
 * either the old file or the complete new one. MoveIntoPlace renames directly and falls back to
 * CopyIntoPlace when the rename crosses file systems.
 */
#include "media/WorkFiles.h"

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

std::u16string UniqueWorkToken() {
    // Tokens are the process id plus an atomic counter starting at 1, e.g. "4711-1" then "4711-2",
    // so no two threads draw the same number.
    static std::atomic<uint64_t> counter{0};
    return AsciiToUtf16(std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1) + 1));
}

void RemoveFileQuietly(const std::u16string& path) {
    std::error_code ec;
    fs::remove(ToFsPath(path), ec);
}

bool CopyIntoPlace(const std::u16string& source, const std::u16string& destination) {
    const fs::path target = ToFsPath(destination);
    // The part file is named after the destination, so it lies on the same file system and the
    // final rename replaces the destination in one step.
    fs::path work = target;
    work += ".part-" + Utf16ToUtf8(UniqueWorkToken());
    std::error_code ec;
    if (!fs::copy_file(ToFsPath(source), work, fs::copy_options::overwrite_existing, ec) || ec) {
        Logger::GetInstance().Warn("copy file failed, " + Utf16ToUtf8(destination) + " : " + ec.message());
        fs::remove(work, ec);
        return false;
    }
    fs::rename(work, target, ec);
    if (ec) {
        Logger::GetInstance().Warn("move file failed, " + Utf16ToUtf8(destination) + " : " + ec.message());
        fs::remove(work, ec);
        return false;
    }
    return true;
}

bool MoveIntoPlace(const std::u16string& work, const std::u16string& destination) {
    std::error_code ec;
    fs::rename(ToFsPath(work), ToFsPath(destination), ec);
    if (!ec) {
        return true;
    }
    // The work folder may lie on another file system than the destination.
    const bool ok = ec == std::errc::cross_device_link && CopyIntoPlace(work, destination);
    // CopyIntoPlace logs its own failures, so only errors other than cross-device ones are logged
    // here.
    if (!ok && ec != std::errc::cross_device_link) {
        Logger::GetInstance().Warn("move file failed, " + Utf16ToUtf8(destination) + " : " + ec.message());
    }
    // Reached after a copy too, whether it succeeded or failed, so the work file never remains.
    RemoveFileQuietly(work);
    return ok;
}
