#pragma once

#include "tools/standin/StandinServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

// Helpers the route files of the stand-in share.
namespace standin::detail {

std::string ReadText(const std::filesystem::path& path);
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes);
int IntField(const RecordedRequest& request, const std::string& name, int fallback = 0);
// The service's envelope {"code", "message", "items"} as the body.
void Reply(httplib::Response& response, int code, const std::string& message, nlohmann::json items = nullptr);
// A name from a request as a path below the folder; empty when it would leave the folder.
std::filesystem::path SafeChild(const std::filesystem::path& folder, const std::string& name);

} // namespace standin::detail
