/*
 * Parses coded text into spans, joins and extends span lists, and strips or counts the characters
 * outside codes. Text comes either as UTF-8 bytes or as code points of one fixed width; for the
 * latter, with_units hands a generic lambda the units in their own type. Parsing keeps a running
 * colour and style that apply_legacy_code updates, and a run of text takes the state in force when
 * it ends, just before the next code acts. Stripping and counting ignore what a code means and
 * drop it whole.
 */
#include "core/text.hpp"

#include <algorithm>
#include <cstring>

#include "core/legacy_codes.hpp"
#include "core/legacy_options.hpp"
#include "core/utf8.hpp"

namespace quarnel {

void apply_legacy_code(char32_t code, std::optional<TextColor>& color, Style& style) noexcept {
    // Folding adds 32, so 'L' (76) becomes 'l' (108); the lookups below expect lower case.
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    if (code == 'r') {
        color.reset();
        style = Style{};
    } else if (const auto named_color = named_color_from_code(code)) {
        color = TextColor::named(*named_color);
        style = Style{};
    } else if (const StyleFlag* flag = flag_from_code(code)) {
        // Flags add up: a formatting code leaves the colour and the other flags alone.
        style.*flag->member = true;
    }
}

namespace {

template <class Unit>
Quarnel parse_units(std::span<const Unit> units) {
    std::vector<Span> spans;
    std::optional<TextColor> color;
    Style style;
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        if (end <= start) return;
        // The span is added first and its text encoded in place, which spares a temporary string.
        Span& span = spans.emplace_back(Span{std::string(), color, style});
        append_utf8(span.text, units.subspan(start, end - start));
    };
    // A sign in the last place ends the loop, having no code after it. Whatever unit follows a
    // sign is its code, even another "§".
    for (std::size_t sign = find_section_sign(units, 0); sign + 1 < units.size(); sign = find_section_sign(units, start)) {
        flush(sign);
        start = sign + 2;
        apply_legacy_code(units[sign + 1], color, style);
    }
    flush(units.size());  // a final "§" stays as text
    return Quarnel(std::move(spans));
}

}  // namespace

Quarnel Quarnel::parse(const CodePoints& text) {
    return with_units(text, [](auto units) { return parse_units(units); });
}

Quarnel Quarnel::parse(std::string_view text) {
    std::vector<Span> spans;
    read_legacy(text, LegacyOptions{}, spans);
    return Quarnel(std::move(spans));
}

std::string Quarnel::plain_text() const {
    std::size_t total = 0;
    for (const Span& s : spans_) total += s.text.size();
    std::string out;
    out.reserve(total);
    for (const Span& s : spans_) out += s.text;
    return out;
}

std::string Quarnel::to_legacy() const {
    std::string out;
    for (const Span& s : spans_) {
        // The colour goes before the flags because reading a colour code clears them. An RGB
        // colour writes no code here.
        if (s.color && s.color->is_named()) append_legacy_code(out, code(s.color->named_color()));
        for_each_style_flag([&](const StyleFlag& flag) {
            if (s.style.*flag.member) append_legacy_code(out, flag.legacy_code);
        });
        out += s.text;
    }
    return out;
}

bool Quarnel::is_empty() const noexcept {
    for (const Span& s : spans_) {
        if (!s.text.empty()) return false;
    }
    return true;
}

Quarnel Quarnel::concat(const Quarnel& other) const {
    std::vector<Span> spans;
    spans.reserve(spans_.size() + other.spans_.size());
    spans.insert(spans.end(), spans_.begin(), spans_.end());
    spans.insert(spans.end(), other.spans_.begin(), other.spans_.end());
    return Quarnel(std::move(spans));
}

// The builder gets its own copy of the spans, so this text stays unchanged.
SpanBuilder Quarnel::span(std::string_view text) const { return SpanBuilder(spans_, std::string(text)); }

void SpanBuilder::then(std::string_view text) {
    // The moved-from span is replaced at once, so the styling methods then act on the new one.
    finished_.push_back(std::move(current_));
    current_ = Span{std::string(text), std::nullopt, {}};
}

Quarnel SpanBuilder::build() && {
    finished_.push_back(std::move(current_));
    return Quarnel(std::move(finished_));
}

std::string strip_codes(std::string_view text) {
    // Stripping can only shorten the text, so a buffer of the input's size is enough and is cut to
    // length at the end.
    std::string out(text.size(), '\0');
    const scan::Utf8Progress blocks = scan::strip_utf8_blocks(text, out.data());
    std::size_t written = blocks.written;
    // The block scan reports how far it read and wrote, and this walk finishes the rest. It starts
    // afresh at `blocks.read`, so that position must not fall between a "§" and its code
    // character.
    for_each_uncoded_run(text.substr(blocks.read), [&](std::string_view run) {
        std::memcpy(out.data() + written, run.data(), run.size());
        written += run.size();
    });
    out.resize(written);
    return out;
}

namespace {

// utf8::count, the ASCII stretches a block at a time.
std::size_t count_utf8(std::string_view text) noexcept {
    std::size_t count = 0;
    // ASCII characters are added as a stretch, and the loop's increment counts the one character
    // decoded after them. Text that ends in ASCII leaves by the break, which skips that increment:
    // "ab" counts 2, "abé" 3.
    for (std::size_t pos = 0; pos < text.size(); ++count) {
        const std::size_t ascii = scan::ascii_run(text, pos);
        count += ascii;
        pos += ascii;
        if (pos == text.size()) break;
        utf8::decode(text, pos);
    }
    return count;
}

}  // namespace

std::size_t count_visible_chars(std::string_view text) noexcept {
    std::size_t count = 0;
    for_each_uncoded_run(text, [&](std::string_view run) { count += count_utf8(run); });
    return count;
}

StrippedCodePoints strip_codes_into(const CodePoints& text, void* out) noexcept {
    return with_units(text, [&](auto units) {
        using Unit = typename decltype(units)::value_type;
        // `out` is written in units of the text's own width, so it must be suitably aligned for
        // them.
        const scan::Kept kept = scan::strip_units<true>(units, static_cast<Unit*>(out));
        return StrippedCodePoints{kept.length, kept.bits, kept.overrun};
    });
}

std::size_t count_visible_chars(const CodePoints& text) noexcept {
    return with_units(text, [](auto units) {
        using Unit = typename decltype(units)::value_type;
        // The same scan with writing switched off, which is why a null output will do and why the
        // count agrees with strip_codes_into.
        return scan::strip_units<false, Unit>(units, nullptr).length;
    });
}

}  // namespace quarnel
