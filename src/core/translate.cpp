#include "core/translate.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/utf8.hpp"

namespace quarnel {
namespace {

// One piece of a translation format.
struct FormatPiece {
    enum class Kind : std::uint8_t { Text, Argument };
    Kind kind = Kind::Text;
    std::string_view text;      // Text: characters to show as they are ("%%" gives a lone "%")
    std::size_t argument = 0;  // Argument: the index into "with"
};

constexpr std::size_t kMaxArgumentNumber = 99;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Cuts a format into text and argument references, in order.
class FormatScanner {
public:
    explicit FormatScanner(std::string_view format) noexcept : format_(format) {}

    bool next(FormatPiece& piece) noexcept {
        if (pos_ == format_.size()) return false;
        const std::size_t percent = format_.find('%', pos_);
        if (percent != pos_) {
            piece = {FormatPiece::Kind::Text, format_.substr(pos_, percent - pos_), 0};
            pos_ = percent == std::string_view::npos ? format_.size() : percent;
            return true;
        }
        piece = reference();
        return true;
    }

private:
    // At a "%": "%%", "%s", "%<n>$s" or, for anything else, the "%" as text.
    FormatPiece reference() noexcept {
        const std::string_view rest = format_.substr(pos_ + 1);
        if (!rest.empty() && rest[0] == '%') {
            pos_ += 2;
            return {FormatPiece::Kind::Text, format_.substr(pos_ - 1, 1), 0};
        }
        if (!rest.empty() && rest[0] == 's') {
            pos_ += 2;
            return {FormatPiece::Kind::Argument, {}, positional_++};
        }
        std::size_t digits = 0;
        std::size_t number = 0;
        while (digits < rest.size() && digits < 2 && is_digit(rest[digits])) number = number * 10 + (rest[digits++] - '0');
        if (digits > 0 && number >= 1 && number <= kMaxArgumentNumber && rest.substr(digits, 2) == "$s") {
            pos_ += 1 + digits + 2;
            return {FormatPiece::Kind::Argument, {}, number - 1};
        }
        pos_ += 1;
        return {FormatPiece::Kind::Text, format_.substr(pos_ - 1, 1), 0};
    }

    std::string_view format_;
    std::size_t pos_ = 0;
    std::size_t positional_ = 0;  // the argument the next "%s" takes; numbered references leave it
};

// Counts text that translations add; false, and the read marked, once it passes the limit.
bool admit(ComponentRead& read, std::size_t chars) noexcept {
    if (read.over_limit || chars > kMaxTranslatedChars - read.translated_chars) {
        read.over_limit = true;
        return false;
    }
    read.translated_chars += chars;
    return true;
}


// The arguments of a translation, each read the first time a format refers to it.
class Arguments {
public:
    Arguments(const std::optional<JsonValue>& with, std::string_view format) {
        if (with && with->kind() == JsonKind::Array) {
            for (const JsonValue element : with->elements()) values_.push_back(element);
        }
        spans_.resize(values_.size());
        uses_left_.assign(values_.size(), 0);
        FormatScanner scanner(format);
        for (FormatPiece piece; scanner.next(piece);) {
            if (piece.kind == FormatPiece::Kind::Argument && piece.argument < values_.size()) ++uses_left_[piece.argument];
        }
    }

    // Appends argument `index` (nothing when there is no such argument). Its last use hands over
    // the spans read; every earlier use copies them, counted against the limit.
    void place(std::size_t index, std::optional<TextColor> color, Style style, SpanStore& spans,
               ComponentRead& read) {
        if (index >= values_.size()) return;
        std::optional<SpanStore>& argument = spans_[index];
        if (!argument) {
            argument.emplace();
            extract_spans(values_[index], color, style, *argument, read);
        }
        if (--uses_left_[index] == 0) {
            spans.append(argument->spans());
            *argument = SpanStore();
        } else if (admit(read, utf8::count(argument->text()))) {
            spans.append(argument->spans());
        }
    }

private:
    std::vector<JsonValue> values_;
    std::vector<std::optional<SpanStore>> spans_;
    std::vector<std::size_t> uses_left_;
};

void collect_keys(const JsonValue& value, std::vector<std::string_view>& keys) {
    if (value.kind() == JsonKind::Array) {
        for (const JsonValue element : value.elements()) collect_keys(element, keys);
        return;
    }
    if (value.kind() != JsonKind::Object) return;
    for (const auto& [key, member] : value.members()) {
        if ((key == "translate" || key == "keybind") && member.kind() == JsonKind::String) {
            keys.push_back(member.as_string());
        } else if (key == "extra" || key == "with") {
            collect_keys(member, keys);
        }
    }
}

}  // namespace

std::optional<std::string_view> TranslationTable::find(std::string_view key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return std::string_view(found->second);
}

std::vector<std::string_view> translation_keys(const JsonValue& root) {
    std::vector<std::string_view> keys;
    collect_keys(root, keys);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

void push_translation(std::string_view format, const std::optional<JsonValue>& with, std::optional<TextColor> color,
                      Style style, SpanStore& spans, ComponentRead& read) {
    // Each use of a format counts in full, its references too: scanning it is work as well, and
    // a format that refers to missing arguments only would otherwise cost nothing however often
    // it was used.
    if (!admit(read, utf8::count(format))) return;
    Arguments arguments(with, format);
    std::string text;  // the text since the last reference, "%%" already turned into "%"
    FormatScanner scanner(format);
    for (FormatPiece piece; scanner.next(piece) && !read.over_limit;) {
        if (piece.kind == FormatPiece::Kind::Text) {
            text += piece.text;
            continue;
        }
        push_component_text(text, color, style, spans, read.options);
        text.clear();
        arguments.place(piece.argument, color, style, spans, read);
    }
    push_component_text(text, color, style, spans, read.options);
}

void push_keybind(std::string_view key, std::optional<TextColor> color, Style style, SpanStore& spans,
                  ComponentRead& read) {
    if (const auto translation = read.options.translations->find(key)) {
        if (admit(read, utf8::count(*translation))) push_component_text(*translation, color, style, spans, read.options);
    } else {
        spans.append(key, color, style);
    }
}

}  // namespace quarnel
