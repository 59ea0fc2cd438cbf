#include "core/text.hpp"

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
    } else if (code == 'k') {
        style.obfuscated = true;
    } else if (code == 'l') {
        style.bold = true;
    } else if (code == 'm') {
        style.strikethrough = true;
    } else if (code == 'n') {
        style.underlined = true;
    } else if (code == 'o') {
        style.italic = true;
    }
}

namespace {

constexpr std::string_view kSectionSignUtf8 = "\u00A7";

void append_code(std::string& out, char code) {
    out += "\u00A7";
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
        if (s.style.bold) append_code(out, 'l');
        if (s.style.italic) append_code(out, 'o');
        if (s.style.underlined) append_code(out, 'n');
        if (s.style.strikethrough) append_code(out, 'm');
        if (s.style.obfuscated) append_code(out, 'k');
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
    std::size_t run_start = 0;
    for (std::size_t sign = text.find(kSectionSignUtf8); sign != std::string_view::npos;
         sign = text.find(kSectionSignUtf8, run_start)) {
        out.append(text, run_start, sign - run_start);
        std::size_t pos = sign + kSectionSignUtf8.size();
        if (pos < text.size()) utf8::decode(text, pos);
        run_start = pos;
    }
    out.append(text, run_start, text.size() - run_start);
    return out;
}

std::size_t count_visible_chars(std::string_view text) noexcept {
    std::size_t count = 0;
    std::size_t run_start = 0;
    for (std::size_t sign = text.find(kSectionSignUtf8); sign != std::string_view::npos;
         sign = text.find(kSectionSignUtf8, run_start)) {
        count += utf8::count(text.substr(run_start, sign - run_start));
        std::size_t pos = sign + kSectionSignUtf8.size();
        if (pos < text.size()) utf8::decode(text, pos);
        run_start = pos;
    }
    return count + utf8::count(text.substr(run_start));
}

}  // namespace quarnel
