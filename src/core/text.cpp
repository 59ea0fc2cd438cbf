#include "core/text.hpp"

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

void append_code(std::string& out, char code) {
    out += kSectionSignUtf8;
    out.push_back(code);
}

}  // namespace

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
        if (s.color && s.color->is_named()) append_code(out, code(s.color->named_color()));
        for_each_style_flag([&](const StyleFlag& flag) {
            if (s.style.*flag.member) append_code(out, flag.legacy_code);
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

}  // namespace quarnel
