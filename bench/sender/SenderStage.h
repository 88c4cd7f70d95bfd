#pragma once

#include "chatapp/FollowManager.h"
#include "chatapp/SupportIM.h"
#include "data/ConfigManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

// Every configured app takes its sends without the pauses its profile asks for: the benchmarks
// time the program, not its waits.
inline void SendWithoutPauses(PauseTable& pauses) {
    pauses.rows = {std::vector<int>(4, 0), std::vector<int>(4, 0), std::vector<int>(4, 0), std::vector<int>(4, 0)};
    for (const auto& profile : ConfigManager::GetInstance().GetProfiles()) {
        profile->pauseTable = &pauses;
    }
}

// The window followed as the app of profile id; null when it is not recognised as that app.
inline FollowEntry* FollowAs(HWND window, std::u16string_view id) {
    std::unique_ptr<FollowEntry> entry = FindSupportIMForWindow(window);
    if (!entry || !entry->app || entry->app->id != id) {
        return nullptr;
    }
    return FollowManager::GetInstance().Insert(std::move(entry));
}

// The main of a benchmark program on a stage set up once for all its benchmarks, which reach it
// through current.
template <class Stage>
int RunOnStage(int argc, char** argv, const char* program, Stage*& current, bool (*setUp)(Stage&),
               void (*tearDown)(Stage&)) {
    benchmark::Initialize(&argc, argv);
    Stage stage;
    current = &stage;
    const bool ready = setUp(stage);
    if (ready) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "%s: the stage did not come up\n", program);
    }
    tearDown(stage);
    current = nullptr;
    benchmark::Shutdown();
    return ready ? 0 : 1;
}

} // namespace bench
