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

// At a key's opening quote, `rest` the bytes after it: the length of a component key with its
// closing quote that `rest` starts with, its meaning in `meaning`; 0 for any other key. Out of
// line: inlined into the syntax reader's recursive step, it would widen every level's frame past
// what the depth limit allows on a 32 KiB stack.
[[gnu::noinline]] inline std::size_t quoted_key_length(std::string_view rest, KeyMeaning& meaning) noexcept {
    std::size_t length = 0;
    any_component_key([&](const ComponentKey& k) {
        const std::size_t n = k.name.size();
        if (rest.size() <= n || rest[n] != '"' || std::memcmp(rest.data(), k.name.data(), n) != 0) return false;
        meaning = k.meaning;
        length = n + 1;
        return true;
    });
    return length;
}

}  // namespace quarnel
