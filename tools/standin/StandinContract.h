#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct RecordedRequest;

// "" when the value has the form, else what is wrong with it.
using ValueForm = std::function<std::string(const std::string& value)>;
// A rule over the whole request (fields that go together, ids the data must hold): "" or the reason.
using RequestRule = std::function<std::string(const RecordedRequest& request)>;

// The forms of the values the service takes.
namespace form {
ValueForm Text();     // anything, "" included
ValueForm Filled();   // at least one character
ValueForm NonEmpty(); // at least one character that is not a blank
ValueForm Integer();  // decimal, an optional "-"
ValueForm Natural();  // decimal digits, 0 included
ValueForm Positive(); // decimal digits, above 0
ValueForm Date();     // "yyyy-MM-dd HH:mm:ss"
ValueForm DateOrEmpty();
ValueForm Md5(); // 32 hexadecimal digits
ValueForm OneOf(std::vector<std::string> values);
// The pieces between the separators each have the form ("" is a list of none when allowEmpty).
ValueForm Joined(std::string separator, ValueForm piece, bool allowEmpty = false);
ValueForm JsonArray(std::function<std::string(const std::string& element)> element = nullptr);
ValueForm JsonObject(std::vector<std::string> required = {});
// Both forms must hold.
ValueForm Both(ValueForm first, ValueForm second);
} // namespace form

enum class Body {
    None,      // a GET: the query carries what there is
    Form,      // application/x-www-form-urlencoded
    Json,      // application/json, one object
    Multipart, // multipart/form-data
};

enum class Session {
    Required,  // the request parameters of a logged-in agent: token, userId, companyId
    None,      // before a login (login, sign-up, the open paths): no session needed
    Forbidden, // a host that is not the service's own: a session header here is a leak
    Any,       // a page the browser fetches, or a download that may come through a redirect
};

// What a member of a JSON body must be; form and multipart values are text whatever they hold.
enum class Kind { Any, Number, String, Array, Object };

struct FieldRule {
    std::string name;
    bool required = true;
    ValueForm form;
    // A value that keeps to the form in the sample data; the table test of refusals builds its
    // well-formed request from these (an optional field with "" stays out of it).
    std::string example;
    Kind kind = Kind::Any;
};

// What a route accepts. A request that breaks it is refused (400) and recorded as a breach.
struct Contract {
    Body body = Body::Form;
    Session session = Session::Required;
    // Every field the route takes (form fields, multipart text parts or JSON members); a field of
    // another name is refused, so a misnamed optional field does not pass unseen.
    std::vector<FieldRule> fields;
    std::vector<FieldRule> query;
    // Multipart: the names of the file parts, each required.
    std::vector<std::string> fileParts;
    // Rules across fields and against the data.
    RequestRule more;
    // Headers besides the request parameters (exact names, any letter case on the wire).
    std::vector<std::string> headers;
};

FieldRule Field(std::string name, ValueForm form, std::string example);
FieldRule Optional(std::string name, ValueForm form, std::string example);
// A member of a JSON body of that kind.
FieldRule Member(std::string name, Kind kind, ValueForm form, std::string example);

// The request parameters every request to the service carries, and those of a session.
// ("diskid" is empty on a machine without a network card, and an empty header is not sent.)
inline const std::vector<std::string> kParameterHeaders{"version", "os"};
inline const std::vector<std::string> kSessionHeaders{"token", "userId", "companyId"};

// "" when the request keeps to the contract, else the first thing it breaks.
std::string CheckRequest(const Contract& contract, const RecordedRequest& request);

} // namespace standin
