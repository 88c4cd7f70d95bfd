#pragma once

#include <string>
#include <string_view>

// Values that an installation may change without a rebuild: the service origins and the
// built-in secrets that file formats and the service depend on. Each is declared once here with
// its key, default and meaning; everything else reads it through AppSettings.
//
// Lookup order: a value set by the program (or a test) with AppSettings::Set, then the
// environment variable PARLAVOX_<KEY in upper case>, then the default.
struct SettingDecl {
    std::string_view key;
    std::string_view defaultValue;
    std::string_view meaning;
    bool secret = false; // never logged or shown
};

namespace settings {

inline constexpr SettingDecl kServiceBase{"service_base", "https://api.verbika.com",
                                          "HTTPS origin of the service: client interface, downloads, admin pages"};
inline constexpr SettingDecl kWebSiteBase{"web_site_base", "https://www.verbika.com",
                                          "HTTPS origin of the public web site"};
inline constexpr SettingDecl kHelpSite{"help_site", "https://help.verbika.com/", "help pages, opened unchanged"};
// Certificates are always verified; this only chooses whom to trust.
inline constexpr SettingDecl kCaBundle{"ca_bundle", "",
                                       "PEM file of the CAs the service transport trusts; empty: the system store"};
// Used only after the system's name lookup failed once: comma-separated "host:port:address" lines,
// or "host:port" to resolve the host once when the list is first needed. Empty: no fallback.
inline constexpr SettingDecl kResolvePins{"resolve_pins", "", "fixed host addresses of the name-lookup fallback"};

// The demo's record of what the program showed; nothing is saved when it is empty.
inline constexpr SettingDecl kWindowShots{"window_shots", "",
                                          "folder where a picture of every window the program shows is saved"};

inline constexpr SettingDecl kDatabaseKey{"db_key", "Jc*VKJhkcZe9~PLRQ6Hc_D1OH*mY3PIXKq~156u",
                                          "passphrase of every account database", true};
// The 32 and 16 characters themselves are the key and IV bytes (not decoded from hex). Packages
// written by other installations and the service's enciphered app table use these values.
inline constexpr SettingDecl kAesKey{"aes_key", "3c1f08ab7e94d2560fa9b3e7c4d81a62",
                                     "AES key of the enciphered app table and of export packages", true};
inline constexpr SettingDecl kAesIv{"aes_iv", "a5e02b9f7c3d6148", "AES initialisation vector paired with aes_key",
                                    true};
// 128-bit IDEA key as 32 hex digits; a remembered password enciphered under one key cannot be
// read under another.
inline constexpr SettingDecl kPasswordKey{"password_key", "7d3a91c4e05b2f68a1c94e7320d5b86f",
                                          "IDEA key of the remembered password in users/conf.dat", true};
inline constexpr SettingDecl kAppToken{"app_token", "AL6KnI8iJshXWoXL3zY69e9T",
                                       "shared secret mixed into the token of signed requests", true};
inline constexpr SettingDecl kSkinPassword{"skin_password", "UzVSwKOuyD!Zw4AiG8-_+z2+C*eIttY6vaURIFFqP",
                                           "key of the skin archive default.cfg", true};

} // namespace settings

class AppSettings {
public:
    static std::string Get(const SettingDecl& decl);
    static void Set(const SettingDecl& decl, std::string value);
    // Back to the environment or the default.
    static void Reset(const SettingDecl& decl);
    // The environment variable that overrides a setting.
    static std::string EnvironmentName(const SettingDecl& decl);
};
