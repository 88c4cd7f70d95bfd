/*
 * Keeps one process-wide automation factory behind a lock; creation copies it under the lock, then
 * calls it, answering REGDB_E_CLASSNOTREG when none is installed.
 */
#include "platform/desktop/UiAutomation.h"

#include <mutex>

namespace {

std::mutex g_factoryLock;
UiAutomationFactory g_factory;

} // namespace

HRESULT CreateUiAutomation(std::unique_ptr<IUIAutomation>* automation) {
    if (!automation) {
        return E_POINTER;
    }
    automation->reset();
    // Calling a copy outside the lock lets a factory call SetUiAutomationFactory without
    // deadlocking on the non-recursive mutex.
    UiAutomationFactory factory;
    {
        std::lock_guard guard(g_factoryLock);
        factory = g_factory;
    }
    return factory ? factory(automation) : REGDB_E_CLASSNOTREG;
}

void SetUiAutomationFactory(UiAutomationFactory factory) {
    std::lock_guard guard(g_factoryLock);
    g_factory = std::move(factory);
}
