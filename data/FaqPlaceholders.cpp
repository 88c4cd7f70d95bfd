/*
 * Keeps the installed expander in an atomic function pointer, so installing and expanding may
 * happen on different threads.
 */
#include "data/FaqPlaceholders.h"

#include "foundation/Logger.h"

#include <atomic>

namespace {

std::atomic<FaqPlaceholderExpander> g_expander{nullptr};
std::atomic<bool> g_warned{false};

} // namespace

void SetFaqPlaceholderExpander(FaqPlaceholderExpander expander) {
    g_expander.store(expander);
}

std::u16string ExpandFaqPlaceholders(std::u16string_view text) {
    if (const FaqPlaceholderExpander expander = g_expander.load()) {
        return expander(text);
    }
    // The exchange lets only the first uninstalled call log.
    if (!g_warned.exchange(true)) {
        Logger::GetInstance().Warn("reply placeholder expansion not installed");
    }
    return std::u16string(text);
}
