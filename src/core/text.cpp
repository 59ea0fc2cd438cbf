#include "core/text.hpp"

#include <algorithm>
#include <cstring>

#include "core/legacy_codes.hpp"
#include "core/legacy_options.hpp"
#include "core/utf8.hpp"

namespace quarnel {

void apply_legacy_code(char32_t code, std::optional<TextColor>& color, Style& style) noexcept {
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    if (code == 'r') {
        color.reset();
        style = Style{};
    } else if (const auto named_color = named_color_from_code(code)) {
        color = TextColor::named(*named_color);
        style = Style{};
    } else if (const StyleFlag* flag = flag_from_code(code)) {
        style.*flag->member = true;
    }
}

namespace {

// Calls f with every run of `units` that strip_codes keeps, in order.
template <class Unit, class F>
void for_each_kept_run(std::span<const Unit> units, F f) {
    std::size_t start = 0;
    for (std::size_t sign = find_section_sign(units, 0); sign < units.size(); sign = find_section_sign(units, start)) {
        if (sign > start) f(units.subspan(start, sign - start));
        start = std::min(sign + 2, units.size());  // the sign and its code character
    }
    if (start < units.size()) f(units.subspan(start));
}

template <class Unit>
Quarnel parse_units(std::span<const Unit> units) {
    std::vector<Span> spans;
    std::optional<TextColor> color;
    Style style;
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        if (end <= start) return;
        Span& span = spans.emplace_back(Span{std::string(), color, style});
        append_utf8(span.text, units.subspan(start, end - start));
    };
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

SpanBuilder Quarnel::span(std::string_view text) const { return SpanBuilder(spans_, std::string(text)); }

void SpanBuilder::then(std::string_view text) {
    finished_.push_back(std::move(current_));
    current_ = Span{std::string(text), std::nullopt, {}};
}

Quarnel SpanBuilder::build() && {
    finished_.push_back(std::move(current_));
    return Quarnel(std::move(finished_));
}

std::string strip_codes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_uncoded_run(text, [&](std::string_view run) { out += run; });
    return out;
}

std::size_t count_visible_chars(std::string_view text) noexcept {
    std::size_t count = 0;
    for_each_uncoded_run(text, [&](std::string_view run) { count += utf8::count(run); });
    return count;
}

StrippedSize stripped_size(const CodePoints& text) noexcept {
    return with_units(text, [](auto units) {
        StrippedSize size;
        for_each_kept_run(units, [&](auto run) {
            size.length += run.size();
            for (const auto unit : run) size.max_code_point = std::max<std::uint32_t>(size.max_code_point, unit);
        });
        return size;
    });
}

void strip_codes_into(const CodePoints& text, void* out, unsigned out_width) noexcept {
    with_units(text, [&](auto units) {
        using Unit = typename decltype(units)::value_type;
        const auto write = [&]<class Out>(Out* to) {
            for_each_kept_run(units, [&](auto run) {
                if constexpr (sizeof(Out) == sizeof(Unit)) {
                    std::memcpy(to, run.data(), run.size_bytes());
                } else {
                    std::copy(run.begin(), run.end(), to);  // every code point fits `Out`
                }
                to += run.size();
            });
        };
        switch (out_width) {
            case 1: write(static_cast<std::uint8_t*>(out)); break;
            case 2: write(static_cast<std::uint16_t*>(out)); break;
            default: write(static_cast<std::uint32_t*>(out)); break;
        }
    });
}

std::size_t count_visible_chars(const CodePoints& text) noexcept {
    return with_units(text, [](auto units) {
        std::size_t count = 0;
        for_each_kept_run(units, [&](auto run) { count += run.size(); });
        return count;
    });
}

}  // namespace quarnel
