/*
 * Runs an HTTPS test server that records every request, checks it against per-route contracts, and
 * answers either with a registered handler or with an injected fault. Start builds the SSL server,
 * sends every GET and POST into Dispatch, binds a port and runs the listen loop on a jthread.
 * Dispatch copies the shared state it needs (route, checks, interceptor) under m_lock, then runs
 * handlers outside it. Faults are keyed by path and consumed through TakeFault. Tests read back
 * Requests and Breaches through the same mutex, and Stop wakes any paused request before joining
 * the thread.
 */
#include "tools/standin/StandinServer.h"

#include "foundation/TextUtils.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace standin {

namespace {

// Splits on '&' and then at the first '=', decoding each side after splitting, so an encoded "%26"
// stays inside its value. Empty pieces are skipped and a piece with no '=' gets an empty value:
// "a=1&&b" gives {("a","1"),("b","")}.
std::vector<std::pair<std::string, std::string>> ParsePairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string pair = text.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (!pair.empty()) {
            if (equals == std::string::npos) {
                pairs.emplace_back(DecodeFormValue(pair), std::string());
            } else {
                pairs.emplace_back(DecodeFormValue(pair.substr(0, equals)), DecodeFormValue(pair.substr(equals + 1)));
            }
        }
        // When no '&' remains, end is text.size(), so start passes the end and the loop stops; a
        // trailing '&' ends the loop the same way.
        start = end + 1;
    }
    return pairs;
}

// httplib's ci is a case-insensitive less-than, so two names are equal when neither sorts before
// the other: "Token" matches "token".
bool SameHeaderName(const std::string& a, const std::string& b) {
    const httplib::detail::ci less;
    return !less(a, b) && !less(b, a);
}

// These four names are connection endpoints, not headers the client sent, so Record drops them.
bool IsInternalHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Returns the first exact, case-sensitive match, or an empty string; an absent name and an empty
// value look the same, which is why HasField exists.
template <class List> std::string FindValue(const List& list, const std::string& name) {
    for (const auto& [key, value] : list) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

} // namespace

// '+' becomes a space and '%' followed by two hex digits becomes that byte; anything else,
// including a '%' without two hex digits after it, is copied as is. "a%41+b" gives "aA b" and "%4"
// stays "%4".
std::string DecodeFormValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Fault Fault::Status(int status) {
    Fault fault;
    fault.status = status;
    return fault;
}

Fault Fault::Delay(int milliseconds) {
    Fault fault;
    fault.delayMs = milliseconds;
    return fault;
}

Fault Fault::Malformed() {
    Fault fault;
    fault.malformedBody = true;
    return fault;
}

Fault Fault::CutBody() {
    Fault fault;
    fault.cutBody = true;
    return fault;
}

Fault Fault::Redirect(std::string address, int status) {
    Fault fault;
    fault.redirectTo = std::move(address);
    fault.redirectStatus = status;
    return fault;
}

// Copies the fault so the factories chain, as in Status(500).Times(2). TakeFault only counts down
// a value above zero, so a count of 0 or less never runs out.
Fault Fault::Times(int count) const {
    Fault fault = *this;
    fault.times = count;
    return fault;
}

// The body replaces the default JSON of a status fault and is attached to a redirect.
Fault Fault::WithBody(std::string text, std::string type) const {
    Fault fault = *this;
    fault.body = std::move(text);
    fault.contentType = std::move(type);
    return fault;
}

// Header lookups ignore case, unlike the field lookups below.
bool RecordedRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return SameHeaderName(entry.first, name); });
}

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (SameHeaderName(key, name)) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::HasField(const std::string& name) const {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& entry) { return entry.first == name; });
}

std::string RecordedRequest::Field(const std::string& name) const {
    return FindValue(fields, name);
}

// Reparses the query on every call and returns the first occurrence; QueryPairs keeps duplicates
// in their order.
std::string RecordedRequest::QueryParam(const std::string& name) const {
    return FindValue(ParsePairs(query), name);
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::QueryPairs() const {
    return ParsePairs(query);
}

std::vector<std::string> RecordedRequest::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fields) {
        names.push_back(entry.first);
    }
    return names;
}

StandinServer::StandinServer(Options options) : m_options(std::move(options)) {}

// Stops first so the listen thread, whose handlers capture this, never outlives the object.
StandinServer::~StandinServer() {
    Stop();
}

bool StandinServer::Start() {
    // A certificate or key that cannot be loaded leaves the server invalid; Start then returns
    // false with no server kept.
    m_server = std::make_unique<httplib::SSLServer>(m_options.certFile.c_str(), m_options.keyFile.c_str());
    if (!m_server->is_valid()) {
        m_server.reset();
        return false;
    }
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    // Both patterns match every path, so routing happens in Dispatch and not in httplib.
    m_server->Get(".*", dispatch);
    m_server->Post(".*", dispatch);
    // Debian's cpp-httplib is a compiled library: its limit of 8192 bytes on a urlencoded body
    // (answered 413) sits in the library and no macro of ours reaches it. A handler with a content
    // reader gets the body before that check, so every POST with a body is read here.
    m_server->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) {
        // The reader fills a copy, since the request handed in is const.
        httplib::Request whole = request;
        bool read = false;
        if (request.is_multipart_form_data()) {
            httplib::MultipartFormData* current = nullptr;
            read = reader(
                [&](const httplib::MultipartFormData& part) {
                    // Each part header adds an entry keyed by the part name, and later chunks are
                    // appended to that entry; data that arrives before any part header has nowhere
                    // to go and is dropped.
                    current = &whole.files.emplace(part.name, part)->second;
                    return true;
                },
                [&](const char* data, size_t length) {
                    if (current) {
                        current->content.append(data, length);
                    }
                    return true;
                });
        } else {
            read = reader([&](const char* data, size_t length) {
                whole.body.append(data, length);
                return true;
            });
        }
        // A failed read is answered 400 here, before Dispatch, so it is neither recorded nor
        // checked.
        if (!read) {
            response.status = 400;
            return;
        }
        Dispatch(whole, response);
    });
    // Each connection serves one request and then closes.
    m_server->set_keep_alive_max_count(1);
    {
        // Clears the flag under the pause lock so a server started again after Stop can pause once
        // more.
        std::lock_guard lock(m_pauseLock);
        m_stopping = false;
    }
    // A positive port is bound exactly; otherwise the library picks a free one, and a result of 0
    // or less means the bind failed.
    if (m_options.port > 0) {
        if (!m_server->bind_to_port(m_options.host, m_options.port)) {
            m_server.reset();
            return false;
        }
        m_port = m_options.port;
    } else {
        m_port = m_server->bind_to_any_port(m_options.host);
        if (m_port <= 0) {
            m_server.reset();
            return false;
        }
    }
    // The socket listens already, so connections queue until the loop takes them; but a stop that
    // came before the loop runs would be lost, so wait for the loop.
    m_thread = std::jthread([server = m_server.get()] { server->listen_after_bind(); });
    // Polls every millisecond for up to ten seconds. A false result still leaves the thread
    // running, and the Stop in the destructor joins it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_server->is_running();
}

// Sets the flag and notifies before stopping the server, so a handler in Pause returns at once
// instead of holding up the join for its whole delay. Calling Stop twice is harmless: the server
// is null and the thread is no longer joinable.
void StandinServer::Stop() {
    {
        std::lock_guard lock(m_pauseLock);
        m_stopping = true;
    }
    m_pauseWake.notify_all();
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_server.reset();
}

// Uses the port picked in Start, so it is meaningful only after a successful Start.
std::string StandinServer::BaseUrl() const {
    return "https://" + m_options.host + ":" + std::to_string(m_port);
}

// Replaces the handler and options for this method and path. A contract already on the route
// survives when the new options carry none, so re-registering a handler keeps a contract set
// earlier.
void StandinServer::Route(const std::string& method, const std::string& path, RouteHandler handler,
                          RouteOptions options) {
    std::lock_guard lock(m_lock);
    RouteEntry& entry = m_routes[{method, path}];
    if (!options.contract) {
        options.contract = std::move(entry.options.contract);
    }
    entry = RouteEntry{std::move(handler), std::move(options)};
}

// Works only on a route already registered and returns false otherwise, so Route must come first.
bool StandinServer::SetContract(const std::string& method, const std::string& path, Contract contract) {
    std::lock_guard lock(m_lock);
    const auto found = m_routes.find({method, path});
    if (found == m_routes.end()) {
        return false;
    }
    found->second.options.contract = std::move(contract);
    return true;
}

void StandinServer::SetTokenCheck(std::function<bool(const std::string&)> check) {
    std::lock_guard lock(m_lock);
    m_tokenCheck = std::move(check);
}

void StandinServer::SetSessionCheck(SessionCheck check) {
    std::lock_guard lock(m_lock);
    m_sessionCheck = std::move(check);
}

// Once set it is never cleared: any session header becomes a breach, and unknown "/client/" paths
// stop counting as breaches.
void StandinServer::ForbidSessionHeaders() {
    std::lock_guard lock(m_lock);
    m_foreignHost = true;
}

void StandinServer::SetBreachObserver(std::function<void(const Breach&)> observer) {
    std::lock_guard lock(m_lock);
    m_breachObserver = std::move(observer);
}

std::vector<Breach> StandinServer::Breaches() const {
    std::lock_guard lock(m_lock);
    return m_breaches;
}

// Returns the breaches and leaves the list empty, so each call sees only breaches since the
// previous one.
std::vector<Breach> StandinServer::TakeBreaches() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_breaches, {});
}

std::vector<StandinServer::RouteInfo> StandinServer::Routes() const {
    std::lock_guard lock(m_lock);
    std::vector<RouteInfo> routes;
    for (const auto& [key, entry] : m_routes) {
        routes.push_back({key.first, key.second, entry.options});
    }
    return routes;
}

// The observer is copied under the lock and called outside it, so it may call back into the
// server, for example Breaches, without deadlocking. The reply is a 400 envelope; the replace
// handler keeps invalid UTF-8 in the reason from throwing during dump.
void StandinServer::RecordBreach(const RecordedRequest& record, const std::string& reason,
                                 httplib::Response& response) {
    const Breach breach{record.method, record.path, reason};
    std::function<void(const Breach&)> observer;
    {
        std::lock_guard lock(m_lock);
        m_breaches.push_back(breach);
        observer = m_breachObserver;
    }
    if (observer) {
        observer(breach);
    }
    response.status = 400;
    response.set_content(nlohmann::json{{"code", 400}, {"message", reason}}.dump(-1, ' ', false,
                                                                             nlohmann::json::error_handler_t::replace),
                         "application/json;charset=UTF-8");
}

void StandinServer::SetInterceptor(RequestInterceptor interceptor) {
    std::lock_guard lock(m_lock);
    m_interceptor = std::move(interceptor);
}

// Keyed by path alone, so the fault hits every method on that path and replaces any earlier fault
// there.
void StandinServer::SetFault(const std::string& path, Fault fault) {
    std::lock_guard lock(m_lock);
    m_faults[path] = std::move(fault);
}

void StandinServer::ClearFault(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_faults.erase(path);
}

void StandinServer::ClearFaults() {
    std::lock_guard lock(m_lock);
    m_faults.clear();
}

std::vector<RecordedRequest> StandinServer::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

// Compares the path without its query, so "/a?x=1" counts as "/a".
std::vector<RecordedRequest> StandinServer::Requests(const std::string& path) const {
    std::lock_guard lock(m_lock);
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& request : m_requests) {
        if (request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

size_t StandinServer::CountRequests(const std::string& path) const {
    std::lock_guard lock(m_lock);
    return static_cast<size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                             [&](const RecordedRequest& request) { return request.path == path; }));
}

void StandinServer::ClearRequests() {
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

// wait_for with a predicate returns the predicate, so this is true when the whole length passed
// and false when Stop cut it short.
bool StandinServer::Pause(std::chrono::milliseconds length) {
    std::unique_lock lock(m_pauseLock);
    return !m_pauseWake.wait_for(lock, length, [this] { return m_stopping; });
}

// Returns a copy and counts the stored fault down. With Times(2), the first call leaves 1, the
// second reaches 0 and erases the fault, and a third finds nothing.
bool StandinServer::TakeFault(const std::string& path, Fault& fault) {
    std::lock_guard lock(m_lock);
    const auto found = m_faults.find(path);
    if (found == m_faults.end()) {
        return false;
    }
    fault = found->second;
    if (found->second.times > 0 && --found->second.times == 0) {
        m_faults.erase(found);
    }
    return true;
}

// The query is taken from the raw target after '?'. Multipart parts without a filename become
// fields and the rest become files, with the body left empty. Other bodies are kept and parsed by
// a Content-Type prefix, so "application/json;charset=UTF-8" still matches.
RecordedRequest StandinServer::Record(const httplib::Request& request) {
    RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    if (const size_t mark = request.target.find('?'); mark != std::string::npos) {
        record.query = request.target.substr(mark + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!IsInternalHeader(name)) {
            record.headers.emplace_back(name, value);
        }
    }
    if (request.is_multipart_form_data()) {
        for (const auto& [name, part] : request.files) {
            if (part.filename.empty()) {
                record.fields.emplace_back(name, part.content);
            } else {
                record.files.push_back({name, part.filename, part.content});
            }
        }
        return record;
    }
    record.body = request.body;
    const std::string type = request.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) == 0) {
        // Parsing without exceptions yields a non-object on bad JSON, so such a body adds no
        // fields. String members keep their text and others are dumped: {"n":3,"s":"x"} gives
        // ("n","3") and ("s","x").
        const nlohmann::json value = nlohmann::json::parse(request.body, nullptr, false);
        if (value.is_object()) {
            for (const auto& [key, member] : value.items()) {
                record.fields.emplace_back(key, member.is_string() ? member.get<std::string>() : member.dump());
            }
        }
    } else if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        record.fields = ParsePairs(request.body);
    }
    return record;
}

// Every request is recorded before any check, so breaches, faults and 404s still show up in
// Requests.
void StandinServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    const RecordedRequest record = Record(request);
    RouteEntry route;
    bool routed = false;
    bool otherMethod = false;
    std::function<bool(const std::string&)> tokenCheck;
    SessionCheck sessionCheck;
    RequestInterceptor interceptor;
    bool foreign = false;
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(record);
        interceptor = m_interceptor;
        if (const auto found = m_routes.find({record.method, record.path}); found != m_routes.end()) {
            route = found->second;
            routed = true;
        } else {
            // Set only when this method has no route but another method on the same path does.
            otherMethod = std::any_of(m_routes.begin(), m_routes.end(),
                                      [&](const auto& entry) { return entry.first.second == record.path; });
        }
        tokenCheck = m_tokenCheck;
        sessionCheck = m_sessionCheck;
        foreign = m_foreignHost;
    }
    // A strict service: it refuses what breaks its interface before it does anything else, but
    // only once it knows the session (an unknown token is answered 401 as always).
    const bool authenticated =
        !routed || !route.options.needsToken || (tokenCheck && tokenCheck(record.Header("token")));
    std::string breach;
    if (foreign) {
        // The first session header found is the one named in the breach.
        for (const std::string& name : kSessionHeaders) {
            if (breach.empty() && record.HasHeader(name)) {
                breach = "the session header \"" + name + "\" went to a host that is not the service";
            }
        }
    }
    // Checks run in a fixed order: session headers, wrong method, an unknown "/client/" path (only
    // when not forbidding session headers), then the contract. The contract and the session check
    // apply only to authenticated requests, so a bad token still reaches the 401 below.
    if (breach.empty() && otherMethod) {
        breach = "the path takes no " + record.method;
    } else if (breach.empty() && !routed && !foreign && record.path.rfind("/client/", 0) == 0) {
        breach = "the service has no such path";
    } else if (breach.empty() && routed && authenticated && route.options.contract) {
        breach = CheckRequest(*route.options.contract, record);
        if (breach.empty() && route.options.contract->session == Session::Required && sessionCheck) {
            breach = sessionCheck(record);
        }
    }
    if (!breach.empty()) {
        RecordBreach(record, breach, response);
        return;
    }
    // An interceptor that returns true has written the whole response, so faults and handlers are
    // skipped and no fault is consumed.
    if (interceptor && interceptor(record, response)) {
        return;
    }
    Fault fault;
    const bool faulty = TakeFault(record.path, fault);
    // A delay is combined with the fault's other fields, which apply after the pause. When Stop
    // interrupts the pause, the answer is 503.
    if (faulty && fault.delayMs > 0 && !Pause(std::chrono::milliseconds(fault.delayMs))) {
        response.status = 503;
        return;
    }
    // A redirect takes precedence over a status fault.
    if (faulty && !fault.redirectTo.empty()) {
        response.set_redirect(fault.redirectTo, fault.redirectStatus);
        if (fault.body) {
            response.set_content(*fault.body, fault.contentType);
        }
        return;
    }
    // Sends the fault's own body if one was given, otherwise a JSON envelope; a 204 gets no body.
    if (faulty && fault.status != 0) {
        response.status = fault.status;
        if (fault.body) {
            response.set_content(*fault.body, fault.contentType);
        } else if (fault.status != 204) {
            response.set_content(nlohmann::json{{"code", fault.status}, {"message", "stand-in fault"}}.dump(),
                                 "application/json");
        }
        return;
    }
    // The 404 comes after faults, so a fault can target a path that has no route.
    if (!routed) {
        response.status = 404;
        response.set_content(R"({"code":404,"message":"no such path"})", "application/json");
        return;
    }
    // The token is read from the "token" header; with no check installed, every route that needs a
    // token answers 401.
    if (route.options.needsToken && (!tokenCheck || !tokenCheck(record.Header("token")))) {
        response.status = 401;
        response.set_content(R"({"code":401,"message":"请重新登录"})", "application/json");
        return;
    }
    route.handler(record, response);
    // Replaces whatever the handler wrote with truncated JSON under status 200.
    if (faulty && fault.malformedBody) {
        response.status = 200;
        response.set_content(R"({"code":1,"message":"ok","items":)", "application/json");
    }
    if (faulty && fault.cutBody) {
        // Declares the full length but writes only half, and returning false ends the write early,
        // so the client sees a short body: a 100-byte body is announced as 100 bytes and 50 are
        // sent. An empty body is replaced by 64 'x' bytes so there is something to cut.
        auto body = std::make_shared<std::string>(response.body.empty() ? std::string(64, 'x') : response.body);
        response.body.clear();
        response.set_content_provider(body->size(), "application/json",
                                      [body](size_t, size_t, httplib::DataSink& sink) {
                                          sink.write(body->data(), body->size() / 2);
                                          return false;
                                      });
    }
}

} // namespace standin
