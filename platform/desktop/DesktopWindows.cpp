#include "platform/desktop/DesktopWindows.h"

#include <mutex>

namespace {

class EmptyDesktopWindows : public DesktopWindowsBackend {
public:
    std::u16string ClassName(HWND) override { return {}; }
    std::u16string Title(HWND) override { return {}; }
    uint32_t ProcessId(HWND) override { return 0; }
    std::u16string ProgramPath(HWND) override { return {}; }
};

std::mutex g_lock;
std::shared_ptr<DesktopWindowsBackend> g_backend;

} // namespace

std::shared_ptr<DesktopWindowsBackend> GetDesktopWindows() {
    static const std::shared_ptr<DesktopWindowsBackend> empty = std::make_shared<EmptyDesktopWindows>();
    std::lock_guard lock(g_lock);
    return g_backend ? g_backend : empty;
}

void SetDesktopWindows(std::shared_ptr<DesktopWindowsBackend> backend) {
    std::lock_guard lock(g_lock);
    g_backend = std::move(backend);
}
