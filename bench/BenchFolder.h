#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

// A new temporary folder named after the benchmark; none, and the benchmark skipped, when the
// system gives none. The caller removes it.
inline std::optional<std::filesystem::path> MakeBenchFolder(benchmark::State& state, std::string_view name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("parlavox-bench-" + std::string(name) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

} // namespace bench
