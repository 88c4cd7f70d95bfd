/*
 * Turns the skins folder into one enciphered archive and back. Packing walks the folder, zips it
 * to a temporary file beside the target and enciphers that file. Opening reads the whole
 * enciphered file, deciphers it in memory and hands the zip bytes to the paint manager. Both sides
 * build their key with MakeSkinCipher, so they must run under the same key setting.
 */
#include "foundation/SkinArchive.h"

#include "foundation/Ciphers.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/ZipUtils.h"
#include "platform/dui/PaintManagerUI.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kSkinArchiveRelative = u"skins/default/default.cfg";
constexpr std::string_view kArchiveExtension = ".cfg";

} // namespace

std::u16string GetSkinArchivePath() {
    return GlobalData::GetInstance().systemConf.GetAppPath() + std::u16string(kSkinArchiveRelative);
}

bool OpenSkinArchive(std::u16string_view path) {
    std::ifstream in(ToFsPath(path), std::ios::binary);
    if (!in) {
        Logger::GetInstance().ErrorW(u"skin archive cannot be opened: " + std::u16string(path));
        return false;
    }
    // The whole file is read before the key is built, so an empty key setting is reported only for
    // an archive that could be opened.
    const std::string enciphered((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AES aes;
    if (!MakeSkinCipher(aes)) {
        Logger::GetInstance().Error("skin archive: the skin key setting is empty");
        return false;
    }
    const std::optional<std::string> zip = AesDecryptBytes(aes, enciphered);
    if (!zip || !CPaintManagerUI::SetResourceZip(zip->data(), zip->size())) {
        Logger::GetInstance().ErrorW(u"skin archive cannot be deciphered or unzipped: " + std::u16string(path));
        return false;
    }
    return true;
}

bool PackSkinArchive(std::u16string_view folder, std::u16string_view target) {
    const fs::path root = ToFsPath(folder);
    std::error_code ec;
    std::vector<fs::path> files;
    // The first iteration error ends the walk; the error left in ec then fails the whole pack
    // below.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Files with the archive's own extension are left out, so an earlier default.cfg in the
        // folder is never packed into the new one.
        if (it->is_regular_file(ec) && it->path().extension() != kArchiveExtension) {
            files.push_back(it->path());
        }
    }
    if (ec || files.empty()) {
        return false;
    }
    // Sorting fixes the entry order, so the same folder always gives the same order in the zip.
    std::sort(files.begin(), files.end());
    // The plain zip goes to "<target>.zip.tmp". A leftover from an earlier run is removed first,
    // and the file is removed again after enciphering, whether that succeeded or not.
    const fs::path plain = ToFsPath(target).concat(".zip.tmp");
    fs::remove(plain, ec);
    zipFile archive = zipOpen64(plain.c_str(), APPEND_STATUS_CREATE);
    bool ok = archive != nullptr;
    for (const fs::path& file : files) {
        if (!ok) {
            break;
        }
        const std::u16string entry = FromFsPath(file.lexically_relative(root).generic_string());
        ok = AddFileToZip(archive, entry, FromFsPath(file));
    }
    // The archive is closed even after a failed entry, so the handle is released; a failed close
    // also fails the pack.
    if (archive && zipClose(archive, nullptr) != ZIP_OK) {
        ok = false;
    }
    AES aes;
    ok = ok && MakeSkinCipher(aes) && AesEncryptFile(FromFsPath(plain), target, aes);
    fs::remove(plain, ec);
    return ok;
}
