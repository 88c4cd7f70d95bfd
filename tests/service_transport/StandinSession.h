#pragma once

#include "foundation/GlobalData.h"
#include "tools/standin/StandinService.h"

#include <map>
#include <string>

// The request parameters the program holds: those of its start, and those the login of the
// stand-in's sample account adds. The stand-in refuses a session whose headers do not belong
// together, so tests that act as the logged-in agent take all of them.
namespace standintest {

inline std::map<std::string, std::string> StartParameters() {
    return {{"version", "9.9.9.9"}, {"os", "Debian GNU/Linux 12"}, {"diskid", "001122334455"}};
}

inline std::map<std::string, std::string> SampleSession() {
    std::map<std::string, std::string> params = StartParameters();
    params.insert({{"token", standin::kSampleToken}, {"userId", "1001"}, {"companyId", "88"}});
    return params;
}

inline void StartSampleSession() {
    for (const auto& [key, value] : SampleSession()) {
        GlobalData::GetInstance().loginUser.ReplaceRequestParam(key, value);
    }
}

inline void EndSampleSession() {
    for (const char* key : {"token", "userId", "companyId"}) {
        GlobalData::GetInstance().loginUser.ReplaceRequestParam(key, "");
    }
}

} // namespace standintest
