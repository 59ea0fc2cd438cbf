/*
 * Cuts translation formats into pieces, looks formats up by key and gathers the keys a JSON
 * document uses. next() returns plain text up to a "%" and hands over to reference() once the
 * position stands on one. Both advance the same position by at least one character per piece, so a
 * loop over next() ends. Text pieces are views into the format, whose characters must outlive
 * them.
 */
#include "core/component/translate.hpp"

#include <algorithm>

namespace quarnel {
namespace {

constexpr std::size_t kMaxArgumentNumber = 99;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool FormatScanner::next(FormatPiece& piece) noexcept {
    if (pos_ == format_.size()) return false;
    const std::size_t percent = format_.find('%', pos_);
    // With no "%" left, npos also differs from pos_, and substr() cuts the count to what remains.
    if (percent != pos_) {
        piece = {FormatPiece::Kind::Text, format_.substr(pos_, percent - pos_), 0};
        pos_ = percent == std::string_view::npos ? format_.size() : percent;
        return true;
    }
    piece = reference();
    return true;
}

// At a "%": "%%", "%s", "%<n>$s" or, for anything else, the "%" as text.
FormatPiece FormatScanner::reference() noexcept {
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
    // At most two digits are read, so "%100$s" stops at 10, finds "0$" instead of "$s" and stays
    // text.
    if (digits > 0 && number >= 1 && number <= kMaxArgumentNumber && rest.substr(digits, 2) == "$s") {
        pos_ += 1 + digits + 2;
        return {FormatPiece::Kind::Argument, {}, number - 1};
    }
    // Only the "%" is consumed: "%d" gives "%", then "d" from the next call.
    pos_ += 1;
    return {FormatPiece::Kind::Text, format_.substr(pos_ - 1, 1), 0};
}

std::optional<std::string_view> TranslationTable::find(std::string_view key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return std::string_view(found->second);
}

std::vector<std::string_view> translation_keys(const JsonValue& root) {
    std::vector<std::string_view> keys;
    // The values still to look into, walked from a list of our own rather than by recursion, so
    // that the depth of the document costs no call stack.
    std::vector<JsonValue> pending{root};
    while (!pending.empty()) {
        // Copied, since pop_back() destroys the element and later pushes may reallocate the list.
        const JsonValue value = pending.back();
        pending.pop_back();
        if (value.kind() == JsonKind::Array) {
            for (const JsonValue element : value.elements()) pending.push_back(element);
            continue;
        }
        if (value.kind() != JsonKind::Object) continue;
        for (const auto& [key, member] : value.members()) {
            if ((key == "translate" || key == "keybind") && member.kind() == JsonKind::String) {
                keys.push_back(member.as_string());
            } else if (key == "extra" || key == "with") {
                pending.push_back(member);
            }
        }
    }
    // unique() drops only adjacent duplicates, so the sort must come first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace quarnel
