// The component tree read from JSON by the game's rules, and written as the game writes it.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/base/hex.hpp"
#include "core/component/component.hpp"
#include "core/component/json.hpp"
#include "core/component/tree.hpp"

namespace quarnel {

namespace {

// --- Numbers ---------------------------------------------------------------------------------

// A JSON number's value as the game's codecs see it: exact when it is an integer within a long.
struct Number {
    bool integral = false;  // exactly an integer from INT64_MIN to INT64_MAX
    // Meaningful only while `integral` is true. It stays 0 for a fraction or an integer outside
    // the range, so callers test the flag before they use it.
    std::int64_t integer = 0;
    // The double nearest to the text. It is filled for integers too, which lets the shadow colour
    // reader use it for a channel written as 1 as well as for one written as 0.5.
    double value = 0;
};

// Reads a number's text (JSON syntax, already checked). The integer test is made on the decimal
// digits, so "1.0" and "1e2" are integers and "1.5" is not, as Java's BigDecimal.longValueExact
// decides.
Number read_number(std::string_view text) {
    Number n;
    std::from_chars(text.data(), text.data() + text.size(), n.value);
    std::size_t i = 0;
    // The sign is kept apart from the digits, since it also decides how large the magnitude may be
    // in the range check below.
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::string digits;
    // Each digit after the point lowers the scale by one, and the exponent is added later. "2.50"
    // gives the digits "250" with scale -2, and "1e2" gives "1" with scale 2.
    long long scale = 0;  // the value is digits * 10^scale
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits += text[i];
            --scale;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
        long long exponent = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // The cap keeps an exponent of many digits from overflowing. A billion is already far
            // outside what the digit count test below accepts for a number of ordinary length, so
            // the exact value no longer matters there.
            exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        }
        scale += exp_negative ? -exponent : exponent;
    }
    // Leading zeros are dropped so that the length of `digits` counts significant digits only.
    // "0.5" is gathered as "05" and becomes "5" with scale -1. When no other digit is found the
    // value is zero whatever its exponent, and `integer` is already 0.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {  // zero
        n.integral = true;
        return n;
    }
    digits.erase(0, first);
    // Trailing zeros are traded against a negative scale. "1.0" goes from "10" at scale -1 to "1"
    // at scale 0, an integer, while "2.50" stops at "25" with scale -1. The loop can't empty the
    // string, because its first digit is not zero by now.
    while (scale < 0 && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    // A scale still negative means a fractional part is left. Otherwise length plus scale is how
    // many decimal digits the integer has: "1e2" has 1 + 2 = 3. INT64_MAX has 19, so a longer one
    // is out of range, and the caller gets the double alone.
    if (scale < 0 || static_cast<long long>(digits.size()) + scale > 19) return n;
    // At most 19 digits: below 10^19, which an unsigned 64-bit integer holds.
    std::uint64_t magnitude = 0;
    for (char d : digits) magnitude = magnitude * 10 + static_cast<unsigned>(d - '0');
    for (long long k = 0; k < scale; ++k) magnitude *= 10;
    // The negative side reaches one further: 2^63 is accepted with a minus sign, as INT64_MIN, and
    // refused without one.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (magnitude > limit) return n;
    n.integral = true;
    // The negation is done on the unsigned value, where it wraps. Negating 2^63 as a signed
    // integer would overflow.
    n.integer = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return n;
}

// Java's Number.intValue() of a JSON number: a long's low 32 bits, else the truncated value's.
std::int32_t java_int_value(const Number& n) {
    // Only the low 32 bits survive, so an unsigned ARGB value is taken as well as a signed one:
    // 4278190080 (FF000000 in hex) becomes -16777216, the same bits.
    if (n.integral) return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n.integer)));
    if (!std::isfinite(n.value)) return 0;
    // fmod brings the magnitude below 2^32 and keeps the sign, so the cast to a 64-bit integer
    // that follows is always in range. 4294967297.5 is truncated to 4294967297, wraps to 1 and
    // gives 1.
    const double wrapped = std::fmod(std::trunc(n.value), 4294967296.0);
    const auto low = static_cast<std::int64_t>(wrapped);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(low)));
}

// A translation argument for a number, converted as the game's JSON reader converts one.
TranslationArgument number_argument(const Number& n) {
    TranslationArgument arg;
    // The order of the tests matters: an integer passes the float test too if it is exact as one,
    // so it has to be taken first. After that, 0.5 survives the trip through float and is a Float,
    // while 0.1 changes on the way and is a Double.
    if (n.integral) {
        arg.kind = TranslationArgument::Kind::Integer;
        arg.integer = n.integer;
    } else if (static_cast<double>(static_cast<float>(n.value)) == n.value) {
        arg.kind = TranslationArgument::Kind::Float;
        arg.number = n.value;
    } else {
        arg.kind = TranslationArgument::Kind::Double;
        arg.number = n.value;
    }
    return arg;
}

// --- Objects ---------------------------------------------------------------------------------

// Every member name the reader looks at, in one table: an object's members are sorted into slots
// by name once, so that each lookup after is an index.
constexpr std::array<std::string_view, 55> kKeyNames{
    "action", "atlas", "block", "bold", "clickEvent", "click_event", "color", "command", "components",
    "contents", "count", "dialog", "entity", "extra", "fallback", "font", "hat", "hoverEvent",
    "hover_event", "id", "insertion", "interpret", "italic", "keybind", "name", "nbt", "obfuscated",
    "object", "objective", "page", "path", "payload", "plain", "player", "score", "selector",
    "separator", "shadow_color", "source", "sprite", "storage", "strikethrough", "tag", "text",
    "translate", "type", "underlined", "url", "uuid", "value", "with", "", "", "", "",
};
// Counts the real names and leaves out the empty entries that pad the table. It also serves as the
// slot that means "no such name", so a name added to the table has to be counted here or the
// lookups won't find it.
constexpr std::size_t kKeyCount = 51;

// A member name's bucket: a hash of its length and three of its characters that puts every name
// of the table in a bucket of its own (checked below), so that finding a name is one comparison.
constexpr std::size_t key_bucket(std::string_view name) noexcept {
    // An empty name has no characters to hash, and the indexing below would run outside it. The
    // caller compares lengths afterwards, so sharing bucket 0 with a real name can't cause a
    // match.
    if (name.empty()) return 0;
    const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
    // For "id" this is 2 + 105 + 6 * 100 + 28 * 100 = 3507, whose low eight bits are 179. A name
    // of one character uses that character for all three positions. The mask keeps the result
    // within the 256 buckets.
    return (name.size() + c(0) + 6 * c(name.size() - 1) + 28 * c(name.size() > 1 ? 1 : 0)) & 255;
}

// Maps a bucket to an index in kKeyNames, with 0xFF for a bucket without a name. It is built at
// compile time, so reaching the throw stops the build. A new name that collides therefore means
// choosing other factors in key_bucket.
constexpr std::array<std::uint8_t, 256> kKeyBuckets = [] {
    std::array<std::uint8_t, 256> buckets{};
    for (auto& b : buckets) b = 0xFF;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        if (buckets[key_bucket(kKeyNames[i])] != 0xFF) throw "two member names share a bucket";
        buckets[key_bucket(kKeyNames[i])] = static_cast<std::uint8_t>(i);
    }
    return buckets;
}();

// Whether `n` bytes (at most 16, as every name of the table) are the same: each length compared
// with a fixed-size memcmp, which the compiler turns into a few word comparisons.
constexpr bool same_short_text(const char* a, const char* b, std::size_t n) noexcept {
    // memcmp can't be used in a constant expression, and K() runs this while compiling, so that
    // case compares string views instead. Both branches give the same answer.
    if (std::is_constant_evaluated()) return std::string_view(a, n) == std::string_view(b, n);
    switch (n) {
#define QUARNEL_SAME(N) \
    case N: return std::memcmp(a, b, N) == 0;
        QUARNEL_SAME(1) QUARNEL_SAME(2) QUARNEL_SAME(3) QUARNEL_SAME(4) QUARNEL_SAME(5) QUARNEL_SAME(6)
        QUARNEL_SAME(7) QUARNEL_SAME(8) QUARNEL_SAME(9) QUARNEL_SAME(10) QUARNEL_SAME(11) QUARNEL_SAME(12)
        QUARNEL_SAME(13) QUARNEL_SAME(14) QUARNEL_SAME(15) QUARNEL_SAME(16)
#undef QUARNEL_SAME
        default: return std::string_view(a, n) == std::string_view(b, n);
    }
}

// The slot of a member name, or kKeyCount for a name the reader never looks at.
constexpr std::size_t key_slot(std::string_view name) noexcept {
    // A bucket proves nothing by itself, since a name outside the table can land in an occupied
    // one. The length is compared first, which rejects many of them cheaply and makes sure that
    // both texts have the number of bytes the comparison reads.
    const std::uint8_t slot = kKeyBuckets[key_bucket(name)];
    if (slot == 0xFF || kKeyNames[slot].size() != name.size()) return kKeyCount;
    return same_short_text(kKeyNames[slot].data(), name.data(), name.size()) ? slot : kKeyCount;
}

// A member name's slot, checked when the program is compiled.
consteval std::size_t K(std::string_view name) {
    // A misspelt name in a call such as K("colour") fails the build here instead of becoming a
    // member that is silently missing at run time. Names passed as plain strings to Members have
    // no such check.
    const std::size_t slot = key_slot(name);
    if (slot == kKeyCount) throw "a member name missing from kKeyNames";
    return slot;
}

// An object's members, each known name's last value; a member set to null counts as absent.
class Members {
public:
    explicit Members(const JsonValue& object) {
        // One pass over the object in source order. A repeated name overwrites its slot, so the
        // last one counts even when it is null: {"text":"a","text":null} ends up with no text.
        for (const JsonMember m : object.members()) {
            const std::size_t slot = key_slot(m.key);
            if (slot == kKeyCount) continue;
            values_[slot] = m.value;
            present_ |= std::uint64_t{1} << slot;
        }
    }
    std::optional<JsonValue> get(std::size_t slot) const {
        // The presence bit is tested before the slot is read, because slots that were not filled
        // hold no member. Null is folded into absence here, so every reader built on this method
        // treats the two alike.
        if ((present_ >> slot & 1) == 0 || values_[slot].kind() == JsonKind::Null) return std::nullopt;
        return values_[slot];
    }
    std::optional<JsonValue> get(std::string_view key) const {
        // For names known only at run time, such as the field names that differ between dialects.
        // It hashes on each call, where the overload taking a slot just indexes. A name outside
        // the table reads as absent.
        const std::size_t slot = key_slot(key);
        return slot == kKeyCount ? std::nullopt : get(slot);
    }
    template <class Key>
    std::optional<std::string_view> string(Key key) const {
        // `Key` may be a slot or a name, as get() has an overload for each. A member of the wrong
        // kind gives the same empty result as a missing one, which is how a single bad member is
        // dropped while the rest of the object is kept.
        const auto v = get(key);
        if (!v || v->kind() != JsonKind::String) return std::nullopt;
        return v->as_string();
    }
    template <class Key>
    std::optional<bool> boolean(Key key) const {
        const auto v = get(key);
        if (!v || v->kind() != JsonKind::Boolean) return std::nullopt;
        return v->as_bool();
    }
    // The first of `keys` that is present.
    std::optional<JsonValue> first(std::initializer_list<std::string_view> keys) const {
        // Only absent or null members are passed over. A present member of an unsuitable kind is
        // still returned, and the caller then rejects it without looking at the later names.
        for (std::string_view key : keys) {
            if (auto v = get(key)) return v;
        }
        return std::nullopt;
    }

private:
    // Each slot has one bit in the 64-bit `present_`, so a larger table needs a wider mask first.
    static_assert(kKeyCount <= 64);
    std::array<JsonValue, kKeyCount> values_;  // only the slots in present_ are set
    std::uint64_t present_ = 0;
};

// An int the game's codecs read from a number, or, where `strings` (the older texts' "value"),
// from a decimal string (Integer.parseInt).
std::optional<std::int64_t> int_from(const JsonValue& v, bool strings = false) {
    if (v.kind() == JsonKind::Number) {
        const Number n = read_number(v.as_string());
        // A value outside an int is refused here, not wrapped as java_int_value does. "1.0" passes
        // as 1, since read_number judges the value and not the spelling.
        if (!n.integral || n.integer < INT32_MIN || n.integer > INT32_MAX) return std::nullopt;
        return n.integer;
    }
    if (!strings || v.kind() != JsonKind::String) return std::nullopt;
    const std::string_view s = v.as_string();
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    // Catches both the empty string and a lone sign. It also makes the later look at s[0] valid.
    if (i == s.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
        // Leaving at the first value past 2^31 keeps the sum from overflowing however long the
        // string is. 2147483648 itself is let through, because with a minus sign it is INT32_MIN.
        // Without one, the range check after the loop refuses it.
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1) return std::nullopt;
    }
    if (s[0] == '-') value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

// Turns JSON values into nodes by recursion and keeps no state between calls. The methods that
// return an optional use "nothing" for "the game would not take this", and their callers then
// leave the field unset or try another form. Depth is not counted here: make_component raises the
// LimitError.
class Reader {
public:
    Component read(const JsonValue& value) {
        Pieces pieces;
        // A node can't be changed once made, so its parts are gathered first and moved in
        // together. Inner components are finished before the one that holds them, and
        // make_component sees their depths.
        read_pieces(value, pieces);
        return make_component(std::move(pieces.content), std::move(pieces.style), std::move(pieces.children));
    }

private:
    // What a node is made of, filled in place before the node is made.
    struct Pieces {
        // The variant's first alternative is TextContent, so pieces that nothing fills in describe
        // an empty text. The null case and the empty array rely on this.
        Content content;
        ComponentStyle style;
        std::vector<Component> children;
    };

    void read_pieces(const JsonValue& value, Pieces& pieces) {
        switch (value.kind()) {
            case JsonKind::String:
            // A number becomes text with its original spelling, so 1.50 shows as "1.50". Only a
            // translation argument keeps a number as a number.
            case JsonKind::Number: pieces.content = TextContent{std::string(value.as_string())}; return;
            case JsonKind::Boolean: pieces.content = TextContent{value.as_bool() ? "true" : "false"}; return;
            case JsonKind::Null: return;  // an empty text
            case JsonKind::Array: read_array(value, pieces); return;
            case JsonKind::Object: read_object(value, pieces); return;
        }
    }

    // [c0, c1, ...]: c0 with c1... after its own children.
    void read_array(const JsonValue& value, Pieces& pieces) {
        // The first element is read into the caller's own pieces, bringing its content, style and
        // children. The rest are appended after those children: [["a","b"],"c"] becomes "a" with
        // the children "b" and "c". A null in first place still takes that role, as an empty text,
        // while later nulls are skipped.
        bool first = true;
        for (const JsonValue element : value.elements()) {
            if (first) {
                read_pieces(element, pieces);
                first = false;
            } else if (element.kind() != JsonKind::Null) {
                pieces.children.push_back(read(element));
            }
        }
    }

    void read_object(const JsonValue& value, Pieces& pieces) {
        const Members m(value);
        // Content and style are read from the same member table independently. An object without
        // usable content still keeps its style and children, around an empty text. An "extra" that
        // is not an array is ignored.
        pieces.content = read_content(m);
        pieces.style = read_style(m);
        if (const auto extra = m.get(K("extra")); extra && extra->kind() == JsonKind::Array) {
            std::size_t count = 0;
            // The elements are counted by walking them. The count includes nulls that the loop
            // below skips, so it is an upper bound for the reservation and not the final size.
            for (auto it = extra->elements().begin(); it != extra->elements().end(); ++it) ++count;
            pieces.children.reserve(count);  // one block, not one per doubling
            for (const JsonValue element : extra->elements()) {
                if (element.kind() == JsonKind::Null) continue;
                pieces.children.push_back(read(element));
            }
        }
    }

    std::optional<Component> component(const Members& m, std::string_view key) {
        const auto v = m.get(key);
        // A null member counts as absent, so the caller leaves its field as it was, which for a
        // separator or a fallback means the default. Any other value gives a component.
        if (!v) return std::nullopt;
        return read(*v);
    }

    // --- Contents ----------------------------------------------------------------------------

    Content read_content(const Members& m) {
        using Try = std::optional<Content> (Reader::*)(const Members&);
        // The game's order when "type" does not choose.
        static constexpr std::array<std::pair<std::string_view, Try>, 7> kOrder{{
            {"text", &Reader::try_text},
            {"translatable", &Reader::try_translatable},
            {"keybind", &Reader::try_keybind},
            {"score", &Reader::try_score},
            {"selector", &Reader::try_selector},
            {"nbt", &Reader::try_nbt},
            {"object", &Reader::try_object},
        }};
        // "type" is a preference and not a demand. With {"type":"text","translate":"k"} the text
        // attempt finds no "text", and the general order below then settles on the translation. An
        // unknown type simply matches no entry.
        if (const auto type = m.string(K("type"))) {
            for (const auto& [name, attempt] : kOrder) {
                if (name != *type) continue;
                if (auto content = (this->*attempt)(m)) return std::move(*content);
            }
        }
        // The first kind whose required members are there wins, so {"text":"a","translate":"b"} is
        // a text. Moving an entry of kOrder changes what such mixed objects mean.
        for (const auto& [name, attempt] : kOrder) {
            if (auto content = (this->*attempt)(m)) return std::move(*content);
        }
        return TextContent{};
    }

    std::optional<Content> try_text(const Members& m) {
        // Only a string counts. {"text":5} has no text content by this rule, and the later kinds
        // get their turn, although a bare 5 outside an object is read as text.
        const auto text = m.string(K("text"));
        if (!text) return std::nullopt;
        return TextContent{std::string(*text)};
    }

    std::optional<Content> try_translatable(const Members& m) {
        const auto key = m.string(K("translate"));
        if (!key) return std::nullopt;
        TranslatableContent t;
        t.key = std::string(*key);
        if (const auto fallback = m.string(K("fallback"))) t.fallback = std::string(*fallback);
        if (const auto with = m.get(K("with")); with && with->kind() == JsonKind::Array) {
            // Nulls are kept as arguments here, unlike in "extra". Dropping one would shift the
            // arguments after it and change which one a numbered placeholder shows.
            for (const JsonValue element : with->elements()) t.args.push_back(argument(element));
        }
        return t;
    }

    TranslationArgument argument(const JsonValue& v) {
        TranslationArgument arg;
        switch (v.kind()) {
            case JsonKind::Number: return number_argument(read_number(v.as_string()));
            case JsonKind::Boolean:
                arg.kind = TranslationArgument::Kind::Boolean;
                arg.boolean = v.as_bool();
                return arg;
            case JsonKind::Null: arg.kind = TranslationArgument::Kind::Null; return arg;
            // Strings, arrays and objects are read as components, and `kind` already starts as
            // Component. Numbers and booleans were handled above so that they stay primitives.
            default: arg.component = read(v); return arg;
        }
    }

    std::optional<Content> try_keybind(const Members& m) {
        const auto key = m.string(K("keybind"));
        if (!key) return std::nullopt;
        return KeybindContent{std::string(*key)};
    }

    std::optional<Content> try_score(const Members& m) {
        const auto score = m.get(K("score"));
        if (!score || score->kind() != JsonKind::Object) return std::nullopt;
        const Members s(*score);
        const auto name = s.string(K("name"));
        const auto objective = s.string(K("objective"));
        // Both names are required. With one missing, the whole score is refused and read_content
        // moves on, so no half-filled score reaches the tree.
        if (!name || !objective) return std::nullopt;
        return ScoreContent{std::string(*name), std::string(*objective)};
    }

    std::optional<Content> try_selector(const Members& m) {
        const auto pattern = m.string(K("selector"));
        if (!pattern) return std::nullopt;
        SelectorContent s;
        s.pattern = std::string(*pattern);
        if (auto separator = component(m, "separator")) s.separator = std::move(*separator);
        return s;
    }

    std::optional<Content> try_nbt(const Members& m) {
        const auto path = m.string(K("nbt"));
        if (!path) return std::nullopt;
        NbtContent n;
        n.path = std::string(*path);
        n.interpret = m.boolean(K("interpret")).value_or(false);
        // `interpret` wins over `plain`, so a node read from JSON doesn't have both set.
        n.plain = !n.interpret && m.boolean(K("plain")).value_or(false);
        if (auto separator = component(m, "separator")) n.separator = std::move(*separator);
        static constexpr std::array<std::pair<std::string_view, NbtSource>, 3> kSources{{
            {"entity", NbtSource::Entity}, {"block", NbtSource::Block}, {"storage", NbtSource::Storage}}};
        // Tries one source and touches `n` only when it succeeds, so a failed attempt leaves
        // nothing behind for the next. A storage must be a resource id and is stored with its
        // namespace ("foo" as "minecraft:foo"). The other two are kept as given.
        const auto source_of = [&](std::string_view key, NbtSource source) -> bool {
            const auto v = m.string(key);
            if (!v) return false;
            if (source == NbtSource::Storage) {
                auto id = resource_id(*v);
                if (!id) return false;
                n.source_value = std::move(*id);
            } else {
                n.source_value = std::string(*v);
            }
            n.source = source;
            return true;
        };
        // The named source is tried first. If its member is missing or refused, the loop after
        // this takes the first source that works in the order entity, block, storage. A path with
        // no source at all is not nbt content.
        if (const auto chosen = m.string(K("source"))) {
            for (const auto& [key, source] : kSources) {
                if (key == *chosen && source_of(key, source)) return n;
            }
        }
        for (const auto& [key, source] : kSources) {
            if (source_of(key, source)) return n;
        }
        return std::nullopt;
    }

    std::optional<Content> try_object(const Members& m) {
        ObjectContent o;
        const auto kind = m.string(K("object"));
        // Checks everything in local values and writes to `o` only at the end, so that a failed
        // sprite leaves a clean object for the player attempt. A missing "atlas" means the
        // default, but one that is not a resource id fails the sprite as a whole.
        const auto atlas = [&]() -> bool {
            const auto sprite = m.string(K("sprite"));
            if (!sprite) return false;
            auto sprite_id = resource_id(*sprite);
            if (!sprite_id) return false;
            std::optional<std::string> atlas_id = std::string("minecraft:blocks");
            if (const auto given = m.string(K("atlas"))) atlas_id = resource_id(*given);
            if (!atlas_id) return false;
            o.kind = ObjectContent::Kind::Atlas;
            o.sprite = std::move(*sprite_id);
            o.atlas = std::move(*atlas_id);
            return true;
        };
        const auto player = [&]() -> bool {
            const auto profile = m.get(K("player"));
            if (!profile) return false;
            if (profile->kind() == JsonKind::String) {
                // A name may have 16 characters. A character takes at most 4 bytes in UTF-8, so
                // more than 64 bytes is already too long, and the first test spares counting
                // through a huge string.
                if (profile->as_string().size() > 16 * 4 || utf8_length(profile->as_string()) > 16) return false;
            } else if (profile->kind() != JsonKind::Object) {
                return false;
            }
            o.kind = ObjectContent::Kind::Player;
            o.player = json_data(*profile);
            o.hat = m.boolean(K("hat")).value_or(true);
            return true;
        };
        bool found = false;
        // "object" works like "type" in read_content: the named form gets the first attempt, and
        // if it fails or is not named, both forms are tried, the sprite before the player.
        if (kind == std::optional<std::string_view>("atlas")) found = atlas();
        else if (kind == std::optional<std::string_view>("player")) found = player();
        if (!found) found = atlas() || player();
        if (!found) return std::nullopt;
        // The fallback is read only once a form has been accepted, so a refused object doesn't pay
        // for building a component. Here "fallback" is a component, whereas a translation's is a
        // plain string.
        if (auto fallback = component(m, "fallback")) o.fallback = std::move(*fallback);
        return o;
    }

    static std::size_t utf8_length(std::string_view s) noexcept {
        std::size_t n = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, which leaves one
        // count for each character: "é" is two bytes and counts as 1.
        for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    }

    // --- Style -------------------------------------------------------------------------------

    ComponentStyle read_style(const Members& m) {
        ComponentStyle style;
        if (const auto color = m.string(K("color"))) style.color = game_color(*color);
        if (const auto shadow = m.get(K("shadow_color"))) style.shadow_color = shadow_color(*shadow);
        // Paired by index with kStyleFlags, so the two must keep the same order and length. With
        // them out of step, "bold" would set some other flag.
        static constexpr std::array<std::size_t, 5> kFlagSlots{K("bold"), K("italic"), K("underlined"),
                                                                K("strikethrough"), K("obfuscated")};
        for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
            // An explicit false is recorded too. It differs from an absent member, because it
            // turns off a flag that would otherwise be inherited from the parent.
            if (const auto on = m.boolean(kFlagSlots[i])) style.set_flag(kStyleFlags[i].bit, *on);
        }
        if (const auto font = m.string(K("font"))) style.font = resource_id(*font);
        if (const auto insertion = m.string(K("insertion"))) style.insertion = std::string(*insertion);
        // The 1.21.5 name first; the older one when the newer is absent or not an event the game
        // takes.
        for (const std::size_t slot : {K("click_event"), K("clickEvent")}) {
            // A rejected event leaves `style.click` null, which sends the loop on to the older
            // name. An accepted one ends it, so "clickEvent" can't replace a valid "click_event".
            // The hover loop works the same way.
            if (const auto v = m.get(slot); v && v->kind() == JsonKind::Object) {
                style.click = click(Members(*v));
                if (style.click) break;
            }
        }
        for (const std::size_t slot : {K("hover_event"), K("hoverEvent")}) {
            if (const auto v = m.get(slot); v && v->kind() == JsonKind::Object) {
                style.hover = hover(Members(*v));
                if (style.hover) break;
            }
        }
        return style;
    }

    static std::optional<std::int32_t> shadow_color(const JsonValue& v) {
        // The packed form: a single number whose low 32 bits are the colour, wrapped when it is
        // too large instead of being refused.
        if (v.kind() == JsonKind::Number) return java_int_value(read_number(v.as_string()));
        if (v.kind() != JsonKind::Array) return std::nullopt;
        std::array<double, 4> channels{};
        std::size_t count = 0;
        for (const JsonValue element : v.elements()) {
            // The test on `count` comes before the write below, so a fifth element is refused
            // before it could land outside the array. The check after the loop refuses fewer than
            // four.
            if (element.kind() != JsonKind::Number || count == 4) return std::nullopt;
            channels[count++] = static_cast<float>(read_number(element.as_string()).value);
        }
        if (count != 4) return std::nullopt;
        const auto channel = [&](std::size_t i) {
            // The value is rounded to a float before the floor, so the arithmetic is single
            // precision. 0.5 gives 127.5 and then 127, and 1 gives 255. Values outside 0 to 1 wrap
            // and are not clamped: 2 gives 510, whose low byte is 254.
            const double scaled = std::floor(static_cast<double>(static_cast<float>(channels[i] * 255.0f)));
            if (!std::isfinite(scaled)) return std::uint32_t{0};
            return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(scaled, 4294967296.0))) & 0xFF;
        };
        // The array lists red, green, blue and alpha, while the packed value has alpha on top. [1,
        // 0.5, 0, 1] becomes FFFF7F00 in hex.
        const std::uint32_t argb = (channel(3) << 24) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
        return static_cast<std::int32_t>(argb);
    }

    std::optional<ClickEvent> click(const Members& m) {
        const auto name = m.string(K("action"));
        if (!name) return std::nullopt;
        // An unknown action or a missing required field drops the whole event, but not the
        // component around it. read_style then tries the older name or leaves the event unset.
        const auto action = click_action_from_name(*name);
        if (!action) return std::nullopt;
        ClickEvent e;
        e.action = *action;
        // Each action's field since 1.21.5, else the older texts' "value".
        const auto field = [&](std::string_view key) { return m.first({key, "value"}); };
        // The newer name settles the matter when it is present. {"url":5,"value":"..."} is
        // refused, because the number is found first and is not a string, and "value" is then not
        // consulted.
        const auto string_field = [&](std::string_view key) -> std::optional<std::string_view> {
            const auto v = field(key);
            if (!v || v->kind() != JsonKind::String) return std::nullopt;
            return v->as_string();
        };
        switch (*action) {
            case ClickAction::OpenUrl: {
                const auto url = string_field("url");
                // The text is checked before it is stored, so an event made here does not hold a
                // URL that is_allowed_url refuses. Commands are treated the same way below.
                if (!url || !is_allowed_url(*url)) return std::nullopt;
                e.value = std::string(*url);
                return e;
            }
            case ClickAction::OpenFile: {
                const auto path = string_field("path");
                if (!path) return std::nullopt;
                e.value = std::string(*path);
                return e;
            }
            case ClickAction::RunCommand:
            case ClickAction::SuggestCommand: {
                const auto command = string_field("command");
                if (!command || !is_allowed_command(*command)) return std::nullopt;
                e.value = std::string(*command);
                return e;
            }
            case ClickAction::ChangePage: {
                // 1.21.5's "page" is a number; the older "value" was a string.
                std::optional<std::int64_t> page;
                // The two names are kept apart because only the older one may hold digits in a
                // string: "value":"3" is page 3, but "page":"3" is refused. A bad "page" does not
                // fall through to "value".
                if (const auto v = m.get(K("page"))) {
                    page = int_from(*v);
                } else if (const auto old = m.get(K("value"))) {
                    page = int_from(*old, true);
                }
                // Pages count from 1, so zero and negative numbers drop the event.
                if (!page || *page < 1) return std::nullopt;
                e.page = *page;
                return e;
            }
            case ClickAction::CopyToClipboard: {
                const auto text = string_field("value");
                if (!text) return std::nullopt;
                e.value = std::string(*text);
                return e;
            }
            case ClickAction::ShowDialog: {
                const auto v = field("dialog");
                if (!v) return std::nullopt;
                // A dialog is either a reference by id, kept in `value`, or an inline object, kept
                // as canonical JSON in `data`. Writer tells them apart by whether `data` is set,
                // so only one is filled.
                if (v->kind() == JsonKind::String) {
                    auto id = resource_id(v->as_string());
                    if (!id) return std::nullopt;
                    e.value = std::move(*id);
                } else if (v->kind() == JsonKind::Object) {
                    e.data = json_data(*v);
                } else {
                    return std::nullopt;
                }
                return e;
            }
            case ClickAction::Custom: {
                // The id has no older spelling to fall back on and is required. The payload is
                // optional and may be of any kind, though a null one counts as absent.
                const auto id_text = m.string(K("id"));
                if (!id_text) return std::nullopt;
                auto id = resource_id(*id_text);
                if (!id) return std::nullopt;
                e.value = std::move(*id);
                if (const auto payload = m.get(K("payload"))) e.data = json_data(*payload);
                return e;
            }
        }
        return std::nullopt;
    }

    std::optional<HoverEvent> hover(const Members& m) {
        const auto name = m.string(K("action"));
        if (!name) return std::nullopt;
        const auto action = hover_action_from_name(*name);
        if (!action) return std::nullopt;
        HoverEvent e;
        e.action = *action;
        switch (*action) {
            case HoverAction::ShowText: {
                // Three names are accepted, the newest first, and any kind of value will do
                // because read() makes a component of each: "contents":["a","b"] gives "a" with
                // the child "b".
                const auto v = m.first({"value", "contents", "text"});
                if (!v) return std::nullopt;
                e.text = read(*v);
                return e;
            }
            case HoverAction::ShowItem: {
                // 1.21.5: the fields inline; 1.16 to 1.21.4: in "contents", an id or an object.
                const Members* fields = &m;
                std::optional<Members> contents;
                if (const auto c = m.get(K("contents"))) {
                    // The short form, where the string is the item id and nothing else can be
                    // given.
                    if (c->kind() == JsonKind::String) {
                        auto id = resource_id(c->as_string());
                        if (!id) return std::nullopt;
                        e.id = std::move(*id);
                        return e;
                    }
                    if (c->kind() != JsonKind::Object) return std::nullopt;
                    contents.emplace(*c);
                    fields = &*contents;
                }
                const auto id_text = fields->string("id");
                if (!id_text) return std::nullopt;
                auto id = resource_id(*id_text);
                if (!id) return std::nullopt;
                e.id = std::move(*id);
                if (const auto count = fields->get("count")) {
                    const auto n = int_from(*count);
                    // A count outside 1 to 99, or one that is not an integer, is dropped alone and
                    // the item is kept. The id above is different: without it there is no event.
                    if (n && *n >= 1 && *n <= 99) e.count = static_cast<std::int32_t>(*n);
                }
                if (const auto components = fields->get("components"); components && components->kind() == JsonKind::Object) {
                    e.components = json_data(*components);
                }
                if (const auto tag = fields->string("tag")) e.tag = std::string(*tag);
                return e;
            }
            case HoverAction::ShowEntity: {
                // 1.21.5: id (the type), uuid, name inline; before: contents {type, id (the
                // uuid), name}.
                const Members* fields = &m;
                std::optional<Members> contents;
                // "id" changes meaning between the dialects: the entity's type in the newer one,
                // its UUID in the older. The two key names are therefore switched together, and
                // only when "contents" is present.
                std::string_view type_key = "id";
                std::string_view uuid_key = "uuid";
                if (const auto c = m.get(K("contents"))) {
                    if (c->kind() != JsonKind::Object) return std::nullopt;
                    contents.emplace(*c);
                    fields = &*contents;
                    type_key = "type";
                    uuid_key = "id";
                }
                const auto type_text = fields->string(type_key);
                if (!type_text) return std::nullopt;
                auto type = resource_id(*type_text);
                if (!type) return std::nullopt;
                e.id = std::move(*type);
                const auto uuid = fields->get(uuid_key);
                if (!uuid) return std::nullopt;
                // The UUID is as necessary as the type, and a malformed one drops the event. The
                // name is optional, and any non-null value for it becomes a component.
                auto ints = uuid_of(*uuid);
                if (!ints) return std::nullopt;
                e.uuid = *ints;
                if (const auto entity_name = fields->get("name")) e.text = read(*entity_name);
                return e;
            }
        }
        return std::nullopt;
    }

    static std::optional<std::array<std::int32_t, 4>> uuid_of(const JsonValue& v) {
        if (v.kind() == JsonKind::String) return uuid_from_text(v.as_string());
        if (v.kind() != JsonKind::Array) return std::nullopt;
        std::array<std::int32_t, 4> ints{};
        std::size_t count = 0;
        for (const JsonValue element : v.elements()) {
            if (element.kind() != JsonKind::Number || count == 4) return std::nullopt;
            const Number n = read_number(element.as_string());
            // Each part must fit a signed int. A part written as unsigned, such as 4294967295, is
            // refused here and not wrapped as a packed shadow colour would be.
            if (!n.integral || n.integer < INT32_MIN || n.integer > INT32_MAX) return std::nullopt;
            ints[count++] = static_cast<std::int32_t>(n.integer);
        }
        if (count != 4) return std::nullopt;
        return ints;
    }
};

// A number as data keeps it: an integer's digits ("-0" as "0"), any other number as the shortest
// form of its double, with ".0" when that looks like an integer. So a number reads back the same
// whichever way it was spelt ("2.50", "1E5"), and whichever side of Python it went through.
void append_canonical_number(std::string& out, std::string_view text) {
    // Integers are copied digit by digit and do not pass through a double, so one with more digits
    // than a double can hold keeps all of them.
    if (text.find_first_of(".eE") == std::string_view::npos) {
        out += text == "-0" ? std::string_view("0") : text;
        return;
    }
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    // `out` already holds what was written earlier, perhaps with points of its own, so the search
    // below starts at this number. "2.00" is written as "2" and gets ".0" back, which keeps it
    // from reading as an integer. "1E5" becomes "1e+05" and needs nothing.
    const std::size_t start = out.size();
    out += number_json(value, false);
    if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
}

// Appends the canonical form of `value`; returns the arrays and objects it nests.
int append_json_data(std::string& out, const JsonValue& value) {
    // A scalar nests nothing and returns 0, and a container returns one more than its deepest
    // element. An empty array is 1 and {"a":[1]} is 2. json_data stores the result next to the
    // text.
    switch (value.kind()) {
        case JsonKind::Null: out += "null"; return 0;
        case JsonKind::Boolean: out += value.as_bool() ? "true" : "false"; return 0;
        case JsonKind::Number: append_canonical_number(out, value.as_string()); return 0;
        case JsonKind::String: append_json_string(out, value.as_string()); return 0;
        case JsonKind::Array: {
            out.push_back('[');
            bool first = true;
            int inner = 0;
            for (const JsonValue element : value.elements()) {
                if (!first) out.push_back(',');
                first = false;
                inner = std::max(inner, append_json_data(out, element));
            }
            out.push_back(']');
            return 1 + inner;
        }
        case JsonKind::Object: {
            std::vector<JsonMember> members;
            for (const JsonMember m : value.members()) members.push_back(m);
            // Sorted by key, the last of a repeated key kept (stable_sort keeps source order among
            // equal keys, so the last is the one before the next key).
            std::stable_sort(members.begin(), members.end(),
                             [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
            out.push_back('{');
            bool first = true;
            int inner = 0;
            for (std::size_t i = 0; i < members.size(); ++i) {
                // Skips every occurrence of a key but the last: {"b":1,"a":2,"b":3} becomes
                // {"a":2,"b":3}. A skipped value adds nothing to the depth either. Commas follow
                // `first` and not the index, because the entry at index 0 may be one of those
                // skipped.
                if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
                if (!first) out.push_back(',');
                first = false;
                append_json_string(out, members[i].key);
                out.push_back(':');
                inner = std::max(inner, append_json_data(out, members[i].value));
            }
            out.push_back('}');
            return 1 + inner;
        }
    }
    return 0;
}

// --- Writing ---------------------------------------------------------------------------------

void append_number(std::string& out, double value, bool single) { out += number_json(value, single); }

// Appends JSON to a string it doesn't own, which must outlive it. `first_` says whether the object
// being written still has no member, and key() uses it to place commas. Whatever opens an inner
// object resets it and has to leave it right for the outer one.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void component(const Component& c) {
        const ComponentNode& node = c.node();
        // Only a plain text can be a bare string. Other contents without style or children fail
        // the get_if and are written as objects, since a string would read back as text.
        if (node.children.empty() && node.style.empty()) {
            if (const auto* text = std::get_if<TextContent>(&node.content)) {
                append_json_string(out_, text->text);
                return;
            }
        }
        out_.push_back('{');
        first_ = true;
        std::visit([&](const auto& content) { this->content(content); }, node.content);
        style(node.style);
        if (!node.children.empty()) {
            key("extra");
            out_.push_back('[');
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (i > 0) out_.push_back(',');
                // "extra" is the last member, so the children may change `first_` freely: nothing
                // but the closing bracket and brace comes after them.
                component(node.children[i]);
            }
            out_.push_back(']');
        }
        out_.push_back('}');
        // An enclosing object already has the member that led here, so its next one needs a comma.
        first_ = false;
    }

    // The style's members, each led by a comma unless it is the object's first.
    void style(const ComponentStyle& s) {
        if (s.color) {
            key("color");
            out_.push_back('"');
            // A named colour is written by its name, and any other as "#" with upper-case
            // hexadecimal digits. game_color accepts both forms when the text is read back.
            if (s.color->is_named()) {
                out_ += name(s.color->named_color());
            } else {
                out_.push_back('#');
                append_hex(out_, s.color->rgb(), HexCase::Upper);
            }
            out_.push_back('"');
        }
        if (s.shadow_color) {
            key("shadow_color");
            out_ += std::to_string(*s.shadow_color);
        }
        for (const StyleFlag& flag : kStyleFlags) {
            // An unset flag is left out, while one set to false is written as false. Leaving that
            // one out would make the component inherit the flag when read back.
            if (const auto on = s.flag(flag.bit)) {
                key(flag.json_key);
                out_ += *on ? "true" : "false";
            }
        }
        extras(s.click, s.hover, s.insertion, s.font);
    }

    void extras(const Indirect<ClickEvent>& click, const Indirect<HoverEvent>& hover,
                const std::optional<std::string>& insertion, const std::optional<std::string>& font) {
        // Shared by style() and append_extras_json, so that a component and a span's extras write
        // these members with the same names and in the same order. Absent ones leave no trace.
        if (click) {
            key("click_event");
            click_event(*click);
        }
        if (hover) {
            key("hover_event");
            hover_event(*hover);
        }
        if (insertion) {
            key("insertion");
            append_json_string(out_, *insertion);
        }
        if (font) {
            key("font");
            append_json_string(out_, *font);
        }
    }

    // For carrying on an object someone else has opened and put a member into: the next key() then
    // starts with a comma.
    void start_members() { first_ = false; }

private:
    void key(std::string_view name) {
        // The name goes out without escaping, so it has to be a plain word such as the fixed names
        // used here. Text that comes from a tree goes through append_json_string instead.
        if (!first_) out_.push_back(',');
        first_ = false;
        out_.push_back('"');
        out_ += name;
        out_ += "\":";
    }
    void string_member(std::string_view name, std::string_view value) {
        key(name);
        append_json_string(out_, value);
    }
    // A nested component, the object state around it kept.
    void nested(const Component& c) {
        // Nested components are written after key(), so the saved value is false. Restoring it
        // makes the next member of the outer object start with a comma, whatever the inner
        // component did.
        const bool saved = first_;
        component(c);
        first_ = saved;
    }

    void content(const TextContent& t) { string_member("text", t.text); }
    void content(const TranslatableContent& t) {
        string_member("translate", t.key);
        if (t.fallback) string_member("fallback", *t.fallback);
        // No arguments means no "with" at all. The reader gives the same empty list for a missing
        // array as for an empty one, so nothing is lost.
        if (t.args.empty()) return;
        key("with");
        out_.push_back('[');
        for (std::size_t i = 0; i < t.args.size(); ++i) {
            if (i > 0) out_.push_back(',');
            const TranslationArgument& arg = t.args[i];
            switch (arg.kind) {
                case TranslationArgument::Kind::Component: nested(arg.component); break;
                case TranslationArgument::Kind::Boolean: out_ += arg.boolean ? "true" : "false"; break;
                case TranslationArgument::Kind::Integer: out_ += std::to_string(arg.integer); break;
                // Both as doubles: a float's shortest form as a float ("0.1") would read back as
                // the double 0.1, another value.
                case TranslationArgument::Kind::Float:
                case TranslationArgument::Kind::Double: append_number(out_, arg.number, false); break;
                case TranslationArgument::Kind::Null: out_ += "null"; break;
            }
        }
        out_.push_back(']');
    }
    void content(const ScoreContent& s) {
        key("score");
        // Written by hand, since its two members are fixed and both present. `first_` keeps
        // describing the outer object and needs no saving.
        out_ += "{\"name\":";
        append_json_string(out_, s.name);
        out_ += ",\"objective\":";
        append_json_string(out_, s.objective);
        out_.push_back('}');
    }
    void content(const SelectorContent& s) {
        string_member("selector", s.pattern);
        if (s.separator) {
            key("separator");
            nested(s.separator);
        }
    }
    void content(const KeybindContent& k) { string_member("keybind", k.key); }
    void content(const NbtContent& n) {
        string_member("nbt", n.path);
        // Both flags are written only when true, because the reader takes a missing one as false.
        if (n.interpret) {
            key("interpret");
            out_ += "true";
        }
        if (n.plain) {
            key("plain");
            out_ += "true";
        }
        if (n.separator) {
            key("separator");
            nested(n.separator);
        }
        // The member's name says which source it is ("entity", "block" or "storage"), so no
        // separate "source" is needed: the reader finds the only one present.
        string_member(nbt_source_name(n.source), n.source_value);
    }
    void content(const ObjectContent& o) {
        if (o.kind == ObjectContent::Kind::Atlas) {
            // The default atlas is left out, and the reader fills in the same id when the member
            // is missing. The two constants have to stay equal, or sprites would change atlas on
            // the way through JSON.
            if (o.atlas != "minecraft:blocks") string_member("atlas", o.atlas);
            string_member("sprite", o.sprite);
        } else {
            key("player");
            // The profile is canonical JSON already, so it is appended as it is. Escaping it would
            // turn an object into a string.
            out_ += o.player.json;
            if (!o.hat) {
                key("hat");
                out_ += "false";
            }
        }
        if (o.fallback) {
            key("fallback");
            nested(o.fallback);
        }
    }

    void click_event(const ClickEvent& e) {
        // The event is an object of its own inside the style, so its first member must have no
        // comma. The outer state is put back once the brace is closed.
        const bool saved = first_;
        out_.push_back('{');
        first_ = true;
        string_member("action", click_action_name(e.action));
        switch (e.action) {
            case ClickAction::OpenUrl: string_member("url", e.value); break;
            case ClickAction::OpenFile: string_member("path", e.value); break;
            case ClickAction::RunCommand:
            case ClickAction::SuggestCommand: string_member("command", e.value); break;
            case ClickAction::ChangePage:
                key("page");
                out_ += std::to_string(e.page);
                break;
            case ClickAction::CopyToClipboard: string_member("value", e.value); break;
            case ClickAction::ShowDialog:
                key("dialog");
                // Mirrors the reader: an inline dialog lives in `data` and is written raw, and a
                // reference lives in `value` and is written as a string.
                if (e.data) out_ += e.data->json;
                else append_json_string(out_, e.value);
                break;
            case ClickAction::Custom:
                string_member("id", e.value);
                // An absent payload is left out and not written as null. The reader treats both
                // alike, so the shorter form loses nothing.
                if (e.data) {
                    key("payload");
                    out_ += e.data->json;
                }
                break;
        }
        out_.push_back('}');
        first_ = saved;
    }

    void hover_event(const HoverEvent& e) {
        const bool saved = first_;
        out_.push_back('{');
        first_ = true;
        string_member("action", hover_action_name(e.action));
        switch (e.action) {
            case HoverAction::ShowText:
                key("value");
                nested(e.text);
                break;
            case HoverAction::ShowItem:
                string_member("id", e.id);
                // A count of 1 is left out, so a single item takes the same form whether or not
                // its source spelled out the count.
                if (e.count != 1) {
                    key("count");
                    out_ += std::to_string(e.count);
                }
                if (e.components) {
                    key("components");
                    out_ += e.components->json;
                }
                if (e.tag) string_member("tag", *e.tag);
                break;
            case HoverAction::ShowEntity:
                string_member("id", e.id);
                // Written as an array of four ints in the order uuid_of reads them, even if the
                // source gave the text form. Both spellings of one UUID therefore give the same
                // output.
                key("uuid");
                out_.push_back('[');
                for (std::size_t i = 0; i < 4; ++i) {
                    if (i > 0) out_.push_back(',');
                    out_ += std::to_string(e.uuid[i]);
                }
                out_.push_back(']');
                // The name is optional for an entity, so a null component is left out here.
                if (e.text) {
                    key("name");
                    nested(e.text);
                }
                break;
        }
        out_.push_back('}');
        first_ = saved;
    }

    std::string& out_;
    bool first_ = true;
};

}  // namespace

Component component_from_json(const JsonValue& value) { return Reader().read(value); }

std::string number_json(double value, bool single) {
    char buffer[64];
    // The buffer is ample: the shortest form of a double takes at most 24 characters. `single`
    // decides which type's shortest form is sought. The float nearest to 0.1 gives "0.1" as a
    // float, but "0.10000000149011612" when its widened value is written as a double.
    const auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                               : std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
    return std::string(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

JsonData json_data(const JsonValue& value) {
    JsonData data;
    // One walk gives both results: the text is appended to `data.json` and the nesting is
    // returned, so the two can't disagree.
    data.depth = append_json_data(data.json, value);
    return data;
}

std::string component_to_json(const Component& component) {
    std::string out;
    Writer(out).component(component);
    return out;
}

void append_extras_json(std::string& out, const SpanExtras* extras) {
    if (extras == nullptr) return;
    Writer writer(out);
    // The caller has an object open with at least one member in it, so each member written here,
    // the first included, needs a leading comma.
    writer.start_members();
    // The shadow colour is written apart because extras() doesn't cover it. It comes before the
    // events, as it does in style(), and brings its own comma since it bypasses key().
    if (extras->shadow_color) {
        out += ",\"shadow_color\":";
        out += std::to_string(*extras->shadow_color);
    }
    writer.extras(extras->click, extras->hover, extras->insertion, extras->font);
}

}  // namespace quarnel
