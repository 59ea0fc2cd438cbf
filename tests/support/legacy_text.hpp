#pragma once
// Legacy codes in UTF-8 text as the tests and fuzz targets check them: the runs between codes,
// the text without them, its length, and the colour of each code character written out apart
// from the reader's table.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/utf8.hpp"
#include "core/text/color.hpp"
#include "core/text/legacy_codes.hpp"

namespace quarnel::test {

// Calls on_run(std::string_view) for each run of text that is not part of a code, in order; a
// final lone "§" is dropped with the codes.
template <class OnRun>
void for_each_uncoded_run(std::string_view text, OnRun on_run) {
    std::size_t run_start = 0;
    for_each_legacy_code(text, [&](const LegacyCode& c) {
        if (c.sign > run_start) on_run(text.substr(run_start, c.sign - run_start));
        run_start = c.end;
    });
    if (run_start < text.size()) on_run(text.substr(run_start));
}

// Removes every "§" and the character after it; a final lone "§" is removed too.
inline std::string strip_codes(std::string_view text) {
    std::string out;
    for_each_uncoded_run(text, [&](std::string_view run) { out += run; });
    return out;
}

// The number of characters strip_codes keeps.
inline std::size_t count_visible_chars(std::string_view text) {
    std::size_t count = 0;
    for_each_uncoded_run(text, [&](std::string_view run) { count += utf8::count(run); });
    return count;
}

// The named colour of a legacy code character (upper-case ASCII letters fold to lower case).
inline std::optional<NamedColor> named_color_from_code(char32_t c) noexcept {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c >= '0' && c <= '9') return static_cast<NamedColor>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<NamedColor>(c - 'a' + 10);
    return std::nullopt;
}

}  // namespace quarnel::test
