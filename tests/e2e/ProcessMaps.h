#pragma once

#include <sys/types.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace e2e {

// The shared libraries a running process has mapped, by path.
inline std::set<std::string> MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            files.insert(line.substr(slash));
        }
    }
    return files;
}

// Libraries of the embedded browser (Qt WebEngine with Quick and Qml, and the OpenGL driver its
// share context loads) and of the video decoder (FFmpeg): the login window needs none of them.
inline bool IsBrowserLibrary(std::string_view path) {
    for (const char* name : {"libQt6WebEngine", "libQt6Quick", "libQt6Qml", "libLLVM", "_dri.so", "libparlavox_web"}) {
        if (path.find(name) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

inline bool IsVideoLibrary(std::string_view path) {
    for (const char* name : {"libavcodec", "libavformat", "libswscale", "libparlavox_video"}) {
        if (path.find(name) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace e2e
