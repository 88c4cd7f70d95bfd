#pragma once

#include "tools/standin/StandinCertificates.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/StandinService.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace bench {

// The stand-in service on loopback, its certificate authority in root/certs and its data in
// root/standin (what the caller put there, or the stand-in's own).
struct LocalStandin {
    standin::CertificateFiles certificates;
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<standin::StandinService> service;
};

// Not started, so that the caller can edit its data and watch its requests first; empty when no
// certificates could be made.
inline std::unique_ptr<LocalStandin> MakeLocalStandin(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "certs");
    std::filesystem::create_directories(root / "standin");
    auto local = std::make_unique<LocalStandin>();
    if (!standin::MakeCertificateAuthority(root / "certs", local->certificates)) {
        return nullptr;
    }
    local->server = std::make_unique<standin::StandinServer>(
        standin::StandinServer::Options{local->certificates.serverCert, local->certificates.serverKey});
    local->service = std::make_unique<standin::StandinService>(*local->server, root / "standin");
    return local;
}

// count public replies of the same texts in two categories, numbered from 1 in their questions;
// with pictures, every fifth names one.
inline nlohmann::json SameReplies(int count, bool pictures) {
    nlohmann::json answers = nlohmann::json::array();
    for (int id = 1; id <= count; ++id) {
        answers.push_back(
            {{"id", id},
             {"type", 1},
             {"categoryId", 1 + id % 2},
             {"question", "商品什么时候发货 " + std::to_string(id)},
             {"answer", "亲，您好！我们会在付款后四十八小时内为您安排发货，#分段#请耐心等待。"},
             {"questionColor", ""},
             {"images", pictures && id % 5 == 0 ? nlohmann::json::array({"img/" + std::to_string(id) + ".png"})
                                                : nlohmann::json::array()},
             {"medias", nlohmann::json::array()},
             {"showOrder", id},
             {"delFlag", 0},
             {"userId", ""},
             {"groupId", 0},
             {"updateDate", "2024-05-01 08:30:00"}});
    }
    return answers;
}

} // namespace bench
