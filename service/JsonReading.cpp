/*
 * Converts single JSON values into int32 and string fields, raising the library's type error 302
 * through ThrowJsonTypeError for any other JSON type.
 */
#include "service/JsonReading.h"

#include <cmath>
#include <limits>

using json = nlohmann::json;

void ThrowJsonTypeError(const json& value, std::string_view expected) {
    throw json::type_error::create(302, "type must be " + std::string(expected) + ", but is " + value.type_name(),
                                   &value);
}

void ReadJsonValue(const json& value, int32_t& out) {
    switch (value.type()) {
    case json::value_t::number_integer:
        out = static_cast<int32_t>(value.get<json::number_integer_t>());
        return;
    case json::value_t::number_unsigned:
        out = static_cast<int32_t>(value.get<json::number_unsigned_t>());
        return;
    case json::value_t::number_float: {
        // Truncated toward zero; a value beyond the int range saturates instead of overflowing.
        const double number = std::trunc(value.get<json::number_float_t>());
        // Comparing in double before the cast keeps the cast in range: 3e9 becomes the int32
        // maximum, and -2.7 truncates to -2.
        if (number >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
            out = std::numeric_limits<int32_t>::max();
        } else if (number <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
            out = std::numeric_limits<int32_t>::min();
        } else {
            out = static_cast<int32_t>(number);
        }
        return;
    }
    case json::value_t::boolean:
        // A boolean reads as 1 for true and 0 for false.
        out = value.get<bool>() ? 1 : 0;
        return;
    default:
        ThrowJsonTypeError(value, "number");
    }
}

void ReadJsonValue(const json& value, std::string& out) {
    if (!value.is_string()) {
        ThrowJsonTypeError(value, "string");
    }
    // get_ref reads the stored string without a conversion; the assignment copies it into out.
    out = value.get_ref<const json::string_t&>();
}
