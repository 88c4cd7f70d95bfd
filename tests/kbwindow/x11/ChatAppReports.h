#pragma once

// What the fake chat app of tests/e2e reports, read the same way by the window tests under X.

#include "foundation/Digest.h"

#include <nlohmann/json.hpp>

#include <string>

namespace x11test {

// The plain text of a paste report, "" when none.
inline std::string PastedText(const nlohmann::json& report) {
    if (!report.is_object()) {
        return {};
    }
    for (const auto& target : report["targets"]) {
        if (target["name"] == "text/plain") {
            return Base64Decode(target["base64"].get<std::string>());
        }
    }
    return {};
}

// A report of the Return key reaching the app.
inline bool IsReturn(const nlohmann::json& report) {
    return report.is_object() && report.value("event", "") == "key" && report.value("key", 0) == 0x01000004;
}

} // namespace x11test
