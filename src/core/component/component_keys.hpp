#pragma once
// The keys a component is read by, in one table that both component readers look keys up in: the
// tree walk by the decoded key, the streamed reader also straight from the document's bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/text/text.hpp"

namespace quarnel {

// The members a component reads; the streamed reader, which reads no translations, takes the
// last four as any other member.
enum class Member : std::uint8_t { Other, Text, Translate, Color, Extra, Flag, With, Fallback, Score, Keybind };

struct KeyMeaning {
    Member member = Member::Other;
    std::uint8_t flag = 0;  // for Member::Flag, the index in kStyleFlags
};

struct ComponentKey {
    std::string_view name;
    KeyMeaning meaning;
};

// "text" first, the most frequent key by far; the flags' keys are those of kStyleFlags.
inline constexpr auto kComponentKeys = [] {
    std::array<ComponentKey, 8 + kStyleFlags.size()> keys{{
        {"text", {Member::Text}},
        {"translate", {Member::Translate}},
        {"color", {Member::Color}},
        {"extra", {Member::Extra}},
        {"with", {Member::With}},
        {"fallback", {Member::Fallback}},
        {"score", {Member::Score}},
        {"keybind", {Member::Keybind}},
    }};
    for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
        keys[8 + i] = {kStyleFlags[i].json_key, {Member::Flag, static_cast<std::uint8_t>(i)}};
    }
    return keys;
}();

// Calls f(const ComponentKey&) for each key in order, unrolled, so that every comparison is with a
// name of fixed size, a few loads rather than a call; stops at the first that returns true.
template <class F>
constexpr bool any_component_key(F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (f(kComponentKeys[I]) || ...);
    }(std::make_index_sequence<kComponentKeys.size()>{});
}

// What a key of the table means, found at compile time; a name the table lacks does not compile.
consteval KeyMeaning key_meaning(std::string_view name) {
    for (const ComponentKey& key : kComponentKeys) {
        if (key.name == name) return key.meaning;
    }
    throw "not a component key";
}

// What a decoded key means to a component.
inline KeyMeaning meaning_of(std::string_view key) noexcept {
    KeyMeaning meaning;
    any_component_key([&](const ComponentKey& k) {
        if (key.size() != k.name.size() || std::memcmp(key.data(), k.name.data(), k.name.size()) != 0) return false;
        meaning = k.meaning;
        return true;
    });
    return meaning;
}

}  // namespace quarnel
