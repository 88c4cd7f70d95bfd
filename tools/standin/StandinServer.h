#pragma once

#include "tools/standin/StandinContract.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace standin {

// One request as the stand-in received it. Header names keep their letter case; the list is in the
// parser's order (by name), so tests that need the wire order read the client's own record.
struct RecordedRequest {
    struct FilePart {
        std::string name;
        std::string fileName;
        std::string content;
    };

    std::string method;
    std::string path;
    std::string query; // raw, without "?"
    std::string body;  // raw; empty for multipart posts
    std::vector<std::pair<std::string, std::string>> headers;
    // Form fields in body order (decoded), multipart text parts, or the members of a JSON object
    // (strings as they are, other values as compact JSON).
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<FilePart> files;

    bool HasHeader(const std::string& name) const;
    std::string Header(const std::string& name) const;
    bool HasField(const std::string& name) const;
    std::string Field(const std::string& name) const;
    // A decoded query parameter.
    std::string QueryParam(const std::string& name) const;
    // Every query parameter, decoded, in query order.
    std::vector<std::pair<std::string, std::string>> QueryPairs() const;
    std::vector<std::string> FieldNames() const;
};

// What a path answers instead of (or on top of) its normal reply.
struct Fault {
    int status = 0;             // answer this HTTP status without running the route
    int delayMs = 0;            // wait this long first
    bool malformedBody = false; // answer 200 with a body that is not JSON
    bool cutBody = false;       // announce the full length, send half, close
    std::string redirectTo;     // answer a redirect to this address
    int redirectStatus = 302;   // with this status
    // The body of a status or redirect answer instead of its own (a status's JSON, a redirect's
    // none), with its content type.
    std::optional<std::string> body;
    std::string contentType;
    int times = -1; // how many requests it applies to; -1: every one

    static Fault Status(int status);
    static Fault Delay(int milliseconds);
    static Fault Malformed();
    static Fault CutBody();
    static Fault Redirect(std::string address, int status = 302);
    // Only for the next count requests.
    Fault Times(int count) const;
    Fault WithBody(std::string text, std::string type) const;
};

using RouteHandler = std::function<void(const RecordedRequest& request, httplib::Response& response)>;

// Runs before the faults and the route of every request; answering true means it has answered the
// request itself (tests fail one page of many, or hold a request while they look around).
using RequestInterceptor = std::function<bool(const RecordedRequest& request, httplib::Response& response)>;

struct RouteOptions {
    bool needsToken = true; // the "token" header must name a session of the stand-in
    // What the route accepts; every route of the service has one. Routes that tests add for
    // themselves may go without.
    std::optional<Contract> contract;

    // A route that needs no session.
    static RouteOptions Open() {
        RouteOptions options;
        options.needsToken = false;
        return options;
    }
};

// A request the service refused because it broke the interface.
struct Breach {
    std::string method;
    std::string path;
    std::string reason;
};

// Answers whether the session headers belong together: "" or what is wrong.
using SessionCheck = std::function<std::string(const RecordedRequest& request)>;

// Percent-decoding of query and form values ("+" is a blank).
std::string DecodeFormValue(const std::string& text);

// An HTTPS server on loopback for tests and the demo: every request is recorded, then faults set
// for its path apply, then the route of the path answers. Routes live in a table that the service
// model (and later tests) extend.
class StandinServer {
public:
    struct Options {
        std::filesystem::path certFile;
        std::filesystem::path keyFile;
        std::string host = "127.0.0.1";
        int port = 0; // 0: any free port
    };

    explicit StandinServer(Options options);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    bool Start();
    void Stop();
    int Port() const { return m_port; }
    // "https://127.0.0.1:<port>"
    std::string BaseUrl() const;

    // method "GET" or "POST"; a later route for the same method and path replaces the earlier, and
    // keeps the earlier's contract when it brings none (a test's own answer stays checked).
    void Route(const std::string& method, const std::string& path, RouteHandler handler, RouteOptions options = {});
    // Gives a route its contract; false when there is no such route.
    bool SetContract(const std::string& method, const std::string& path, Contract contract);
    void SetTokenCheck(std::function<bool(const std::string& token)> check);
    // Runs on requests with a known token: a userId or companyId of another account is a breach.
    void SetSessionCheck(SessionCheck check);
    // This server is a host of its own beside the service (the model endpoint, the web site): no
    // session header may reach it.
    void ForbidSessionHeaders();

    // A breach is answered 400 with its reason, kept, and told to the observer (tests fail on it).
    void SetBreachObserver(std::function<void(const Breach&)> observer);
    std::vector<Breach> Breaches() const;
    std::vector<Breach> TakeBreaches();
    // The routes and their contracts, for tests that go over all of them.
    struct RouteInfo {
        std::string method;
        std::string path;
        RouteOptions options;
    };
    std::vector<RouteInfo> Routes() const;
    // Null removes it.
    void SetInterceptor(RequestInterceptor interceptor);

    void SetFault(const std::string& path, Fault fault);
    void ClearFault(const std::string& path);
    void ClearFaults();

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> Requests(const std::string& path) const;
    size_t CountRequests(const std::string& path) const;
    void ClearRequests();

    // Waits, but returns early (false) when the server stops; handlers use it for slow answers.
    bool Pause(std::chrono::milliseconds length);

private:
    struct RouteEntry {
        RouteHandler handler;
        RouteOptions options;
    };

    void Dispatch(const httplib::Request& request, httplib::Response& response);
    RecordedRequest Record(const httplib::Request& request);
    bool TakeFault(const std::string& path, Fault& fault);
    // "" when the request keeps to the interface.
    std::string Check(const RecordedRequest& record, bool routed, const RouteEntry& route);
    void RecordBreach(const RecordedRequest& record, const std::string& reason, httplib::Response& response);

    Options m_options;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::jthread m_thread;
    int m_port = 0;

    mutable std::mutex m_lock;
    std::map<std::pair<std::string, std::string>, RouteEntry> m_routes;
    std::map<std::string, Fault> m_faults;
    std::vector<RecordedRequest> m_requests;
    std::function<bool(const std::string&)> m_tokenCheck;
    RequestInterceptor m_interceptor;
    SessionCheck m_sessionCheck;
    bool m_foreignHost = false;
    std::vector<Breach> m_breaches;
    std::function<void(const Breach&)> m_breachObserver;

    std::mutex m_pauseLock;
    std::condition_variable m_pauseWake;
    bool m_stopping = false;
};

} // namespace standin
