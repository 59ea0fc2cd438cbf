// Reading a value tree into spans, with translations: the reader of from_json with translations,
// and of documents too large for the streamed reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/component/component.hpp"
#include "core/component/component_keys.hpp"
#include "core/component/translate.hpp"

namespace quarnel {
namespace {

// The members a component is read by, found in one walk over the object. A repeated key counts by
// its last occurrence, whatever the kind of its value.
struct ComponentMembers {
    std::optional<JsonValue> color;
    std::array<std::optional<JsonValue>, kStyleFlags.size()> flags;
    std::optional<JsonValue> text;
    std::optional<JsonValue> translate;
    std::optional<JsonValue> extra;
    // Read only with translations.
    std::optional<JsonValue> with;
    std::optional<JsonValue> fallback;
    std::optional<JsonValue> score;
    std::optional<JsonValue> keybind;
};

// The value of the last member named `key`, as for every member a component reads.
std::optional<JsonValue> last_member(const JsonValue& object, std::string_view key) {
    std::optional<JsonValue> found;
    for (const auto& [name, value] : object.members()) {
        if (name == key) found = value;
    }
    return found;
}

ComponentMembers find_component_members(const JsonValue& object) {
    ComponentMembers found;
    for (const auto& [key, value] : object.members()) {
        const KeyMeaning meaning = meaning_of(key);
        switch (meaning.member) {
            case Member::Text: found.text = value; break;
            case Member::Translate: found.translate = value; break;
            case Member::Color: found.color = value; break;
            case Member::Extra: found.extra = value; break;
            case Member::Flag: found.flags[meaning.flag] = value; break;
            case Member::With: found.with = value; break;
            case Member::Fallback: found.fallback = value; break;
            case Member::Score: found.score = value; break;
            case Member::Keybind: found.keybind = value; break;
            case Member::Other: break;
        }
    }
    return found;
}

bool is(const std::optional<JsonValue>& value, JsonKind kind) noexcept { return value && value->kind() == kind; }

// Counts what translations add to a read; false, and the read marked, once it passes the limit.
bool admit(ComponentRead& read, std::size_t units) noexcept {
    if (read.over_limit || units > kMaxTranslatedChars - read.translated_chars) {
        read.over_limit = true;
        return false;
    }
    read.translated_chars += units;
    return true;
}

// Reads a value tree into spans. The walk keeps its open work in a list of its own instead of
// recursing, so that nesting, translations inside arguments inside translations included, costs
// heap rather than call stack: a read must work at the depth limit on the smallest thread stack
// Python allows.
class TreeWalk {
public:
    explicit TreeWalk(ComponentRead& read) noexcept : read_(read) {}

    void run(const JsonValue& root, std::optional<TextColor> color, Style style, SpanStore& spans) {
        visit(root, {color, style, &spans});
        while (!frames_.empty() && !read_.over_limit) {
            Frame& top = frames_.back();
            if (auto* elements = std::get_if<Elements>(&top)) {
                if (elements->next == elements->end) {
                    frames_.pop_back();
                    continue;
                }
                const JsonValue value = *elements->next;
                ++elements->next;
                const Inherited inherited = elements->inherited;
                visit(value, inherited);  // may add frames, and move this one: `elements` is not used again
            } else if (auto* rest = std::get_if<ComponentRest>(&top)) {
                const ComponentRest taken = *rest;
                frames_.pop_back();
                finish_component(taken);
            } else {
                step_translation(frames_.size() - 1);
            }
        }
    }

private:
    // What a value's spans inherit, and where they go.
    struct Inherited {
        std::optional<TextColor> color;
        Style style;
        SpanStore* spans;
    };

    // A translation's arguments, each read into spans of its own the first time the format
    // refers to it. Held on the heap, so that the frames reading an argument can write to its
    // spans while the list of frames grows.
    struct Arguments {
        std::vector<JsonValue> values;
        std::vector<SpanStore> spans;
        std::vector<std::size_t> uses_left;  // references to each still to be placed
        std::vector<bool> read;
    };

    // The values of an array (or "extra") still to read.
    struct Elements {
        JsonElements::Iterator next;
        JsonElements::Iterator end;
        Inherited inherited;
    };
    // What a component reads after its translation: run-time contents, then "extra".
    struct ComponentRest {
        std::optional<JsonValue> score;
        std::optional<JsonValue> keybind;
        std::optional<JsonValue> extra;
        Inherited inherited;  // the component's own colour and style
    };
    // A format being written, up to the argument whose spans are being read.
    struct Translation {
        FormatScanner scanner;
        std::string text;  // the text since the last reference, "%%" already turned into "%"
        std::unique_ptr<Arguments> arguments;
        std::size_t pending;  // the argument being read, placed once its frames are done
        Inherited inherited;
    };
    using Frame = std::variant<Elements, ComponentRest, Translation>;
    static constexpr std::size_t kNoArgument = SIZE_MAX;

    void visit(const JsonValue& value, const Inherited& inherited) {
        switch (value.kind()) {
            case JsonKind::String:
                push_component_text(value.as_string(), inherited.color, inherited.style, *inherited.spans,
                                    read_.options);
                break;
            case JsonKind::Array: {
                // A plain sequence: every element inherits from the array's parent, none from its sibling.
                const JsonElements elements = value.elements();
                frames_.push_back(Elements{elements.begin(), elements.end(), inherited});
                break;
            }
            case JsonKind::Object:
                component(value, inherited);
                break;
            case JsonKind::Null:
            case JsonKind::Boolean:
            case JsonKind::Number:
                break;
        }
    }

    // Colour, flags, text, translate, score and keybind, extra: always in this order, whatever
    // the order in the source.
    void component(const JsonValue& object, Inherited inherited) {
        const ComponentMembers members = find_component_members(object);
        if (is(members.color, JsonKind::String)) {
            if (const auto parsed = TextColor::parse(members.color->as_string())) inherited.color = parsed;
        }
        for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
            if (is(members.flags[i], JsonKind::Boolean)) inherited.style.set(kStyleFlags[i].bit, members.flags[i]->as_bool());
        }
        SpanStore& spans = *inherited.spans;
        if (is(members.text, JsonKind::String)) {
            push_component_text(members.text->as_string(), inherited.color, inherited.style, spans, read_.options);
        }
        ComponentRest rest{members.score, members.keybind, members.extra, inherited};
        if (is(members.translate, JsonKind::String)) {
            // A translate component shows its key unless translations give it a format: the key's
            // own, or else its fallback.
            const std::string_view key = members.translate->as_string();
            std::optional<std::string_view> format;
            if (read_.options.translations) {
                format = read_.options.translations->find(key);
                if (!format && is(members.fallback, JsonKind::String)) format = members.fallback->as_string();
            }
            if (format) {
                // Each use of a format counts in full, its references too: scanning it is work as
                // well, and a format that refers to missing arguments only would otherwise cost
                // nothing however often it was used.
                if (!admit(read_, utf8::count(*format))) return;
                frames_.push_back(std::move(rest));
                frames_.push_back(Translation{FormatScanner(*format), {}, arguments(members.with, *format),
                                              kNoArgument, inherited});
                return;
            }
            spans.append(key, inherited.color, inherited.style);
        }
        finish_component(rest);
    }

    // What the game fills in at run time, shown where translations are given (a score's value, a
    // keybind's translation or else its key), then the children.
    void finish_component(const ComponentRest& rest) {
        const Inherited& own = rest.inherited;
        if (read_.options.translations) {
            if (is(rest.score, JsonKind::Object)) {
                const std::optional<JsonValue> value = last_member(*rest.score, "value");
                if (is(value, JsonKind::String)) {
                    push_component_text(value->as_string(), own.color, own.style, *own.spans, read_.options);
                }
            }
            if (is(rest.keybind, JsonKind::String)) {
                const std::string_view key = rest.keybind->as_string();
                if (const auto translation = read_.options.translations->find(key)) {
                    if (!admit(read_, utf8::count(*translation))) return;
                    push_component_text(*translation, own.color, own.style, *own.spans, read_.options);
                } else {
                    own.spans->append(key, own.color, own.style);
                }
            }
        }
        if (is(rest.extra, JsonKind::Array)) {
            const JsonElements children = rest.extra->elements();
            frames_.push_back(Elements{children.begin(), children.end(), own});
        }
    }

    static std::unique_ptr<Arguments> arguments(const std::optional<JsonValue>& with, std::string_view format) {
        auto arguments = std::make_unique<Arguments>();
        if (is(with, JsonKind::Array)) {
            for (const JsonValue element : with->elements()) arguments->values.push_back(element);
        }
        const std::size_t count = arguments->values.size();
        arguments->spans.resize(count);
        arguments->uses_left.assign(count, 0);
        arguments->read.assign(count, false);
        FormatScanner scanner(format);
        for (FormatPiece piece; scanner.next(piece);) {
            if (piece.kind == FormatPiece::Kind::Argument && piece.argument < count) ++arguments->uses_left[piece.argument];
        }
        return arguments;
    }

    // Writes the format of frames_[index] up to the next argument not yet read, whose value then
    // goes to the walk with the argument's own spans as its destination; this frame places those
    // spans when it is on top again. The frame is taken again by index after each visit, which
    // may grow the list of frames.
    void step_translation(std::size_t index) {
        auto* translation = &std::get<Translation>(frames_[index]);
        if (translation->pending != kNoArgument) {
            place(*translation, std::exchange(translation->pending, kNoArgument));
        }
        for (FormatPiece piece; !read_.over_limit && translation->scanner.next(piece);) {
            if (piece.kind == FormatPiece::Kind::Text) {
                translation->text += piece.text;
                continue;
            }
            const Inherited& inherited = translation->inherited;
            push_component_text(translation->text, inherited.color, inherited.style, *inherited.spans,
                                read_.options);
            translation->text.clear();
            Arguments& arguments = *translation->arguments;
            const std::size_t argument = piece.argument;
            if (argument >= arguments.values.size()) continue;  // a reference past the last argument is empty
            if (!arguments.read[argument]) {
                arguments.read[argument] = true;
                translation->pending = argument;
                const std::size_t frames_before = frames_.size();
                visit(arguments.values[argument],
                      {inherited.color, inherited.style, &arguments.spans[argument]});
                if (frames_.size() != frames_before) return;
                translation = &std::get<Translation>(frames_[index]);
                translation->pending = kNoArgument;
            }
            place(*translation, argument);
        }
        if (read_.over_limit) return;
        const Inherited& inherited = translation->inherited;
        push_component_text(translation->text, inherited.color, inherited.style, *inherited.spans, read_.options);
        frames_.pop_back();
    }

    // Appends an argument's spans where the format refers to it. Its last use hands them over;
    // every earlier use copies them, each character and each span counted against the limit,
    // so that empty spans repeated inside arguments cannot grow the work without bound either.
    void place(Translation& translation, std::size_t argument) {
        Arguments& arguments = *translation.arguments;
        SpanStore& read = arguments.spans[argument];
        SpanStore& spans = *translation.inherited.spans;
        if (--arguments.uses_left[argument] == 0) {
            spans.append(read.spans());
            read = SpanStore();
        } else if (admit(read_, utf8::count(read.text()) + read.size() + 1)) {
            spans.append(read.spans());
        }
    }

    ComponentRead& read_;
    std::vector<Frame> frames_;
};

}  // namespace

std::variant<Quarnel, TranslationLimitError> read_component(const JsonValue& root, const ComponentOptions& options) {
    ComponentRead read{options};
    SpanStore spans;
    TreeWalk(read).run(root, std::nullopt, Style{}, spans);
    if (read.over_limit) return TranslationLimitError{};
    spans.shrink_to_fit();
    return Quarnel(std::move(spans));
}

}  // namespace quarnel
