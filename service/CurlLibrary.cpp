// libcurl, loaded with the first transfer: the login window needs no network until the agent logs
// in, and libcurl brings some twenty libraries of its own (TLS, Kerberos, LDAP, SSH, IDN...) that
// took a tenth of the start. The program does not link it; these functions stand in its place and
// forward to the library's own once it is loaded. A library that cannot be loaded fails every
// call as libcurl fails one it cannot serve.

#include "foundation/Logger.h"
#include "platform/win/Modules.h"

#include <curl/curl.h>

#include <cstdarg>
#include <string>

#ifndef PARLAVOX_CURL_LIBRARY
#error "PARLAVOX_CURL_LIBRARY names libcurl's shared library (service/CMakeLists.txt)"
#endif

namespace {

// The list of every libcurl entry point the program calls, written once and expanded twice: into
// the pointer fields of CurlFunctions and into the lookups of LoadCurl. A name added here gets a
// pointer and a lookup, but still needs a forwarding definition below. A definition whose name is
// missing here does not compile, because Curl() has no member of that name.
#define PARLAVOX_CURL_FUNCTIONS(X)                                                                                    \
    X(curl_easy_cleanup)                                                                                              \
    X(curl_easy_escape)                                                                                               \
    X(curl_easy_getinfo)                                                                                              \
    X(curl_easy_init)                                                                                                 \
    X(curl_easy_perform)                                                                                              \
    X(curl_easy_setopt)                                                                                               \
    X(curl_free)                                                                                                      \
    X(curl_global_init)                                                                                               \
    X(curl_mime_addpart)                                                                                              \
    X(curl_mime_data)                                                                                                 \
    X(curl_mime_filedata)                                                                                             \
    X(curl_mime_free)                                                                                                 \
    X(curl_mime_init)                                                                                                 \
    X(curl_mime_name)                                                                                                 \
    X(curl_multi_add_handle)                                                                                          \
    X(curl_multi_cleanup)                                                                                             \
    X(curl_multi_info_read)                                                                                           \
    X(curl_multi_init)                                                                                                \
    X(curl_multi_perform)                                                                                             \
    X(curl_multi_poll)                                                                                                \
    X(curl_multi_remove_handle)                                                                                       \
    X(curl_multi_wakeup)                                                                                              \
    X(curl_share_init)                                                                                                \
    X(curl_share_setopt)                                                                                              \
    X(curl_slist_append)                                                                                              \
    X(curl_slist_free_all)                                                                                            \
    X(curl_url)                                                                                                       \
    X(curl_url_cleanup)                                                                                               \
    X(curl_url_get)                                                                                                   \
    X(curl_url_set)                                                                                                   \
    X(curl_version_info)

// One pointer per listed function, typed through decltype of its declaration in curl.h, so each
// forwarder calls the library with exactly the declared signature. A default-built instance holds
// only null pointers, which every forwarder reads as "library not loaded".
struct CurlFunctions {
#define PARLAVOX_CURL_POINTER(name) decltype(&::name) name = nullptr;
    PARLAVOX_CURL_FUNCTIONS(PARLAVOX_CURL_POINTER)
#undef PARLAVOX_CURL_POINTER
};

// Looks up each function by name in PARLAVOX_CURL_LIBRARY, in list order. Every lookup is guarded
// by an empty error, so the first failure skips all the remaining ones.
CurlFunctions LoadCurl() {
    CurlFunctions functions;
    std::string error;
#define PARLAVOX_CURL_LOAD(name)                                                                                      \
    if (error.empty()) {                                                                                              \
        functions.name = reinterpret_cast<decltype(&::name)>(GetLibraryFunction(PARLAVOX_CURL_LIBRARY, #name, &error)); \
    }
    PARLAVOX_CURL_FUNCTIONS(PARLAVOX_CURL_LOAD)
#undef PARLAVOX_CURL_LOAD
    if (!error.empty()) {
        // All or nothing: a library without one of them is not the one we were built against.
        Logger::GetInstance().Error("the network library cannot be loaded: " + error);
        // Returning a fresh instance instead of functions drops the pointers found before the
        // failing lookup, so no forwarder ever calls into a partly resolved library.
        return CurlFunctions{};
    }
    return functions;
}

// The function-local static is initialized the first time any forwarder runs, once and
// thread-safely under the language rules. A failed load is not tried again, so every later call
// sees the same null pointers.
const CurlFunctions& Curl() {
    static const CurlFunctions functions = LoadCurl();
    return functions;
}

} // namespace

extern "C" {

// Without the library there is nothing to release, so the void forwarders do nothing. The others
// answer with a failure value of their own kind: null, CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR,
// CURLUE_OUT_OF_MEMORY or CURLSHE_NOT_BUILT_IN.
void curl_easy_cleanup(CURL* curl) {
    if (Curl().curl_easy_cleanup) {
        Curl().curl_easy_cleanup(curl);
    }
}

// Null without the library, the same answer libcurl gives when it cannot make the escaped copy, so
// callers that already check for null need nothing more.
char* curl_easy_escape(CURL* handle, const char* string, int length) {
    return Curl().curl_easy_escape ? Curl().curl_easy_escape(handle, string, length) : nullptr;
}

// Every piece of information is written through the one pointer that follows.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    // Read as void*, whatever data pointer the caller passed (long*, char**, curl_off_t*...),
    // because this forwarder only hands it on and the library writes through it as the type the
    // CURLINFO number calls for.
    void* target = va_arg(args, void*);
    va_end(args);
    return Curl().curl_easy_getinfo ? Curl().curl_easy_getinfo(curl, info, target) : CURLE_FAILED_INIT;
}

// Without the library callers get a null handle, and every later call they make fails through its
// own forwarder without reaching the library.
CURL* curl_easy_init(void) {
    return Curl().curl_easy_init ? Curl().curl_easy_init() : nullptr;
}

CURLcode curl_easy_perform(CURL* curl) {
    return Curl().curl_easy_perform ? Curl().curl_easy_perform(curl) : CURLE_FAILED_INIT;
}

// The option's number tells the type of its one argument (curl.h: CURLOPTTYPE_*); it is read as
// libcurl reads it and passed on as that type.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    // Fetched once into a local, so the ranges below can pick the argument's type before anything
    // is called.
    const auto setopt = Curl().curl_easy_setopt;
    va_list args;
    va_start(args, option);
    // Stays CURLE_FAILED_INIT only when the library is not loaded; every other branch replaces it
    // with the library's answer.
    CURLcode code = CURLE_FAILED_INIT;
    if (!setopt) {
        // Nothing to set it on.
    } else if (option < CURLOPTTYPE_OBJECTPOINT) {
        // Option numbers below CURLOPTTYPE_OBJECTPOINT (10000) are long options; for example,
        // CURLOPT_TIMEOUT is passed on as long.
        code = setopt(curl, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        // 10000 to 19999 are object and string options; for example, CURLOPT_URL (10002) is read
        // as void* and reaches the library as the char* the caller passed.
        code = setopt(curl, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        // 20000 to 29999 are callbacks, such as CURLOPT_WRITEFUNCTION (20011), read as a generic
        // function pointer because the language does not require function pointers to travel like
        // data pointers.
        code = setopt(curl, option, va_arg(args, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        // 30000 to 39999 are curl_off_t values, read at their full 64 bits; reading them as long
        // would take only 32 of them on Windows, where long is 32 bits wide.
        code = setopt(curl, option, va_arg(args, curl_off_t));
    } else {
        // Everything from CURLOPTTYPE_BLOB (40000) upward is passed as a pointer, which is what a
        // blob option's struct curl_blob* is.
        code = setopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return code;
}

void curl_free(void* p) {
    if (Curl().curl_free) {
        Curl().curl_free(p);
    }
}

// The first global init already reports a missing library, as CURLE_FAILED_INIT.
CURLcode curl_global_init(long flags) {
    return Curl().curl_global_init ? Curl().curl_global_init(flags) : CURLE_FAILED_INIT;
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
    return Curl().curl_mime_addpart ? Curl().curl_mime_addpart(mime) : nullptr;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t datasize) {
    return Curl().curl_mime_data ? Curl().curl_mime_data(part, data, datasize) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart* part, const char* filename) {
    return Curl().curl_mime_filedata ? Curl().curl_mime_filedata(part, filename) : CURLE_FAILED_INIT;
}

void curl_mime_free(curl_mime* mime) {
    if (Curl().curl_mime_free) {
        Curl().curl_mime_free(mime);
    }
}

curl_mime* curl_mime_init(CURL* easy) {
    return Curl().curl_mime_init ? Curl().curl_mime_init(easy) : nullptr;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name) {
    return Curl().curl_mime_name ? Curl().curl_mime_name(part, name) : CURLE_FAILED_INIT;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    return Curl().curl_multi_add_handle ? Curl().curl_multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return Curl().curl_multi_cleanup ? Curl().curl_multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* msgsInQueue) {
    return Curl().curl_multi_info_read ? Curl().curl_multi_info_read(multi, msgsInQueue) : nullptr;
}

CURLM* curl_multi_init(void) {
    return Curl().curl_multi_init ? Curl().curl_multi_init() : nullptr;
}

CURLMcode curl_multi_perform(CURLM* multi, int* runningHandles) {
    return Curl().curl_multi_perform ? Curl().curl_multi_perform(multi, runningHandles) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extraFds[], unsigned int extraCount, int timeoutMs,
                          int* numFds) {
    return Curl().curl_multi_poll ? Curl().curl_multi_poll(multi, extraFds, extraCount, timeoutMs, numFds)
                                  : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    return Curl().curl_multi_remove_handle ? Curl().curl_multi_remove_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return Curl().curl_multi_wakeup ? Curl().curl_multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLSH* curl_share_init(void) {
    return Curl().curl_share_init ? Curl().curl_share_init() : nullptr;
}

// As libcurl reads them: the data to share as an int, the lock callbacks as functions, the user
// data as a pointer.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    const auto setopt = Curl().curl_share_setopt;
    if (!setopt) {
        // Answered for every option when the library is not loaded, before any argument is read.
        return CURLSHE_NOT_BUILT_IN;
    }
    va_list args;
    va_start(args, option);
    // An option outside the five handled below keeps CURLSHE_BAD_OPTION, and its argument is never
    // read because its type is unknown.
    CURLSHcode code = CURLSHE_BAD_OPTION;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        // SHARE and UNSHARE take a curl_lock_data value, an enumeration that reaches the variadic
        // list promoted to int.
        code = setopt(share, option, va_arg(args, int));
        break;
    case CURLSHOPT_LOCKFUNC:
        code = setopt(share, option, va_arg(args, curl_lock_function));
        break;
    case CURLSHOPT_UNLOCKFUNC:
        code = setopt(share, option, va_arg(args, curl_unlock_function));
        break;
    case CURLSHOPT_USERDATA:
        code = setopt(share, option, va_arg(args, void*));
        break;
    default:
        break;
    }
    va_end(args);
    return code;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
    return Curl().curl_slist_append ? Curl().curl_slist_append(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (Curl().curl_slist_free_all) {
        Curl().curl_slist_free_all(list);
    }
}

CURLU* curl_url(void) {
    return Curl().curl_url ? Curl().curl_url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (Curl().curl_url_cleanup) {
        Curl().curl_url_cleanup(handle);
    }
}

// Without the library, part is left untouched, so callers must check the code before they read it.
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return Curl().curl_url_get ? Curl().curl_url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return Curl().curl_url_set ? Curl().curl_url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

// Null without the library, so a caller reading the version must check the pointer first.
curl_version_info_data* curl_version_info(CURLversion version) {
    return Curl().curl_version_info ? Curl().curl_version_info(version) : nullptr;
}

} // extern "C"
