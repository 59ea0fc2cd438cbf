// The legacy-code reader, writer, stripper and counter on arbitrary bytes, the same on the text
// held as code points in each width that holds it, and the HTML and terminal writers on what it
// reads.

#include <cstddef>
#include <cstdint>

#include "core/text/legacy_codes.hpp"
#include "fuzz_checks.hpp"
#include "support/code_point_units.hpp"
#include "support/legacy_text.hpp"

using namespace quarnel;
using namespace quarnel::test;
using fuzz::require;

namespace {

bool is_subset(const Style& a, const Style& b) {
    for (const StyleFlag& flag : kStyleFlags) {
        if (a.has(flag.bit) && !(b.has(flag.bit))) return false;
    }
    return true;
}

// The legacy writer never writes a reset, so reading its output gives the spans back only when
// each span either starts with a colour code (which clears everything) or, with no colour before
// it, only adds flags, at least one, to those of the span before.
bool legacy_round_trip_exact(SpanRange spans) {
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const SpanView previous = spans[i - 1];
        const SpanView current = spans[i];
        if (current.color) continue;
        if (previous.color || current.style == Style{} || !is_subset(previous.style, current.style)) return false;
    }
    return true;
}

// Reading the text as code points gives what reading its UTF-8 form gives.
void check_code_points(std::string_view text, const Quarnel& parsed, const std::string& stripped, std::size_t visible) {
    std::u32string characters;
    for (std::size_t pos = 0; pos < text.size();) characters.push_back(utf8::decode(text, pos));
    for (unsigned width = testing_support::narrowest_width(characters); width <= 4; width *= 2) {
        const testing_support::Units held(characters, width);
        require(Quarnel::parse(held.view()).spans() == parsed.spans(), "code points parse as their UTF-8 form");
        require(count_visible_chars(held.view()) == visible, "code points count as their UTF-8 form");
        std::vector<std::uint32_t> out(characters.size());
        std::vector<unsigned char> in_width(characters.size() * width);
        const StrippedCodePoints kept = strip_codes_into(held.view(), in_width.data());
        copy_code_points(in_width.data(), width, kept.length, out.data(), 4);
        std::uint32_t ored = 0;
        std::string utf8_out;
        for (std::size_t i = 0; i < kept.length; ++i) {
            ored |= out[i];
            utf8::append(utf8_out, out[i]);
        }
        require(ored == kept.kept_bits, "the kept bits are those of the kept code points");
        require(utf8_out == stripped, "code points strip as their UTF-8 form");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Quarnel parsed = Quarnel::parse(text);
    const std::string stripped = strip_codes(text);
    const std::size_t visible = count_visible_chars(text);
    for (const SpanView span : parsed.spans()) require(!span.text.empty(), "the legacy reader yields no empty span");

    // Every string the core receives is UTF-8; on other bytes only memory safety is checked.
    if (!fuzz::is_valid_utf8(text)) return 0;
    check_code_points(text, parsed, stripped, visible);

    require(visible == utf8::count(stripped), "count_visible_chars is the stripped length in characters");
    const std::string plain = parsed.plain_text();
    require(plain == stripped || plain == stripped + "\u00A7", "plain text is the stripped text, but for a final lone section sign");

    const Quarnel reread = Quarnel::parse(parsed.to_legacy());
    require(reread.plain_text() == plain, "writing legacy codes keeps the text");
    if (legacy_round_trip_exact(parsed.spans())) require(reread.spans() == parsed.spans(), "legacy round trip");
    require(Quarnel::parse(reread.to_legacy()).spans() == reread.spans(), "a second legacy round trip changes nothing");

    // Texts from the legacy reader hold no code, so they come back from JSON unchanged.
    fuzz::check_json_round_trip(parsed.spans());
    fuzz::check_markup(parsed.spans());
    return 0;
}
