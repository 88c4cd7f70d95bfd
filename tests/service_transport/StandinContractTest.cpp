#include "StandinFixture.h"

#include "tests/service_transport/StandinBreaches.h"

#include <gmock/gmock.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>

using json = nlohmann::json;
using standin::Body;
using standin::Contract;
using standin::FieldRule;
using standin::Kind;
using standin::Session;
using ::testing::HasSubstr;

namespace {

// A request put together from a route's contract, with one field left out or renamed on demand.
struct Shape {
    std::vector<FieldRule> fields;
    std::vector<FieldRule> query;
};

std::vector<FieldRule> Without(std::vector<FieldRule> rules, const std::string& name, const std::string& renamed) {
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->name == name) {
            if (renamed.empty()) {
                rules.erase(it);
            } else {
                it->name = renamed;
            }
            break;
        }
    }
    return rules;
}

json MemberValue(const FieldRule& rule) {
    if (rule.kind == Kind::String || rule.kind == Kind::Any) {
        return rule.example;
    }
    return json::parse(rule.example);
}

class Sender {
public:
    Sender() : m_client("127.0.0.1", StandinEnvironment::Get().Server().Port()) {
        m_client.set_ca_cert_path(StandinEnvironment::Get().Certificates().caCert.c_str());
        m_client.enable_server_certificate_verification(true);
    }

    // The status the stand-in answered.
    int Send(const std::string& method, const std::string& path, const Contract& contract, const Shape& shape,
             httplib::Headers headers) {
        std::string target = path;
        for (size_t i = 0; i < shape.query.size(); ++i) {
            target += (i == 0 ? "?" : "&") + shape.query[i].name + "=" +
                      httplib::detail::encode_query_param(shape.query[i].example);
        }
        std::optional<httplib::Result> result;
        if (method == "GET") {
            result.emplace(m_client.Get(target, headers));
        } else if (contract.body == Body::Json) {
            json body = json::object();
            for (const FieldRule& rule : shape.fields) {
                body[rule.name] = MemberValue(rule);
            }
            result.emplace(m_client.Post(target, headers, body.dump(), "application/json"));
        } else if (contract.body == Body::Multipart) {
            httplib::MultipartFormDataItems items;
            for (const FieldRule& rule : shape.fields) {
                items.push_back({rule.name, rule.example, "", ""});
            }
            for (const std::string& part : contract.fileParts) {
                items.push_back({part, "bytes", "a.png", "application/octet-stream"});
            }
            result.emplace(m_client.Post(target, headers, items));
        } else {
            httplib::Params params;
            for (const FieldRule& rule : shape.fields) {
                params.emplace(rule.name, rule.example);
            }
            result.emplace(m_client.Post(target, headers, params));
        }
        return *result ? (*result)->status : -1;
    }

private:
    httplib::SSLClient m_client;
};

httplib::Headers HeadersFor(Session session) {
    httplib::Headers headers;
    if (session == Session::Required || session == Session::None) {
        headers = {{"version", "9.9.9.9"}, {"os", "Debian GNU/Linux 12"}, {"diskid", "001122334455"}};
    }
    if (session == Session::Required) {
        headers.emplace("token", standin::kSampleToken);
        headers.emplace("userId", "1001");
        headers.emplace("companyId", "88");
    }
    return headers;
}

// Changes a name as a typing slip would: the letter case of its first letter.
std::string Misnamed(const std::string& name) {
    std::string other = name;
    other[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(other[0])) ? std::tolower(other[0])
                                                                                    : std::toupper(other[0]));
    return other;
}

Contract ContractOf(const std::string& path) {
    for (const auto& route : StandinEnvironment::Get().Server().Routes()) {
        if (route.path == path && route.options.contract) {
            return *route.options.contract;
        }
    }
    ADD_FAILURE() << "no contract for " << path;
    return {};
}

} // namespace

using StandinContract = StandinTest;

// Every route of the service knows what it accepts; a route a test adds for itself may go without.
TEST_F(StandinContract, EveryRouteOfTheServiceHasAContract) {
    for (const auto& route : Server().Routes()) {
        if (route.path == "/client/echo" || route.path.rfind("/client/test/", 0) == 0) {
            continue; // the transport tests' own routes
        }
        EXPECT_TRUE(route.options.contract.has_value()) << route.method << " " << route.path;
    }
}

// For every route: the request made of the contract's examples passes, and the same request with
// any one field or query parameter left out (when required) or misnamed is refused with 400 and a
// reason that names it.
TEST_F(StandinContract, EveryRouteRefusesAMissingOrMisnamedField) {
    standintest::ExpectedBreaches breaches(Server());
    Sender sender;
    size_t routesChecked = 0;
    for (const auto& route : Server().Routes()) {
        if (!route.options.contract) {
            continue;
        }
        SCOPED_TRACE(route.method + " " + route.path);
        const Contract& contract = *route.options.contract;
        const httplib::Headers headers = HeadersFor(contract.session);
        Service().ResetData();
        Shape whole;
        for (const auto& [rules, into] :
             {std::pair{&contract.fields, &whole.fields}, {&contract.query, &whole.query}}) {
            std::copy_if(rules->begin(), rules->end(), std::back_inserter(*into),
                         [](const FieldRule& rule) { return rule.required || !rule.example.empty(); });
        }
        EXPECT_NE(sender.Send(route.method, route.path, contract, whole, headers), 400);
        for (const standin::Breach& breach : breaches.Take()) {
            ADD_FAILURE() << "the well-formed request was refused: " << breach.reason;
        }
        for (const bool inQuery : {false, true}) {
            for (const FieldRule& rule : inQuery ? contract.query : contract.fields) {
                SCOPED_TRACE(rule.name);
                std::vector<std::pair<std::string, std::string>> variants{{Misnamed(rule.name), Misnamed(rule.name)}};
                if (rule.required) {
                    variants.emplace_back("", rule.name);
                }
                for (const auto& [renamed, named] : variants) {
                    Shape shape = whole;
                    std::vector<FieldRule>& part = inQuery ? shape.query : shape.fields;
                    if (std::none_of(part.begin(), part.end(),
                                     [&](const FieldRule& r) { return r.name == rule.name; })) {
                        part.push_back(rule); // an optional field the well-formed request leaves out
                    }
                    part = Without(part, rule.name, renamed);
                    EXPECT_EQ(sender.Send(route.method, route.path, contract, shape, headers), 400) << renamed;
                    const std::vector<standin::Breach> taken = breaches.Take();
                    ASSERT_EQ(taken.size(), 1u) << renamed;
                    EXPECT_THAT(taken[0].reason, HasSubstr("\"" + named + "\""));
                }
            }
        }
        ++routesChecked;
    }
    EXPECT_GT(routesChecked, 80u);
}

TEST_F(StandinContract, SessionHeadersMustBelongTogetherAndStayAtTheService) {
    standintest::ExpectedBreaches breaches(Server());
    Sender sender;
    const Contract sync = ContractOf("/client/phrase/sync");
    struct Case {
        const char* name;
        httplib::Headers headers;
        const char* reason;
    };
    httplib::Headers otherUser = HeadersFor(Session::Required);
    otherUser.erase("userId");
    otherUser.emplace("userId", "1002");
    httplib::Headers otherCompany = HeadersFor(Session::Required);
    otherCompany.erase("companyId");
    otherCompany.emplace("companyId", "89");
    httplib::Headers noCompany = HeadersFor(Session::Required);
    noCompany.erase("companyId");
    httplib::Headers noVersion = HeadersFor(Session::Required);
    noVersion.erase("version");
    const Case cases[] = {
        {"another user", otherUser, "\"userId\""},
        {"another company", otherCompany, "\"companyId\""},
        {"no company", noCompany, "\"companyId\""},
        {"no version", noVersion, "\"version\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sender.Send("POST", "/client/phrase/sync", sync, {}, c.headers), 400);
        const std::vector<standin::Breach> taken = breaches.Take();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_THAT(taken[0].reason, HasSubstr(c.reason));
    }

    // The storage is another host: the session must not travel there.
    const Contract storage = ContractOf("/oss");
    EXPECT_EQ(sender.Send("POST", "/oss", storage, {storage.fields, {}}, {{"token", standin::kSampleToken}}), 400);
    const std::vector<standin::Breach> leaked = breaches.Take();
    ASSERT_EQ(leaked.size(), 1u);
    EXPECT_THAT(leaked[0].reason, HasSubstr("went to a host that is not the service"));
    EXPECT_THAT(Service().ObjectStorageUrl(), ::testing::Not(HasSubstr(Server().BaseUrl())));

    // A path the service does not have, and a method a path does not take.
    EXPECT_EQ(sender.Send("POST", "/client/no/such/path", sync, {}, HeadersFor(Session::Required)), 400);
    EXPECT_EQ(sender.Send("GET", "/client/phrase/sync", sync, {}, HeadersFor(Session::Required)), 400);
    const std::vector<standin::Breach> strays = breaches.Take();
    ASSERT_EQ(strays.size(), 2u);
    EXPECT_THAT(strays[0].reason, HasSubstr("no such path"));
    EXPECT_THAT(strays[1].reason, HasSubstr("takes no GET"));
}

// An unknown token is a lost session, not a breach: it is answered 401 as before.
TEST_F(StandinContract, AnUnknownTokenIsAnsweredUnauthorisedNotRefused) {
    Sender sender;
    httplib::Headers headers = HeadersFor(Session::Required);
    headers.erase("token");
    headers.emplace("token", "gone");
    EXPECT_EQ(sender.Send("POST", "/client/phrase/sync", Contract{}, {}, headers), 401);
    EXPECT_TRUE(Server().Breaches().empty());
}
