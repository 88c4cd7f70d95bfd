#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The reading rules of every service reply: a key counts only when the value at hand is an object
// holding it; a number field takes any JSON number or a boolean; a text field only a JSON string;
// a list only a JSON array. Any other type throws the library's type error 302, which fails the
// whole reply in the typed call that reads it. A record met where an object was expected stays at
// its defaults.

// Throws the library's type error 302 "type must be <expected>, but is <type name>".
[[noreturn]] void ThrowJsonTypeError(const nlohmann::json& value, std::string_view expected);

void ReadJsonValue(const nlohmann::json& value, int32_t& out);
void ReadJsonValue(const nlohmann::json& value, std::string& out);

// Records: their from_json (found by argument-dependent lookup) reads their keys.
template <class T>
requires std::is_class_v<T>
void ReadJsonValue(const nlohmann::json& value, T& out) {
    from_json(value, out);
}

template <class T> void ReadJsonValue(const nlohmann::json& value, std::vector<T>& out) {
    if (!value.is_array()) {
        ThrowJsonTypeError(value, "array");
    }
    std::vector<T> items;
    items.reserve(value.size());
    for (const nlohmann::json& element : value) {
        ReadJsonValue(element, items.emplace_back());
    }
    out = std::move(items);
}

template <class T> void ReadJsonKey(const nlohmann::json& object, const char* key, T& field) {
    if (!object.is_object()) {
        return;
    }
    const auto found = object.find(key);
    if (found != object.end()) {
        ReadJsonValue(*found, field);
    }
}
