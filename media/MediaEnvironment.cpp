/*
 * Keeps the media helpers' environment as one shared pointer behind a mutex. SetMediaEnvironment
 * replaces it. GetMediaEnvironment creates the default on first use, or after null was installed.
 * Callers hold the returned pointer, so a replacement does not free an environment still in use.
 */
#include "media/MediaEnvironment.h"

#include "foundation/AppFolders.h"
#include "foundation/Constants.h"
#include "foundation/FileUtils.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<const MediaEnvironment> g_environment;

std::u16string InDataFolder(std::u16string_view folder) {
    return FromFsPath(GetDataFolder()) + u"/" + std::u16string(folder);
}

} // namespace

std::u16string MediaEnvironment::GetTempPath() const {
    return InDataFolder(kTempFolder);
}
std::u16string MediaEnvironment::GetImagesPath() const {
    return InDataFolder(kImagesFolder);
}
std::u16string MediaEnvironment::GetCoversPath() const {
    return InDataFolder(kCoversFolder);
}

void SetMediaEnvironment(std::shared_ptr<const MediaEnvironment> environment) {
    std::lock_guard lock(g_lock);
    g_environment = std::move(environment);
}

std::shared_ptr<const MediaEnvironment> GetMediaEnvironment() {
    std::lock_guard lock(g_lock);
    if (!g_environment) {
        g_environment = std::make_shared<const MediaEnvironment>();
    }
    return g_environment;
}
