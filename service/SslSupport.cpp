/*
 * Reports libcurl's TLS build and the transport settings to the log: DescribeSslSupport reads the
 * runtime version info, and LogSslSupport logs that line, then one built from two GlobalData
 * flags.
 */
#include "service/SslSupport.h"

#include "foundation/GlobalData.h"
#include "foundation/Logger.h"

#include <curl/curl.h>

std::string DescribeSslSupport() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // A null version record counts as no TLS.
    if (!info || !(info->features & CURL_VERSION_SSL)) {
        return "LibCurl SSL支持未启用";
    }
    return std::string("LibCurl SSL支持已启用，SSL库: ") + (info->ssl_version ? info->ssl_version : "未知");
}

void LogSslSupport() {
    Logger& log = Logger::GetInstance();
    log.Info(DescribeSslSupport());
    const GlobalData& data = GlobalData::GetInstance();
    log.Info(std::string("==========> use https ") + (data.tlsVerifyPeer ? "+ ssl " : "+ no-ssl ") +
             (data.systemNameLookup ? "+ dns " : "+ no-dns ") + "<==========");
}
