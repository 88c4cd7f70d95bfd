/*
 * Checks a recorded request against a route's Contract, and builds the value forms and field rules
 * that contracts are made of. Each form is a closure that returns "" for a value it accepts, or a
 * short reason that is appended after the field's name and quoted value. CheckRequest goes through
 * the body type, the session and parameter headers, the extra headers, the query, the fields, the
 * file parts and finally the route's own rule. It stops at the first breach and returns its text,
 * so the order of these checks decides which message a bad request gets.
 */
#include "tools/standin/StandinContract.h"

#include "tools/standin/StandinServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

namespace standin {

using json = nlohmann::json;

namespace {

// Empty text counts as no digits, so Natural and Positive refuse "" and Integer refuses a lone
// "-". The lambda takes unsigned char so that std::isdigit never sees a negative byte.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Messages show at most 60 characters of a value: a 100-character value appears as its first 60
// characters followed by "..." inside the quotes.
std::string Quote(const std::string& value) {
    constexpr size_t kShown = 60;
    return "\"" + (value.size() > kShown ? value.substr(0, kShown) + "..." : value) + "\"";
}

// rfind starting at position 0 can only match at the very start, so the rest of the text is never
// searched.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Checks sent name/value pairs against the rules in two passes: every sent pair first, then every
// required rule. An unknown, repeated or malformed value is therefore reported before a missing
// one. The result is the first breach, prefixed with what, such as "field" or "query parameter",
// or "" when there is none.
std::string CheckFields(const std::vector<FieldRule>& rules,
                        const std::vector<std::pair<std::string, std::string>>& given, const char* what) {
    for (const auto& [name, value] : given) {
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const FieldRule& r) { return r.name == name; });
        if (rule == rules.end()) {
            return std::string(what) + " \"" + name + "\" is not one the route takes";
        }
        // A repeated name is caught at its first occurrence. Because the rule lookup comes first,
        // an unknown name sent twice is reported as unknown, not as repeated.
        if (std::count_if(given.begin(), given.end(), [&](const auto& entry) { return entry.first == name; }) > 1) {
            return std::string(what) + " \"" + name + "\" is sent twice";
        }
        // A rule without a form accepts any value under its name.
        if (rule->form) {
            if (const std::string wrong = rule->form(value); !wrong.empty()) {
                return std::string(what) + " \"" + name + "\" " + Quote(value) + ": " + wrong;
            }
        }
    }
    // Only presence is checked here; a required field sent empty passes unless its form refuses
    // "".
    for (const FieldRule& rule : rules) {
        if (rule.required &&
            std::none_of(given.begin(), given.end(), [&](const auto& entry) { return entry.first == rule.name; })) {
            return std::string(what) + " \"" + rule.name + "\" is missing";
        }
    }
    return {};
}

// Kind::Any matches every JSON value, so it breaks out of the switch to the final true.
bool HasKind(const json& value, Kind kind) {
    switch (kind) {
    case Kind::Number:
        return value.is_number();
    case Kind::String:
        return value.is_string();
    case Kind::Array:
        return value.is_array();
    case Kind::Object:
        return value.is_object();
    case Kind::Any:
        break;
    }
    return true;
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Number:
        return "a number";
    case Kind::String:
        return "a string";
    case Kind::Array:
        return "an array";
    case Kind::Object:
        return "an object";
    case Kind::Any:
        break;
    }
    return "any value";
}

} // namespace

namespace form {

ValueForm Text() {
    return [](const std::string&) { return std::string(); };
}

ValueForm Filled() {
    return [](const std::string& value) { return value.empty() ? std::string("is empty") : std::string(); };
}

// Only space, tab, CR and LF count as blanks: "  " is refused and " a" passes.
ValueForm NonEmpty() {
    return [](const std::string& value) {
        return value.find_first_not_of(" \t\r\n") == std::string::npos ? std::string("is empty") : std::string();
    };
}

// One leading minus is stripped before the digit check: "-12" passes, while "-", "--1" and "+1"
// fail. No range is checked.
ValueForm Integer() {
    return [](const std::string& value) {
        return AllDigits(!value.empty() && value[0] == '-' ? value.substr(1) : value) ? std::string()
                                                                                      : std::string("is no integer");
    };
}

ValueForm Natural() {
    return [](const std::string& value) { return AllDigits(value) ? std::string() : std::string("is no number"); };
}

// Any digit other than 0 makes the value greater than zero: "0" and "000" fail, "010" passes.
ValueForm Positive() {
    return [](const std::string& value) {
        return AllDigits(value) && value.find_first_not_of('0') != std::string::npos ? std::string()
                                                                                     : std::string("is no id");
    };
}

// Only the shape is checked, position by position: a 'd' in the shape wants a digit, and every
// other character must match exactly. So "2024-13-45 99:99:99" passes, while "2024-1-5 00:00:00"
// fails on its length.
ValueForm Date() {
    return [](const std::string& value) {
        // yyyy-MM-dd HH:mm:ss
        static const std::string shape = "dddd-dd-dd dd:dd:dd";
        if (value.size() != shape.size()) {
            return std::string("is no date");
        }
        for (size_t i = 0; i < shape.size(); ++i) {
            const bool digit = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
            if (shape[i] == 'd' ? !digit : value[i] != shape[i]) {
                return std::string("is no date");
            }
        }
        return std::string();
    };
}

// The Date closure is built once and captured, not rebuilt on each call.
ValueForm DateOrEmpty() {
    return [date = Date()](const std::string& value) { return value.empty() ? std::string() : date(value); };
}

// Hex letters of either case are accepted.
ValueForm Md5() {
    return [](const std::string& value) {
        return value.size() == 32 &&
                       std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })
                   ? std::string()
                   : std::string("is no MD5");
    };
}

// The refusal lists every allowed value: OneOf({"1", "3"}) on "2" gives is none of "1", "3".
ValueForm OneOf(std::vector<std::string> values) {
    return [values = std::move(values)](const std::string& value) {
        if (std::find(values.begin(), values.end(), value) != values.end()) {
            return std::string();
        }
        std::string allowed;
        for (const std::string& one : values) {
            allowed += (allowed.empty() ? "" : ", ") + Quote(one);
        }
        return "is none of " + allowed;
    };
}

// For "", allowEmpty alone decides, before any piece is checked. Otherwise the value is cut at
// each separator and every piece must pass, empty pieces included. With "," and Positive, "1,,2"
// fails on the piece "", and so does the trailing empty piece of "1,".
ValueForm Joined(std::string separator, ValueForm piece, bool allowEmpty) {
    return [separator = std::move(separator), piece = std::move(piece), allowEmpty](const std::string& value) {
        if (value.empty()) {
            return allowEmpty ? std::string() : std::string("is an empty list");
        }
        size_t start = 0;
        for (;;) {
            const size_t end = value.find(separator, start);
            // At the last piece, end is npos and substr takes the rest of the value.
            const std::string part = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (const std::string wrong = piece(part); !wrong.empty()) {
                return "has a piece " + Quote(part) + " that " + wrong;
            }
            if (end == std::string::npos) {
                return std::string();
            }
            // Skips the whole separator, which is three characters for "|||".
            start = end + separator.size();
        }
    };
}

ValueForm JsonArray(std::function<std::string(const std::string& element)> element) {
    return [element = std::move(element)](const std::string& value) {
        // Parsing with exceptions off gives a discarded value on bad input. That value is no
        // array, so malformed text is refused instead of thrown.
        const json parsed = json::parse(value, nullptr, false);
        if (!parsed.is_array()) {
            return std::string("is no JSON array");
        }
        if (element) {
            for (const json& item : parsed) {
                // String elements are checked by their text and all others by their JSON dump, so
                // the number 40 is checked as "40".
                const std::string text = item.is_string() ? item.get<std::string>() : item.dump();
                if (const std::string wrong = element(text); !wrong.empty()) {
                    return "has an element " + Quote(text) + " that " + wrong;
                }
            }
        }
        return std::string();
    };
}

ValueForm JsonObject(std::vector<std::string> required) {
    return [required = std::move(required)](const std::string& value) {
        const json parsed = json::parse(value, nullptr, false);
        if (!parsed.is_object()) {
            return std::string("is no JSON object");
        }
        // Only the presence of the named members is required; their values and any other members
        // go unchecked.
        for (const std::string& member : required) {
            if (!parsed.contains(member)) {
                return "lacks the member \"" + member + "\"";
            }
        }
        return std::string();
    };
}

// The second form runs only when the first passes, so it may rely on the shape the first one
// checked.
ValueForm Both(ValueForm first, ValueForm second) {
    return [first = std::move(first), second = std::move(second)](const std::string& value) {
        std::string wrong = first(value);
        return wrong.empty() ? second(value) : wrong;
    };
}

} // namespace form

// Field and Optional differ only in required. Member is required too, and adds the JSON kind.
FieldRule Field(std::string name, ValueForm form, std::string example) {
    return FieldRule{std::move(name), true, std::move(form), std::move(example)};
}

FieldRule Optional(std::string name, ValueForm form, std::string example) {
    return FieldRule{std::move(name), false, std::move(form), std::move(example)};
}

FieldRule Member(std::string name, Kind kind, ValueForm form, std::string example) {
    return FieldRule{std::move(name), true, std::move(form), std::move(example), kind};
}

// Runs the checks in a fixed order: body type, session and parameter headers, extra headers,
// query, fields, file parts, then the route's own rule. The first breach found is the result.
std::string CheckRequest(const Contract& contract, const RecordedRequest& request) {
    const std::string type = request.Header("Content-Type");
    switch (contract.body) {
    case Body::None:
        if (!request.body.empty() || !request.files.empty()) {
            return "a GET carries no body";
        }
        break;
    case Body::Form:
        // A form without fields may go out as a bare POST.
        if (!request.body.empty() && !StartsWith(type, "application/x-www-form-urlencoded")) {
            return "the body must be a form (application/x-www-form-urlencoded), not " + Quote(type);
        }
        break;
    case Body::Json:
        // StartsWith lets the type carry parameters, as in "application/json; charset=utf-8".
        if (!StartsWith(type, "application/json")) {
            return "the body must be JSON (application/json), not " + Quote(type);
        }
        if (const json body = json::parse(request.body, nullptr, false); !body.is_object()) {
            return "the body is no JSON object";
        } else {
            for (const FieldRule& rule : contract.fields) {
                // Only members that are present and have a kind other than Any are kind-checked; a
                // missing member is not refused at this step.
                if (rule.kind != Kind::Any && body.contains(rule.name) && !HasKind(body[rule.name], rule.kind)) {
                    return "the member \"" + rule.name + "\" must be " + KindName(rule.kind);
                }
            }
        }
        break;
    case Body::Multipart:
        if (!StartsWith(type, "multipart/form-data")) {
            return "the body must be multipart/form-data, not " + Quote(type);
        }
        break;
    }

    // Required falls through into None, so a session route needs the three session headers as well
    // as the two parameter headers.
    switch (contract.session) {
    case Session::Required:
        for (const std::string& name : kSessionHeaders) {
            if (!request.HasHeader(name)) {
                return "the session header \"" + name + "\" is missing";
            }
        }
        [[fallthrough]];
    case Session::None:
        for (const std::string& name : kParameterHeaders) {
            if (!request.HasHeader(name)) {
                return "the request parameter header \"" + name + "\" is missing";
            }
        }
        break;
    // A foreign host needs no parameter headers, and any session header sent to it is refused.
    case Session::Forbidden:
        for (const std::string& name : kSessionHeaders) {
            if (request.HasHeader(name)) {
                return "the session header \"" + name + "\" went to a host that is not the service";
            }
        }
        break;
    case Session::Any:
        break;
    }
    for (const std::string& name : contract.headers) {
        if (!request.HasHeader(name)) {
            return "the header \"" + name + "\" is missing";
        }
    }

    if (std::string wrong = CheckFields(contract.query, request.QueryPairs(), "query parameter"); !wrong.empty()) {
        return wrong;
    }
    if (std::string wrong = CheckFields(contract.fields, request.fields, "field"); !wrong.empty()) {
        return wrong;
    }
    // Every declared file part must come at least once. The next loop refuses undeclared parts,
    // while a declared name sent twice passes both loops.
    for (const std::string& part : contract.fileParts) {
        if (std::none_of(request.files.begin(), request.files.end(),
                         [&](const RecordedRequest::FilePart& file) { return file.name == part; })) {
            return "the file part \"" + part + "\" is missing";
        }
    }
    for (const RecordedRequest::FilePart& file : request.files) {
        if (std::find(contract.fileParts.begin(), contract.fileParts.end(), file.name) == contract.fileParts.end()) {
            return "the file part \"" + file.name + "\" is not one the route takes";
        }
    }
    // The route's own rule runs last, after every field has passed its form, so it may read the
    // fields as well-formed.
    return contract.more ? contract.more(request) : std::string();
}

} // namespace standin
