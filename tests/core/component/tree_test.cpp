/*
 * Checks reading, writing and flattening of styled text components, mostly through tables of JSON
 * inputs and expected strings. Helpers near the top turn JSON into a tree with parse(), then
 * either back into canonical JSON with component_to_json() or into spans with flatten(), which
 * describe() prints as one line apiece. Because the comparisons are on these strings, a change to
 * the writer's member order or to describe() shows up in many tables at once. The later tests
 * build trees directly in C++, to reach the limits on translated length and nesting depth and to
 * measure the stack used when a tree is freed. A last test follows span extras through
 * construction and concatenation.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/hex.hpp"
#include "core/component/json.hpp"
#include "core/component/translate.hpp"
#include "core/component/tree.hpp"
#include "core/text/text.hpp"

namespace quarnel {
namespace {

// Compared with what() character for character by expect_limit_error(), so rewording the library's
// message, or changing the limit it quotes, means changing this line too.
constexpr std::string_view kLimitMessage = "translated text exceeds the limit of 1000000 characters";

// A JSON fault is recorded with ADD_FAILURE, which does not stop the test, and an empty text
// component is returned so that callers inside expressions still get a usable value. The
// comparison that follows then usually fails as well; the first message, which quotes the JSON, is
// the one to read.
Component parse(const std::string& json) {
    auto document = read_json(json);
    if (const auto* fault = std::get_if<JsonFault>(&document)) {
        ADD_FAILURE() << json << ": " << fault->message();
        return text_component("");
    }
    // The component is built from the document's root while the document is still alive in this
    // function. std::get cannot throw here, because the fault alternative has already returned
    // above.
    return component_from_json(std::get<JsonDocument>(document).root());
}

// One read and one write. An input that is already canonical comes back unchanged, which
// TreeDepthLimit relies on when it feeds the writer's own output through this function.
std::string canonical(const std::string& json) { return component_to_json(parse(json)); }

// A span as one line: its text, then what styles it (colour, flags, extras) in braces.
std::string describe(const SpanView& s) {
    // The parts are collected in a fixed order: colour, flags, font, insertion, shadow, click,
    // hover. Expected strings in the flattening tables must follow it, whatever order the JSON
    // members had.
    std::vector<std::string> parts;
    if (s.color) {
        if (s.color->is_named()) {
            parts.emplace_back(name(s.color->named_color()));
        } else {
            // An unnamed colour is printed as a hash and upper-case hex digits, so the JSON colour
            // #123456 reads "#123456" and cannot be confused with a named one such as "red".
            std::string hex = "#";
            append_hex(hex, s.color->rgb(), HexCase::Upper);
            parts.push_back(hex);
        }
    }
    // Flags appear in the order of kStyleFlags, under their JSON names. A flag that is off leaves
    // no trace, so a span cannot show whether it was set to false or left unset; the reader tests
    // check that difference on the tree itself.
    for (const StyleFlag& flag : kStyleFlags) {
        if (s.style.has(flag.bit)) parts.emplace_back(flag.json_key);
    }
    // A null pointer means that the span carries none of the rarer properties. Inside, each is
    // optional in its own right, so a shadow colour of 0 is still printed, as "shadow=0".
    if (const SpanExtras* e = s.extras) {
        if (e->font) parts.push_back("font=" + *e->font);
        if (e->insertion) parts.push_back("insertion=" + *e->insertion);
        if (e->shadow_color) parts.push_back("shadow=" + std::to_string(*e->shadow_color));
        if (e->click) {
            // A page change keeps its target as a number in `page`, while other actions are
            // printed from the string `value`. Printing `value` for a page change would lose the
            // number.
            const bool page = e->click->action == ClickAction::ChangePage;
            parts.push_back("click=" + std::string(click_action_name(e->click->action)) + ":" +
                            (page ? std::to_string(e->click->page) : e->click->value));
        }
        if (e->hover) {
            // A text hover is reduced to its plain text, so its own styling is not visible in the
            // result. For an item or entity hover the id stands for the whole event, and a count,
            // UUID or name is left out.
            const bool text = e->hover->action == HoverAction::ShowText;
            parts.push_back("hover=" + std::string(hover_action_name(e->hover->action)) + ":" +
                            (text ? hover_plain_text(*e->hover) : e->hover->id));
        }
    }
    std::string out(s.text);
    // An unstyled span is its bare text with no braces, which is why expected lists hold entries
    // such as "b" next to "a {red}".
    if (parts.empty()) return out;
    out += " {";
    // The separator goes before each part except the first, giving "a {red bold}" without a stray
    // space before the closing brace.
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? " " : "") + parts[i];
    return out + "}";
}

// Adjacent spans of equal style stay separate entries, so the expected lists also fix where the
// text is cut. With the default options there is no translation table, and a key stands for its
// own text.
std::vector<std::string> flat(const std::string& json, const FlattenOptions& options = {}) {
    std::vector<std::string> out;
    // The flattened text gets a name so that it outlives the loop. Calling spans() on a temporary
    // inside the range-for would not keep that temporary alive while the views are read.
    const Quarnel q = flatten(parse(json), options);
    for (const SpanView s : q.spans()) out.push_back(describe(s));
    return out;
}

// Drops colours and extras, for the tests that care only about which characters are shown.
std::string plain(const std::string& json, const FlattenOptions& options = {}) {
    return flatten(parse(json), options).plain_text();
}

// --- Reading ---------------------------------------------------------------------------------

// The same component in the names before 1.21.5 and after, and what the writer makes of both.
struct DialectCase {
    std::string older;
    std::string newer;
    // This need not equal either input. Ids gain their default namespace, so "pig" is written as
    // "minecraft:pig", and values equal to a default are left out, such as the atlas
    // minecraft:blocks.
    std::string written;
};
// GoogleTest finds PrintTo by argument-dependent lookup when it has to show a parameter. Without
// it a struct like this would be printed as raw bytes, and a failing row would be hard to
// recognise.
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.newer; }

// An empty fixture whose purpose is to carry the parameter type. The suites instantiated below
// share the one test body and differ in their rows.
class TreeDialects : public ::testing::TestWithParam<DialectCase> {};

// Comparing the two written texts is not enough, since a field the writer omits could still differ
// between the trees. The final operator== covers that, and it also tells equality on trees apart
// from equality on text.
TEST_P(TreeDialects, ReadToOneTree) {
    const DialectCase& c = GetParam();
    const Component older = parse(c.older);
    const Component newer = parse(c.newer);
    EXPECT_EQ(component_to_json(older), c.written) << c.older;
    EXPECT_EQ(component_to_json(newer), c.written) << c.newer;
    EXPECT_TRUE(older == newer);
}

// The older form keeps the target in "value" for every action, while the newer one names the
// member after its content: command, url, path, page or dialog. The page also changes type, from
// the string "2" to the number 2. The rows with show_dialog and with mixed names show that the
// member names are accepted independently of the event's own spelling.
INSTANTIATE_TEST_SUITE_P(
    ClickEvents, TreeDialects,
    ::testing::Values(
        DialectCase{R"({"text":"x","clickEvent":{"action":"run_command","value":"/say hi"}})",
                    R"({"text":"x","click_event":{"action":"run_command","command":"/say hi"}})",
                    R"({"text":"x","click_event":{"action":"run_command","command":"/say hi"}})"},
        DialectCase{R"({"text":"x","clickEvent":{"action":"suggest_command","value":"/msg "}})",
                    R"({"text":"x","click_event":{"action":"suggest_command","command":"/msg "}})",
                    R"({"text":"x","click_event":{"action":"suggest_command","command":"/msg "}})"},
        DialectCase{R"({"text":"x","clickEvent":{"action":"change_page","value":"2"}})",
                    R"({"text":"x","click_event":{"action":"change_page","page":2}})",
                    R"({"text":"x","click_event":{"action":"change_page","page":2}})"},
        DialectCase{R"({"text":"x","clickEvent":{"action":"open_url","value":"https://example.com/a?b=c"}})",
                    R"({"text":"x","click_event":{"action":"open_url","url":"https://example.com/a?b=c"}})",
                    R"({"text":"x","click_event":{"action":"open_url","url":"https://example.com/a?b=c"}})"},
        DialectCase{R"({"text":"x","clickEvent":{"action":"open_file","value":"shots/a.png"}})",
                    R"({"text":"x","click_event":{"action":"open_file","path":"shots/a.png"}})",
                    R"({"text":"x","click_event":{"action":"open_file","path":"shots/a.png"}})"},
        DialectCase{R"({"text":"x","clickEvent":{"action":"copy_to_clipboard","value":"c"}})",
                    R"({"text":"x","click_event":{"action":"copy_to_clipboard","value":"c"}})",
                    R"({"text":"x","click_event":{"action":"copy_to_clipboard","value":"c"}})"},
        DialectCase{R"({"text":"x","click_event":{"action":"show_dialog","value":"my:dialog"}})",
                    R"({"text":"x","click_event":{"action":"show_dialog","dialog":"my:dialog"}})",
                    R"({"text":"x","click_event":{"action":"show_dialog","dialog":"my:dialog"}})"},
        // Both dialects in one object.
        DialectCase{R"({"text":"x","clickEvent":{"action":"open_url","value":"https://a.example"},)"
                    R"("hover_event":{"action":"show_text","value":"t"}})",
                    R"({"text":"x","click_event":{"action":"open_url","url":"https://a.example"},)"
                    R"("hoverEvent":{"action":"show_text","contents":"t"}})",
                    R"({"text":"x","click_event":{"action":"open_url","url":"https://a.example"},)"
                    R"("hover_event":{"action":"show_text","value":"t"}})"}));

// For an entity the older "type" becomes "id" and the older "id" becomes "uuid", so the meaning of
// "id" depends on the form being read. A UUID text is packed into four signed 32-bit numbers:
// "1-2-3-4-5" gives 1, then 2 * 65536 + 3 = 131075, then 4 * 65536 = 262144 plus the top 16 bits
// of the last group, which are 0, then 5. Item components come out with their keys sorted at each
// level, so key order in the input does not affect equality.
INSTANTIATE_TEST_SUITE_P(
    HoverEvents, TreeDialects,
    ::testing::Values(
        DialectCase{R"({"text":"x","hoverEvent":{"action":"show_text","contents":"tip"}})",
                    R"({"text":"x","hover_event":{"action":"show_text","value":"tip"}})",
                    R"({"text":"x","hover_event":{"action":"show_text","value":"tip"}})"},
        // Before 1.16 the text was in "value"; in 25w02a it was "text".
        DialectCase{R"({"text":"x","hoverEvent":{"action":"show_text","value":{"text":"tip","color":"red"}}})",
                    R"({"text":"x","hover_event":{"action":"show_text","text":{"text":"tip","color":"red"}}})",
                    R"({"text":"x","hover_event":{"action":"show_text","value":{"text":"tip","color":"red"}}})"},
        DialectCase{R"({"text":"x","hoverEvent":{"action":"show_entity","contents":{"type":"minecraft:player",)"
                    R"("id":[-351136121,-1961211580,-1118969688,416931810],"name":{"text":"kashike"}}}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"minecraft:player",)"
                    R"("uuid":[-351136121,-1961211580,-1118969688,416931810],"name":"kashike"}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"minecraft:player",)"
                    R"("uuid":[-351136121,-1961211580,-1118969688,416931810],"name":"kashike"}})"},
        DialectCase{R"({"text":"x","hoverEvent":{"action":"show_entity","contents":{"type":"pig",)"
                    R"("id":"eb121687-8b1a-4944-bd4d-e0a818d9dfe2"}}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"minecraft:pig",)"
                    R"("uuid":[-351136121,-1961211580,-1118969688,416931810]}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"minecraft:pig",)"
                    R"("uuid":[-351136121,-1961211580,-1118969688,416931810]}})"},
        DialectCase{R"({"text":"x","hover_event":{"action":"show_entity","id":"pig",)"
                    R"("uuid":"EB121687-8B1A-4944-BD4D-E0A818D9DFE2"}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"pig",)"
                    R"("uuid":[-351136121,-1961211580,-1118969688,416931810]}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"minecraft:pig",)"
                    R"("uuid":[-351136121,-1961211580,-1118969688,416931810]}})"},
        // Java's UUID.fromString takes groups shorter than their full width.
        DialectCase{R"({"text":"x","hover_event":{"action":"show_entity","id":"pig","uuid":"1-2-3-4-5"}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"pig","uuid":[1,131075,262144,5]}})",
                    R"({"text":"x","hover_event":{"action":"show_entity","id":"minecraft:pig",)"
                    R"("uuid":[1,131075,262144,5]}})"},
        DialectCase{R"({"text":"x","hoverEvent":{"action":"show_item","contents":"minecraft:diamond"}})",
                    R"({"text":"x","hover_event":{"action":"show_item","id":"minecraft:diamond"}})",
                    R"({"text":"x","hover_event":{"action":"show_item","id":"minecraft:diamond"}})"},
        DialectCase{R"({"text":"x","hoverEvent":{"action":"show_item","contents":{"id":"diamond","count":2}}})",
                    R"({"text":"x","hover_event":{"action":"show_item","id":"minecraft:diamond","count":2}})",
                    R"({"text":"x","hover_event":{"action":"show_item","id":"minecraft:diamond","count":2}})"},
        DialectCase{R"({"text":"x","hoverEvent":{"action":"show_item","contents":{"id":"diamond",)"
                    R"("components":{"minecraft:damage":3,"a":{"z":1,"b":[true,null]}}}}})",
                    R"({"text":"x","hover_event":{"action":"show_item","id":"diamond",)"
                    R"("components":{"a":{"b":[true,null],"z":1},"minecraft:damage":3}}})",
                    R"({"text":"x","hover_event":{"action":"show_item","id":"minecraft:diamond",)"
                    R"("components":{"a":{"b":[true,null],"z":1},"minecraft:damage":3}}})"}));

// A shadow array of zeros with alpha 1.0 becomes 0xFF000000, which is -16777216 as a signed 32-bit
// number. The sprite row shows a default atlas and an explicit one reaching the same tree, with
// the atlas then left out of the output. The last row shows that a list and an "extra" member are
// two spellings of the same parent and child.
INSTANTIATE_TEST_SUITE_P(
    OtherForms, TreeDialects,
    ::testing::Values(
        DialectCase{R"({"text":"s","shadow_color":-16777216})", R"({"text":"s","shadow_color":[0.0,0.0,0.0,1.0]})",
                    R"({"text":"s","shadow_color":-16777216})"},
        DialectCase{R"({"sprite":"block/stone"})",
                    R"({"type":"object","object":"atlas","atlas":"minecraft:blocks","sprite":"minecraft:block/stone"})",
                    R"({"sprite":"minecraft:block/stone"})"},
        DialectCase{R"([{"text":"a","color":"red"},"b"])", R"({"text":"a","color":"red","extra":["b"]})",
                    R"({"text":"a","color":"red","extra":["b"]})"}));

// A JSON text and what the writer makes of the tree read from it.
struct ReadCase {
    std::string json;
    // A text with no style and no children is written as a bare string. An expected "x" or "a" in
    // the tables below therefore means that the other members of the input were rejected or
    // ignored.
    std::string written;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.json; }

// Reused by many instantiations, which GoogleTest tells apart by their first argument. That prefix
// has to be unique for this fixture.
class TreeReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TreeReader, KeepsWhatTheGameKeeps) { EXPECT_EQ(canonical(GetParam().json), GetParam().written) << GetParam().json; }

// In [["a","b"],"c"] the inner list first becomes "a" with the child "b", and then "c" is appended
// to that same component, giving the children b and c. A list inside "extra" is resolved on its
// own instead, so "b" there becomes a child that holds "c". Nulls after the first element are
// skipped, a list of one is just that element, and an empty list is empty text.
INSTANTIATE_TEST_SUITE_P(
    ArrayRule, TreeReader,
    ::testing::Values(
        // The later elements are children of the first, after its own.
        ReadCase{R"([{"text":"a","extra":["x"]},"b",{"text":"c","bold":true}])",
                 R"({"text":"a","extra":["x","b",{"text":"c","bold":true}]})"},
        ReadCase{R"([["a","b"],"c"])", R"({"text":"a","extra":["b","c"]})"},
        ReadCase{R"(["a",null,"b",null])", R"({"text":"a","extra":["b"]})"},
        ReadCase{R"(["a"])", R"("a")"},
        ReadCase{R"([{"translate":"k","color":"red"},"b"])", R"({"translate":"k","color":"red","extra":["b"]})"},
        ReadCase{R"([5,true])", R"({"text":"5","extra":["true"]})"},
        ReadCase{R"([])", R"("")"},
        ReadCase{R"({"text":"a","extra":[["b","c"]]})", R"({"text":"a","extra":[{"text":"b","extra":["c"]}]})"}));

// Numbers used as text keep the spelling of the source: 1.50 does not lose its zero, and 1e3 is
// not expanded. A null at the root gives empty text, but a null child disappears. In the last row
// the writer escapes the quote, the backslash, the newline and the control character, while the
// accented letter comes out unescaped; the expected value is an ordinary literal for that reason.
INSTANTIATE_TEST_SUITE_P(
    Primitives, TreeReader,
    ::testing::Values(ReadCase{"5", R"("5")"}, ReadCase{"1.50", R"("1.50")"}, ReadCase{"-0", R"("-0")"},
                      ReadCase{"true", R"("true")"}, ReadCase{"false", R"("false")"}, ReadCase{"null", R"("")"},
                      ReadCase{R"("s")", R"("s")"}, ReadCase{"{}", R"("")"},
                      ReadCase{R"({"text":"a","extra":[1e3,false,null]})", R"({"text":"a","extra":["1e3","false"]})"},
                      ReadCase{R"({"text":"a\"b\\c\n\u0001\u00e9"})", "\"a\\\"b\\\\c\\n\\u0001\u00e9\""}));

// A "type" wins only when the fields of that kind can be used; otherwise the fixed order decides,
// and it too passes over incomplete kinds. A score without an objective falls through to the
// selector, and an nbt path without a source falls through to the sprite. Among objects a sprite
// is preferred to a player unless "object" says otherwise. A player name may have 16 characters;
// with 17 it is refused and nothing remains but empty text. When "interpret" and "plain" are both
// set, "interpret" is kept.
INSTANTIATE_TEST_SUITE_P(
    ContentType, TreeReader,
    ::testing::Values(
        ReadCase{R"({"type":"translatable","text":"a","translate":"k"})", R"({"translate":"k"})"},
        ReadCase{R"({"type":"keybind","text":"a","keybind":"key.jump"})", R"({"keybind":"key.jump"})"},
        ReadCase{R"({"type":"score","text":"a","score":{"name":"n","objective":"o"}})",
                 R"({"score":{"name":"n","objective":"o"}})"},
        ReadCase{R"({"type":"selector","text":"a","selector":"@p"})", R"({"selector":"@p"})"},
        ReadCase{R"({"type":"nbt","text":"a","nbt":"p","block":"1 2 3"})", R"({"nbt":"p","block":"1 2 3"})"},
        ReadCase{R"({"type":"object","text":"a","sprite":"s"})", R"({"sprite":"minecraft:s"})"},
        ReadCase{R"({"type":"text","translate":"k","text":"a"})", R"("a")"},
        // A type that names no kind, or one whose fields are missing, leaves the choice to the order.
        ReadCase{R"({"type":"nope","keybind":"j","translate":"k"})", R"({"translate":"k"})"},
        ReadCase{R"({"type":"score","keybind":"j"})", R"({"keybind":"j"})"},
        ReadCase{R"({"type":5,"keybind":"j"})", R"({"keybind":"j"})"},
        // Untyped: text, translatable, keybind, score, selector, nbt, object.
        ReadCase{R"({"text":5,"translate":"k"})", R"({"translate":"k"})"},
        ReadCase{R"({"sprite":"s","nbt":"p","entity":"@s","selector":"@a","score":{"name":"n","objective":"o"},)"
                 R"("keybind":"j","translate":"k","text":"t"})",
                 R"("t")"},
        ReadCase{R"({"sprite":"s","nbt":"p","entity":"@s","selector":"@a","score":{"name":"n","objective":"o"},)"
                 R"("keybind":"j","translate":"k"})",
                 R"({"translate":"k"})"},
        ReadCase{R"({"sprite":"s","nbt":"p","entity":"@s","selector":"@a","score":{"name":"n","objective":"o"},)"
                 R"("keybind":"j"})",
                 R"({"keybind":"j"})"},
        ReadCase{R"({"sprite":"s","nbt":"p","entity":"@s","selector":"@a","score":{"name":"n","objective":"o"}})",
                 R"({"score":{"name":"n","objective":"o"}})"},
        ReadCase{R"({"sprite":"s","nbt":"p","entity":"@s","selector":"@a","score":{"name":"n"}})",
                 R"({"selector":"@a"})"},
        ReadCase{R"({"sprite":"s","nbt":"p","entity":"@s"})", R"({"nbt":"p","entity":"@s"})"},
        ReadCase{R"({"sprite":"s","nbt":"p"})", R"({"sprite":"minecraft:s"})"},
        ReadCase{R"({"player":"Notch","sprite":"s"})", R"({"sprite":"minecraft:s"})"},
        ReadCase{R"({"object":"player","player":"Notch","sprite":"s"})", R"({"player":"Notch"})"},
        ReadCase{R"({"player":"ABCDEFGHIJKLMNOP"})", R"({"player":"ABCDEFGHIJKLMNOP"})"},
        ReadCase{R"({"player":"ABCDEFGHIJKLMNOPQ"})", R"("")"},
        ReadCase{R"({"color":"red"})", R"({"text":"","color":"red"})"},
        // The nbt sources: entity, block, storage, unless "source" chooses.
        ReadCase{R"({"nbt":"p","storage":"s","block":"1 2 3","entity":"@s"})", R"({"nbt":"p","entity":"@s"})"},
        ReadCase{R"({"nbt":"p","storage":"s","block":"1 2 3"})", R"({"nbt":"p","block":"1 2 3"})"},
        ReadCase{R"({"nbt":"p","source":"storage","storage":"s","entity":"@s"})",
                 R"({"nbt":"p","storage":"minecraft:s"})"},
        ReadCase{R"({"nbt":"p","storage":"Bad Id"})", R"("")"},
        ReadCase{R"({"nbt":"p","interpret":true,"plain":true,"entity":"@s"})",
                 R"({"nbt":"p","interpret":true,"entity":"@s"})"}));

// What follows the hash is read as one base-16 number with an optional sign, not as digit pairs.
// "#fff" is therefore 0x000FFF and not white, "#00000000ab" is 0xAB however many zeros lead it,
// and "#-0" is black. The value must lie between 0 and 0xFFFFFF, so "#1000000" is one too many.
// Names are matched in lower case exactly, and a rejected colour leaves the component without one.
INSTANTIATE_TEST_SUITE_P(
    Colors, TreeReader,
    ::testing::Values(ReadCase{R"({"text":"a","color":"red"})", R"({"text":"a","color":"red"})"},
                      ReadCase{R"({"text":"a","color":"#ff5555"})", R"({"text":"a","color":"#FF5555"})"},
                      ReadCase{R"({"text":"a","color":"#fff"})", R"({"text":"a","color":"#000FFF"})"},
                      ReadCase{R"({"text":"a","color":"#+FFFFFF"})", R"({"text":"a","color":"#FFFFFF"})"},
                      ReadCase{R"({"text":"a","color":"#-0"})", R"({"text":"a","color":"#000000"})"},
                      ReadCase{R"({"text":"a","color":"#00000000ab"})", R"({"text":"a","color":"#0000AB"})"},
                      ReadCase{R"({"text":"a","color":"RED"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"Red"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"grey"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"#1000000"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"#7FFFFFFF"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"#80000000"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"#-1"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"#"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"#+"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"#0x12"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":"ff5555"})", R"("a")"},
                      ReadCase{R"({"text":"a","color":""})", R"("a")"},
                      ReadCase{R"({"text":"a","color":16711680})", R"("a")"},
                      // Only the bad member goes.
                      ReadCase{R"({"text":"a","color":"RED","bold":true})", R"({"text":"a","bold":true})"}));

// A flag must be a JSON boolean; the string "true" and the number 1 are dropped. An explicit false
// is kept, because it can switch off an inherited flag. A font id gets the namespace minecraft
// when it has none, and it may hold a single colon. Slashes are accepted in the path but not in
// the namespace, as "my_pack:fonts/pixel-2.v1" and "my/pack:x" show.
INSTANTIATE_TEST_SUITE_P(
    FlagsFontsInsertion, TreeReader,
    ::testing::Values(ReadCase{R"({"text":"a","bold":"true","italic":1,"underlined":false})",
                               R"({"text":"a","underlined":false})"},
                      ReadCase{R"({"text":"a","font":"uniform"})", R"({"text":"a","font":"minecraft:uniform"})"},
                      ReadCase{R"({"text":"a","font":"my_pack:fonts/pixel-2.v1"})",
                               R"({"text":"a","font":"my_pack:fonts/pixel-2.v1"})"},
                      ReadCase{R"({"text":"a","font":"Uniform"})", R"("a")"},
                      ReadCase{R"({"text":"a","font":"a:b:c"})", R"("a")"},
                      ReadCase{R"({"text":"a","font":"my pack:x"})", R"("a")"},
                      ReadCase{R"({"text":"a","font":"my/pack:x"})", R"("a")"},
                      ReadCase{R"({"text":"a","font":5,"insertion":"i"})", R"({"text":"a","insertion":"i"})"},
                      ReadCase{R"({"text":"a","insertion":5})", R"("a")"}));

// The event is inserted as it stands, so it must already be valid JSON. Using the same wrapper for
// input and expected output keeps the rows down to the part that differs.
std::string with_click(const std::string& event) { return R"({"text":"x","click_event":)" + event + "}"; }

INSTANTIATE_TEST_SUITE_P(
    ClickMembers, TreeReader,
    ::testing::Values(
        ReadCase{with_click(R"({"action":"open_URL","url":"https://a.example"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"open_link","url":"https://a.example"})"), R"("x")"},
        ReadCase{with_click(R"({"url":"https://a.example"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"open_url","url":"javascript:alert"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"open_url","value":"javascript:alert"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"open_url","url":"ftp://a.example"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"open_url","url":"https://a.example/a b"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"open_url","url":"https://"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"open_url","url":"http://a.example"})"),
                 with_click(R"({"action":"open_url","url":"http://a.example"})")},
        ReadCase{with_click(R"({"action":"open_url","url":"https://)" + std::string(8184, 'a') + R"("})"),
                 with_click(R"({"action":"open_url","url":"https://)" + std::string(8184, 'a') + R"("})")},
        ReadCase{with_click(R"({"action":"open_url","url":"https://)" + std::string(8185, 'a') + R"("})"), R"("x")"},
        ReadCase{with_click(R"({"action":"run_command","command":"/say \u00a7cred"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"run_command","value":"\u00a7"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"run_command","command":"/say \u0007"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"suggest_command","command":"/say\n"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"run_command","command":"/say \u007f"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"run_command","command":"say caf\u00e9 \u0080 \u00a8"})"),
                 with_click("{\"action\":\"run_command\",\"command\":\"say caf\u00e9 \u0080 \u00a8\"}")},
        ReadCase{with_click(R"({"action":"change_page","page":0})"), R"("x")"},
        ReadCase{with_click(R"({"action":"change_page","page":-1})"), R"("x")"},
        ReadCase{with_click(R"({"action":"change_page","value":"0"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"change_page","page":2.5})"), R"("x")"},
        ReadCase{with_click(R"({"action":"change_page","page":2147483648})"), R"("x")"},
        ReadCase{with_click(R"({"action":"change_page","value":"two"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"change_page","page":2.0})"),
                 with_click(R"({"action":"change_page","page":2})")},
        // The page was a string only in "value", before 1.21.5.
        ReadCase{with_click(R"({"action":"change_page","page":"2"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"copy_to_clipboard","value":5})"), R"("x")"},
        ReadCase{with_click(R"({"action":"show_dialog","dialog":"Bad Id"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"show_dialog","dialog":5})"), R"("x")"},
        ReadCase{with_click(R"({"action":"show_dialog","dialog":{"type":"minecraft:notice","title":"T"}})"),
                 with_click(R"({"action":"show_dialog","dialog":{"title":"T","type":"minecraft:notice"}})")},
        ReadCase{with_click(R"({"action":"custom","id":"Bad Id"})"), R"("x")"},
        ReadCase{with_click(R"({"action":"custom","id":"ping","payload":{"b":1,"a":[true,null]}})"),
                 with_click(R"({"action":"custom","id":"minecraft:ping","payload":{"a":[true,null],"b":1}})")},
        // A bad event goes alone; the rest of the style stays.
        ReadCase{R"({"text":"x","bold":true,"click_event":{"action":"open_url","url":"file:///etc"}})",
                 R"({"text":"x","bold":true})"}));

// The counterpart of with_click() for hover events, using the newer member name. Rows that test
// the older name spell out their whole JSON instead.
std::string with_hover(const std::string& event) { return R"({"text":"x","hover_event":)" + event + "}"; }

// A bad id or UUID costs the whole event, but a bad count costs just the count. A UUID in text
// needs five groups, none wider than its full width: four groups fail, and so does a last group of
// 13 digits. As a list it must be exactly four whole numbers within signed 32 bits, so 2147483648
// fails. A count that ends up at the default is not written.
INSTANTIATE_TEST_SUITE_P(
    HoverMembers, TreeReader,
    ::testing::Values(
        ReadCase{with_hover(R"({"action":"show_txt","value":"tip"})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_text"})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"Bad Type","uuid":[1,2,3,4]})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig"})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":"not-a-uuid"})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":"eb121687-8b1a-4944-bd4d"})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":"eb121687-8b1a-4944-bd4d-e0a818d9dfe2a"})"),
                 R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":""})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":[1,2,3]})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":[1,2,3,4,5]})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":[1.5,2,3,4]})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_entity","id":"pig","uuid":[2147483648,2,3,4]})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_item","id":"Diamond"})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_item","contents":"Diamond"})"), R"("x")"},
        ReadCase{with_hover(R"({"action":"show_item","contents":5})"), R"("x")"},
        // The count is read from 1 to 99; outside, the default 1 stands.
        ReadCase{with_hover(R"({"action":"show_item","id":"diamond","count":99})"),
                 with_hover(R"({"action":"show_item","id":"minecraft:diamond","count":99})")},
        ReadCase{with_hover(R"({"action":"show_item","id":"diamond","count":0})"),
                 with_hover(R"({"action":"show_item","id":"minecraft:diamond"})")},
        ReadCase{with_hover(R"({"action":"show_item","id":"diamond","count":100})"),
                 with_hover(R"({"action":"show_item","id":"minecraft:diamond"})")},
        ReadCase{R"({"text":"x","hoverEvent":{"action":"show_item","contents":{"id":"diamond","count":-3}}})",
                 with_hover(R"({"action":"show_item","id":"minecraft:diamond"})")},
        ReadCase{R"({"text":"x","hoverEvent":{"action":"show_item","contents":{"id":"diamond","tag":"{a:1b}"}}})",
                 with_hover(R"({"action":"show_item","id":"minecraft:diamond","tag":"{a:1b}"})")}));

// Null counts as absent. For a repeated member the last one decides, so a red colour followed by a
// null colour leaves no colour. A null under the newer name lets the older name be used, both for
// the event and for the members inside it. Translation arguments are the exception: a null in
// "with" is kept, since removing it would shift the positions that the format refers to.
INSTANTIATE_TEST_SUITE_P(
    NullMembers, TreeReader,
    ::testing::Values(
        ReadCase{R"({"text":"a","color":null})", R"("a")"},
        ReadCase{R"({"color":"red","text":"a","color":null})", R"("a")"},
        ReadCase{R"({"text":"a","bold":null,"font":null,"insertion":null,"shadow_color":null})", R"("a")"},
        ReadCase{R"({"text":null,"translate":"k","fallback":null,"with":null})", R"({"translate":"k"})"},
        ReadCase{R"({"text":"a","extra":null})", R"("a")"},
        ReadCase{R"({"text":"a","extra":[null,"b",null]})", R"({"text":"a","extra":["b"]})"},
        ReadCase{R"({"translate":"k","with":[null]})", R"({"translate":"k","with":[null]})"},
        ReadCase{R"({"text":"a","click_event":null,"clickEvent":{"action":"copy_to_clipboard","value":"c"}})",
                 R"({"text":"a","click_event":{"action":"copy_to_clipboard","value":"c"}})"},
        ReadCase{R"({"text":"a","hover_event":{"action":"show_text","value":null,"contents":"tip"}})",
                 R"({"text":"a","hover_event":{"action":"show_text","value":"tip"}})"},
        ReadCase{R"({"text":"a","click_event":{"action":"open_url","url":null,"value":"https://a.example"}})",
                 R"({"text":"a","click_event":{"action":"open_url","url":"https://a.example"}})"},
        ReadCase{R"({"nbt":"p","entity":null,"block":"1 2 3"})", R"({"nbt":"p","block":"1 2 3"})"},
        ReadCase{R"({"selector":"@a","separator":null})", R"({"selector":"@a"})"}));

// Takes the value as JSON text, so rows can pass a number, a list or something of the wrong type
// alike.
std::string with_shadow(const std::string& value) { return R"({"text":"s","shadow_color":)" + value + "}"; }

// The result is packed with alpha in the top byte, then red, green and blue. [0.2,0.4,0.6,0.8]
// scales to 51, 102, 153 and 204, giving 0xCC336699, or -869046631 when signed. Out-of-range parts
// wrap: 2.0 gives 510, whose low byte is 254, and -0.1 gives floor(-25.5) = -26, whose low byte is
// 230. The list must hold exactly four numbers, and a string or boolean is not a colour here.
INSTANTIATE_TEST_SUITE_P(
    ShadowColor, TreeReader,
    ::testing::Values(
        ReadCase{with_shadow("-16777216"), with_shadow("-16777216")},
        ReadCase{with_shadow("[0.0,0.0,0.0,1.0]"), with_shadow("-16777216")},
        ReadCase{with_shadow("[0,0,0,1]"), with_shadow("-16777216")},
        ReadCase{with_shadow("[1,1,1,1]"), with_shadow("-1")},
        // [R,G,B,A]: the alpha comes last.
        ReadCase{with_shadow("[1.0,0.0,0.0,0.0]"), with_shadow("16711680")},
        ReadCase{with_shadow("[0.2,0.4,0.6,0.8]"), with_shadow("-869046631")},
        ReadCase{with_shadow("[0.5,0.5,0.5,0.5]"), with_shadow("2139062143")},
        // floor(v * 255) & 0xFF, without a range check.
        ReadCase{with_shadow("[2.0,0.0,0.0,1.0]"), with_shadow("-131072")},
        ReadCase{with_shadow("[-0.1,0.0,0.0,1.0]"), with_shadow("-1703936")},
        ReadCase{with_shadow("0"), with_shadow("0")},
        ReadCase{with_shadow("2147483647"), with_shadow("2147483647")},
        ReadCase{with_shadow("[0.0,0.0,1.0]"), R"("s")"},
        ReadCase{with_shadow("[0.0,0.0,0.0,1.0,1.0]"), R"("s")"},
        ReadCase{with_shadow(R"(["0",0,0,1])"), R"("s")"},
        ReadCase{with_shadow(R"("#000000")"), R"("s")"},
        ReadCase{with_shadow("true"), R"("s")"}));

// Looks at the tree directly, because the JSON text does not show how the reader stored a number
// or whether a field was left unset. The parameterised tests of the same name are registered under
// their prefixes, so this plain TEST does not clash with their fixture.
TEST(TreeReader, KeepsTheFieldsItReads) {
    const Component c = parse(
        R"({"translate":"k","fallback":"f","with":["a",1.5,1e20,7,true,null],"color":"#fff","bold":false,)"
        R"("hover_event":{"action":"show_entity","id":"pig","uuid":"eb121687-8b1a-4944-bd4d-e0a818d9dfe2"}})");
    // std::get throws if the reader chose another kind of content, which fails the test before any
    // field is read.
    const auto& t = std::get<TranslatableContent>(c.node().content);
    EXPECT_EQ(t.key, "k");
    EXPECT_EQ(t.fallback, "f");
    // This has to be an ASSERT, since the lines below index six arguments and would read past the
    // end of a shorter list.
    ASSERT_EQ(t.args.size(), 6u);
    EXPECT_EQ(t.args[0].kind, TranslationArgument::Kind::Component);
    // 1.5 can be held exactly by a 32-bit float and is stored as one. 1e20 needs more significant
    // bits than a float has, so it becomes a double. The distinction matters later, when an
    // argument is printed as Java prints its type.
    EXPECT_EQ(t.args[1].kind, TranslationArgument::Kind::Float);
    EXPECT_EQ(t.args[1].number, 1.5);
    EXPECT_EQ(t.args[2].kind, TranslationArgument::Kind::Double);
    EXPECT_EQ(t.args[2].number, 1e20);
    EXPECT_EQ(t.args[3].kind, TranslationArgument::Kind::Integer);
    EXPECT_EQ(t.args[3].integer, 7);
    EXPECT_EQ(t.args[4].kind, TranslationArgument::Kind::Boolean);
    EXPECT_EQ(t.args[5].kind, TranslationArgument::Kind::Null);
    const ComponentStyle& s = c.node().style;
    // "#fff" is the number 0x000FFF, so red is 0x00, green is 0x0F and blue is 0xFF.
    EXPECT_EQ(s.color, TextColor::rgb_color({0x00, 0x0F, 0xFF}));
    // flag() returns an optional. Bold was given as false and holds a value, while italic was not
    // mentioned and holds none; during flattening the first overrides the parent and the second
    // inherits from it.
    EXPECT_EQ(s.flag(StyleBit::Bold), false);
    EXPECT_FALSE(s.flag(StyleBit::Italic).has_value());
    // The pointer-like field is checked with ASSERT because the next lines dereference it.
    ASSERT_TRUE(s.hover);
    EXPECT_EQ(s.hover->id, "minecraft:pig");
    EXPECT_EQ(s.hover->uuid, (std::array<std::int32_t, 4>{-351136121, -1961211580, -1118969688, 416931810}));
    // The four signed numbers turn back into the usual lower-case text: -351136121 is 0xEB121687
    // when read as unsigned, which is the first group.
    EXPECT_EQ(uuid_text(s.hover->uuid), "eb121687-8b1a-4944-bd4d-e0a818d9dfe2");
}

// --- Writing ---------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    CanonicalOutput, TreeReader,
    ::testing::Values(
        ReadCase{R"({"text":"Hello"})", R"("Hello")"},
        // Members in any order come out content, colour, shadow, the five flags, click, hover,
        // insertion, font, extra.
        ReadCase{R"({"extra":["b"],"font":"uniform","insertion":"ins","hoverEvent":{"contents":"tip",)"
                 R"("action":"show_text"},"clickEvent":{"value":"https://example.com","action":"open_url"},)"
                 R"("obfuscated":true,"strikethrough":false,"underlined":true,"italic":false,"bold":true,)"
                 R"("shadow_color":-16777216,"color":"red","text":"a"})",
                 R"({"text":"a","color":"red","shadow_color":-16777216,"bold":true,"italic":false,)"
                 R"("underlined":true,"strikethrough":false,"obfuscated":true,)"
                 R"("click_event":{"action":"open_url","url":"https://example.com"},)"
                 R"("hover_event":{"action":"show_text","value":"tip"},"insertion":"ins",)"
                 R"("font":"minecraft:uniform","extra":["b"]})"},
        ReadCase{R"({"text":"","color":"#abcdef","extra":[{"text":"c"}]})",
                 R"({"text":"","color":"#ABCDEF","extra":["c"]})"},
        ReadCase{R"({"with":["a",{"bold":true,"text":"b"},2,1.5,true,null],"fallback":"f %s","translate":"k"})",
                 R"({"translate":"k","fallback":"f %s","with":["a",{"text":"b","bold":true},2,1.5,true,null]})"},
        ReadCase{R"({"score":{"objective":"o","name":"*"},"color":"gold"})",
                 R"({"score":{"name":"*","objective":"o"},"color":"gold"})"},
        ReadCase{R"({"separator":{"color":"gray","text":"|"},"selector":"@a"})",
                 R"({"selector":"@a","separator":{"text":"|","color":"gray"}})"},
        ReadCase{R"({"storage":"my:store","separator":"; ","interpret":true,"nbt":"a.b"})",
                 R"({"nbt":"a.b","interpret":true,"separator":"; ","storage":"my:store"})"},
        ReadCase{R"({"plain":true,"nbt":"a","entity":"@s"})", R"({"nbt":"a","plain":true,"entity":"@s"})"},
        ReadCase{R"({"fallback":"F","sprite":"item/apple","atlas":"items"})",
                 R"({"atlas":"minecraft:items","sprite":"minecraft:item/apple","fallback":"F"})"},
        ReadCase{R"({"hat":false,"player":{"name":"Notch","id":[1,2,3,4],"name":"Jeb"}})",
                 R"({"player":{"id":[1,2,3,4],"name":"Jeb"},"hat":false})"},
        ReadCase{R"({"hat":true,"player":"Notch"})", R"({"player":"Notch"})"}));

// The tree is put together from structs, so the writer is tested without depending on the reader.
// The members are set in an order unlike the written one, which shows that the output order comes
// from the writer.
TEST(TreeWriter, WritesABuiltTree) {
    ComponentStyle style;
    style.color = TextColor::rgb_color({10, 11, 12});
    // Alpha 0x7F over black keeps the sign bit clear, so this one is written as the positive
    // number 2130706432, in contrast to the opaque shadows elsewhere.
    style.shadow_color = 0x7F000000;
    style.set_flag(StyleBit::Bold, true);
    // Setting false is different from not setting the flag: it is stored and appears in the output
    // as "italic":false.
    style.set_flag(StyleBit::Italic, false);
    style.font = "minecraft:alt";
    style.insertion = "i";
    // For a page change the number 3 is what gets written; the empty string in the value slot does
    // not appear in the output.
    style.click = ClickEvent{ClickAction::ChangePage, "", 3, std::nullopt};
    HoverEvent hover;
    hover.action = HoverAction::ShowText;
    // The hover text has a child of its own, so the expected value is an object with "extra". A
    // childless, unstyled one would have been shortened to a string.
    hover.text = text_component("tip", {}, {text_component("!")});
    style.hover = hover;
    ComponentStyle red;
    red.color = TextColor::named(NamedColor::Red);
    const Component c = text_component("a", style, {text_component("b"), text_component("c", red)});
    EXPECT_EQ(component_to_json(c),
              R"({"text":"a","color":"#0A0B0C","shadow_color":2130706432,"bold":true,"italic":false,)"
              R"("click_event":{"action":"change_page","page":3},)"
              R"("hover_event":{"action":"show_text","value":{"text":"tip","extra":["!"]}},"insertion":"i",)"
              R"("font":"minecraft:alt","extra":["b",{"text":"c","color":"red"}]})");
}

class TreeRoundTrip : public ::testing::TestWithParam<std::string> {};

// Two properties are checked. Writing the re-read tree must give the same text again, so the
// written form is stable, and the trees must be equal, so nothing was lost on the way even if the
// text looks the same.
TEST_P(TreeRoundTrip, ReadsBackItsOwnOutput) {
    const Component first = parse(GetParam());
    const std::string written = component_to_json(first);
    const Component again = parse(written);
    EXPECT_EQ(component_to_json(again), written) << GetParam();
    EXPECT_TRUE(first == again) << written;
}

// The rows favour values that are easy to damage in a round trip: the signed 64-bit extremes, an
// integer beyond that range, a negative zero, escaped and surrogate-pair characters, and empty
// strings given explicitly as separator or insertion. Nested lists and the older event names are
// included too; they change shape on the first write and have to stay put after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TreeRoundTrip,
    ::testing::Values(
        R"("plain")", R"("")", R"("\u00a7cred \"quoted\" \\ \t\u0000 \ud83d\ude00")", "42", "null",
        R"({"text":"a","color":"#00ff7f","bold":false,"extra":[{"text":"b","italic":true,"extra":["c",["d","e"]]}]})",
        R"([{"text":"a","color":"red"},"b",{"translate":"k"}])",
        R"({"translate":"t","fallback":"%s","with":[1.0,1.5,0.1,1e20,9.5367431640625e-7,-0.0,12345678901234567890,)"
        R"(9223372036854775807,-9223372036854775808,true,false,null,"s",{"keybind":"key.jump"},["x","y"]]})",
        R"({"score":{"name":"*","objective":"kills"},"extra":["!"]})",
        R"({"selector":"@e[type=pig]","separator":{"text":", ","color":"dark_gray"}})",
        R"({"nbt":"Inventory[0]","block":"~ ~1 ~","interpret":true,"separator":""})",
        R"({"nbt":"x","storage":"ns:path/to","plain":true})",
        R"({"sprite":"gui/icon","atlas":"minecraft:gui","fallback":{"text":"[i]","bold":true}})",
        R"({"player":{"name":"Notch","properties":[{"name":"textures","value":"abc"}]},"hat":false})",
        R"({"text":"s","shadow_color":[0.25,0.5,0.75,1.0],"obfuscated":true,"strikethrough":true})",
        R"({"text":"x","clickEvent":{"action":"change_page","value":"7"},"insertion":"in\"s"})",
        R"({"text":"x","click_event":{"action":"custom","id":"a:b","payload":[1,{"k":"v"},"s"]}})",
        R"({"text":"x","click_event":{"action":"show_dialog","dialog":{"type":"notice","body":[]}}})",
        R"({"text":"x","click_event":{"action":"open_file","path":"C:\\shots\\a.png"}})",
        R"({"text":"x","hoverEvent":{"action":"show_entity","contents":{"type":"pig","id":[1,2,3,4],)"
        R"("name":{"translate":"entity.pig","color":"pink"}}}})",
        R"({"text":"x","hover_event":{"action":"show_item","id":"stick","count":64,)"
        R"("components":{"minecraft:custom_name":"\"n\""}}})",
        R"({"text":"x","hover_event":{"action":"show_text","value":[{"text":"a","underlined":true},"b"]}})",
        R"({"text":"x","font":"alt","insertion":"","extra":[{"text":"","font":"minecraft:default"}]})"));

// --- Flattening ------------------------------------------------------------------------------

struct FlattenCase {
    std::string json;
    // Written in the format of describe(), in reading order, with one entry for each span that
    // flatten() yields.
    std::vector<std::string> spans;
};
void PrintTo(const FlattenCase& c, std::ostream* os) { *os << c.json; }

// Carries the rows for inheritance and for what each kind of content displays. It uses the default
// flattening options, so no translations are involved.
class TreeFlatten : public ::testing::TestWithParam<FlattenCase> {};

TEST_P(TreeFlatten, ShowsWhatTheGameShows) { EXPECT_EQ(flat(GetParam().json), GetParam().spans) << GetParam().json; }

// A run of members without surrounding braces, to be spliced between a "text" member and an
// "extra" member. It sets every property that describe() can print, so a property lost in
// inheritance cannot go unnoticed.
const std::string kFullStyle =
    R"("color":"red","shadow_color":-16777216,"bold":true,"italic":true,"underlined":true,)"
    R"("strikethrough":true,"obfuscated":true,"font":"alt","insertion":"ins",)"
    R"("click_event":{"action":"run_command","command":"/go"},"hover_event":{"action":"show_text","value":"tip"})";
// What describe() makes of kFullStyle, with the closing brace but not the opening one, because the
// rows prepend the text and " {" themselves. The order is that of describe(), so the shadow comes
// after the insertion here although it comes second in the JSON.
const std::string kFullStyleSpan =
    "red bold italic underlined strikethrough obfuscated font=minecraft:alt insertion=ins shadow=-16777216 "
    "click=run_command:/go hover=show_text:tip}";

// A component's own text comes before its children's, and children take over whatever they do not
// set. A component with empty or absent text yields no span but still passes its style on, as the
// row ending in "c" shows. Replacement is per property: the child with a new colour and font keeps
// the inherited flags. In " and  {red}" the first space after "and" belongs to the text and the
// second comes from describe().
INSTANTIATE_TEST_SUITE_P(
    Inheritance, TreeFlatten,
    ::testing::Values(
        FlattenCase{R"([{"text":"a","color":"red"},"b"])", {"a {red}", "b {red}"}},
        // The list shorthand appends to the first element, not to the component around it.
        FlattenCase{R"([{"text":"","extra":[{"text":"a","color":"red"}]},{"text":"b"}])", {"a {red}", "b"}},
        FlattenCase{R"({"text":"a",)" + kFullStyle + R"(,"extra":["b",{"extra":["c"]}]})",
                    {"a {" + kFullStyleSpan, "b {" + kFullStyleSpan, "c {" + kFullStyleSpan}},
        // An explicit false overrides an inherited true.
        FlattenCase{R"({"text":"a",)" + kFullStyle +
                        R"(,"extra":[{"text":"b","bold":false,"italic":false,"underlined":false,)"
                        R"("strikethrough":false,"obfuscated":false,"extra":["c"]}]})",
                    {"a {" + kFullStyleSpan,
                     "b {red font=minecraft:alt insertion=ins shadow=-16777216 click=run_command:/go hover=show_text:tip}",
                     "c {red font=minecraft:alt insertion=ins shadow=-16777216 click=run_command:/go hover=show_text:tip}"}},
        FlattenCase{R"({"text":"a",)" + kFullStyle +
                        R"(,"extra":[{"text":"b","color":"#123456","shadow_color":0,"font":"uniform",)"
                        R"("insertion":"other","click_event":{"action":"copy_to_clipboard","value":"c"},)"
                        R"("hover_event":{"action":"show_item","id":"stick"}}]})",
                    {"a {" + kFullStyleSpan,
                     "b {#123456 bold italic underlined strikethrough obfuscated font=minecraft:uniform insertion=other "
                     "shadow=0 click=copy_to_clipboard:c hover=show_item:minecraft:stick}"}},
        // Translation arguments, separators aside, and an object's fallback take the style of
        // the component that shows them.
        FlattenCase{R"({"translate":"%s and %s","color":"red","with":["a",{"text":"b","bold":true}]})",
                    {"a {red}", " and  {red}", "b {red bold}"}},
        FlattenCase{R"({"sprite":"s","italic":true,"fallback":{"text":"F","color":"gold"}})", {"F {gold italic}"}},
        FlattenCase{R"({"selector":"@a","underlined":true,"extra":["!"]})", {"@a {underlined}", "! {underlined}"}}));

// A selector shows its pattern and ignores its separator, while a score or nbt component shows
// nothing of its own and still styles its children. For sprites the default parts are shortened
// away: the atlas minecraft:blocks is not mentioned, and minecraft:items becomes "@items", but a
// foreign namespace stays in full. A fallback replaces the bracketed description altogether, and
// it may hold several styled pieces.
INSTANTIATE_TEST_SUITE_P(
    Displays, TreeFlatten,
    ::testing::Values(FlattenCase{R"({"keybind":"key.jump"})", {"key.jump"}},
                      FlattenCase{R"({"selector":"@a[limit=1]","separator":{"text":"|"}})", {"@a[limit=1]"}},
                      FlattenCase{R"({"score":{"name":"*","objective":"o"},"color":"red","extra":["x"]})", {"x {red}"}},
                      FlattenCase{R"({"nbt":"a.b","entity":"@s","interpret":true,"extra":["x"]})", {"x"}},
                      FlattenCase{R"({"sprite":"block/stone"})", {"[block/stone]"}},
                      FlattenCase{R"({"sprite":"item/apple","atlas":"minecraft:items"})", {"[item/apple@items]"}},
                      FlattenCase{R"({"sprite":"my:thing","atlas":"my:atlas"})", {"[my:thing@my:atlas]"}},
                      FlattenCase{R"({"player":"Notch"})", {"[Notch head]"}},
                      FlattenCase{R"({"player":{"id":[1,2,3,4],"name":"Notch"}})", {"[Notch head]"}},
                      FlattenCase{R"({"player":{"id":[1,2,3,4]}})", {"[unknown player head]"}},
                      FlattenCase{R"({"sprite":"block/stone","fallback":"stone"})", {"stone"}},
                      FlattenCase{R"({"player":"Notch","fallback":["N",{"text":"!","bold":true}]})", {"N", "! {bold}"}},
                      // Hover texts are not shown.
                      FlattenCase{R"({"text":"a","hover_event":{"action":"show_text","value":"tip"}})",
                                  {"a {hover=show_text:tip}"}}));

// Built afresh for each caller and returned by value, so one test cannot disturb another's table.
TranslationTable sample_table() {
    TranslationTable table;
    // Each key stands for one shape of format string, valid or not, so that a row in the table
    // below can point at it by name. The keybind entry sits in the same table because a keybind
    // looks up its key there as well.
    const std::pair<const char*, const char*> formats[] = {
        {"t.pct", "%s%%"},        {"t.swap", "%2$s %1$s"},     {"t.d", "%d"},         {"t.two", "%s %s"},
        {"t.hundred", "100%"},    {"t.mixed", "%1$s %s"},      {"t.walk", "%s %1$s %s"}, {"t.pctpos", "%1$%"},
        {"t.zero", "%0$s"},       {"t.trail", "%s %"},         {"t.stray", "%s is 50 % off"}, {"t.upper", "%S"},
        {"t.escaped", "%%s"},     {"t.range", "%3$s"},         {"t.dollar", "%1$"},   {"t.plain", "Just text"},
        {"t.coded", "\u00a7cred %s"}, {"key.jump", "Space"},
    };
    for (const auto& [key, format] : formats) table.add(key, format);
    return table;
}

struct TranslateCase {
    std::string json;
    // The text expected when sample_table() is supplied. Comparing it with the next field
    // separates the effect of the lookup from that of the formatting rule.
    std::string with_table;
    // The text expected without a table, where the fallback or else the key is used as the format.
    // A key without a percent sign shows as itself and its arguments are not displayed.
    std::string without_table;
};
void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.json; }

class TreeTranslations : public ::testing::TestWithParam<TranslateCase> {};

// Each row is flattened twice, and a row whose two expectations agree shows that the table made no
// difference to it.
TEST_P(TreeTranslations, FormatByTheGamesRule) {
    const TranslationTable table = sample_table();
    FlattenOptions options;
    // The options hold a pointer and not a copy, so the table is a local that outlives the flatten
    // calls below it.
    options.translations = &table;
    EXPECT_EQ(plain(GetParam().json, options), GetParam().with_table) << GetParam().json;
    EXPECT_EQ(plain(GetParam().json), GetParam().without_table) << GetParam().json;
}

// Unnumbered placeholders keep a counter of their own that numbered ones do not advance: "%s %1$s
// %s" with a and b gives "a a b". A bad placeholder spoils the entire format, so "%s %s" with a
// single argument shows both placeholders raw and not "a %s". Surplus arguments are ignored. A
// translation that fails this way does not fall back: with t.two the raw translation "%s %s" is
// shown, not the fallback "%s/%s".
INSTANTIATE_TEST_SUITE_P(
    Formats, TreeTranslations,
    ::testing::Values(
        TranslateCase{R"({"translate":"t.pct","with":["a"]})", "a%", "t.pct"},
        TranslateCase{R"({"translate":"t.swap","with":["a","b"]})", "b a", "t.swap"},
        TranslateCase{R"({"translate":"t.swap","with":["a","b","c"]})", "b a", "t.swap"},
        TranslateCase{R"({"translate":"t.mixed","with":["a","b"]})", "a a", "t.mixed"},
        TranslateCase{R"({"translate":"t.walk","with":["a","b"]})", "a a b", "t.walk"},
        TranslateCase{R"({"translate":"t.escaped","with":["a"]})", "%s", "t.escaped"},
        TranslateCase{R"({"translate":"t.plain","with":["a"]})", "Just text", "t.plain"},
        // Anything else with a "%", or an index out of range, shows the format raw.
        TranslateCase{R"({"translate":"t.d","with":[1]})", "%d", "t.d"},
        TranslateCase{R"({"translate":"t.two","with":["a"]})", "%s %s", "t.two"},
        TranslateCase{R"({"translate":"t.hundred"})", "100%", "t.hundred"},
        TranslateCase{R"({"translate":"t.pctpos","with":["a"]})", "%1$%", "t.pctpos"},
        TranslateCase{R"({"translate":"t.zero","with":["a"]})", "%0$s", "t.zero"},
        TranslateCase{R"({"translate":"t.trail","with":["a"]})", "%s %", "t.trail"},
        TranslateCase{R"({"translate":"t.stray","with":["a"]})", "%s is 50 % off", "t.stray"},
        TranslateCase{R"({"translate":"t.upper","with":["a"]})", "%S", "t.upper"},
        TranslateCase{R"({"translate":"t.range","with":["a","b"]})", "%3$s", "t.range"},
        TranslateCase{R"({"translate":"t.dollar","with":["a"]})", "%1$", "t.dollar"},
        // The format is the translation, else the fallback, else the key.
        TranslateCase{R"({"translate":"t.swap","fallback":"no","with":["a","b"]})", "b a", "no"},
        TranslateCase{R"({"translate":"x.y","fallback":"%s has %s","with":["Alex",3]})", "Alex has 3", "Alex has 3"},
        TranslateCase{R"({"translate":"no.such.key","with":["a"]})", "no.such.key", "no.such.key"},
        TranslateCase{R"({"translate":"%2$s-%1$s","with":["a","b"]})", "b-a", "b-a"},
        TranslateCase{R"({"translate":"t.swap","with":[{"translate":"t.pct","with":["x"]},"y"]})", "y x%", "t.swap"},
        TranslateCase{R"({"translate":"t.two","fallback":"%s/%s","with":["a"]})", "%s %s", "%s/%s"},
        TranslateCase{R"({"keybind":"key.jump"})", "Space", "key.jump"},
        TranslateCase{R"({"keybind":"key.unknown"})", "key.unknown", "key.unknown"}));

// In "red  {red}" the span's text is "red " with its trailing space, which follows the code in the
// format. The argument is a component of its own, so it starts again from the translation's blue
// and adds its bold.
TEST(TreeTranslations, FormatPiecesAreStringsOfTheirOwn) {
    const TranslationTable table = sample_table();
    FlattenOptions options;
    options.translations = &table;
    // A code in the format colours the format's text only, not the argument after it.
    EXPECT_EQ(flat(R"({"translate":"t.coded","color":"blue","with":[{"text":"a","bold":true}]})", options),
              (std::vector<std::string>{"red  {red}", "a {blue bold}"}));
}

struct ArgumentCase {
    // JSON source text and not a parsed number, because the spelling is part of what is tested:
    // 1.0, 1e7 and 100.0e-2 reach the reader in different forms.
    std::string number;
    std::string shown;
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.number; }

class TreeArguments : public ::testing::TestWithParam<ArgumentCase> {};

// The key itself is the format. The angle brackets mark where the argument begins and ends, so an
// empty or padded result would be visible in the comparison.
TEST_P(TreeArguments, ShowAsJavaPrintsThem) {
    EXPECT_EQ(plain(R"({"translate":"<%s>","with":[)" + GetParam().number + "]}"), "<" + GetParam().shown + ">");
}

// A value that is whole and fits a signed 64-bit integer prints as an integer, so 1.0 gives "1",
// 1e7 gives "10000000" and -0.0 gives "0". The others follow Java's rule of switching to an
// exponent below 0.001 and from ten million up, hence 0.001 but 5.0E-4. 9223372036854775808 is one
// past the integer range and is exactly 2^63, so it prints with a float's few digits, while
// 12345678901234567890 is not exact as a float and prints with a double's.
INSTANTIATE_TEST_SUITE_P(
    Primitives, TreeArguments,
    ::testing::Values(ArgumentCase{"1.0", "1"}, ArgumentCase{"1.5", "1.5"}, ArgumentCase{"true", "true"},
                      ArgumentCase{"false", "false"}, ArgumentCase{"1e20", "1.0E20"}, ArgumentCase{"null", "null"},
                      ArgumentCase{"-0.0", "0"}, ArgumentCase{"100.0e-2", "1"}, ArgumentCase{"1e7", "10000000"},
                      ArgumentCase{"-2.5", "-2.5"}, ArgumentCase{"0.1", "0.1"}, ArgumentCase{"0.001", "0.001"},
                      ArgumentCase{"0.0005", "5.0E-4"}, ArgumentCase{"1e-5", "1.0E-5"},
                      ArgumentCase{"9999999.5", "9999999.5"}, ArgumentCase{"12345678.5", "1.23456785E7"},
                      ArgumentCase{"9223372036854775807", "9223372036854775807"},
                      ArgumentCase{"-9223372036854775808", "-9223372036854775808"},
                      // Exact as a float: shown as Float.toString shows it.
                      ArgumentCase{"9.5367431640625e-7", "9.536743E-7"},
                      ArgumentCase{"9223372036854775808", "9.223372E18"},
                      ArgumentCase{"1267650600228229401496703205376", "1.2676506E30"},
                      ArgumentCase{"12345678901234567890", "1.2345678901234567E19"}));

struct CodesCase {
    // The sources are ordinary literals and not raw ones, so the section sign reaches the parser
    // as a real character and not as a JSON escape.
    std::string json;
    std::vector<std::string> as_drawn;
    std::vector<std::string> by_inheritance;
};
void PrintTo(const CodesCase& c, std::ostream* os) { *os << c.json; }

class TreeLegacyCodes : public ::testing::TestWithParam<CodesCase> {};

// Both rules run on the same JSON, so a row documents exactly where they part. Rows with two equal
// lists fix behaviour that must not depend on the option.
TEST_P(TreeLegacyCodes, FollowTheChosenRule) {
    FlattenOptions drawn;
    drawn.game_codes = true;
    FlattenOptions inherited;
    inherited.game_codes = false;
    EXPECT_EQ(flat(GetParam().json, drawn), GetParam().as_drawn) << GetParam().json;
    EXPECT_EQ(flat(GetParam().json, inherited), GetParam().by_inheritance) << GetParam().json;
}

// In the second row the inherited italic meets codes for bold, red and italic. As drawn, red
// removes both flags, leaving B plain red, and the later code brings italic back for C. By
// inheritance, red removes the bold that came from a code but not the italic that came from the
// component, so B is red and italic. Codes touch colour and flags alone; the insertion in the last
// row survives them and passes to the child.
INSTANTIATE_TEST_SUITE_P(
    Texts, TreeLegacyCodes,
    ::testing::Values(
        // As drawn, a colour code clears every flag and a reset goes back to the string's style;
        // by the older rule a code never clears an inherited flag.
        CodesCase{"{\"text\":\"\u00a7cA\u00a7rB\",\"color\":\"blue\",\"italic\":true}", {"A {red}", "B {blue italic}"},
                  {"A {red italic}", "B {blue italic}"}},
        CodesCase{"{\"text\":\"\u00a7lA\u00a7cB\u00a7oC\",\"italic\":true}", {"A {bold italic}", "B {red}", "C {red italic}"},
                  {"A {bold italic}", "B {red italic}", "C {red italic}"}},
        // The older rule reads codes only in a text that has a colour code.
        CodesCase{"{\"text\":\"\u00a7lB\"}", {"B {bold}"}, {"\u00a7lB"}},
        // Codes end with their string, in both.
        CodesCase{"[\"\u00a7cA\",\"B\"]", {"A {red}", "B"}, {"A {red}", "B"}},
        CodesCase{"{\"text\":\"\u00a7cA\",\"insertion\":\"i\",\"extra\":[\"B\"]}", {"A {red insertion=i}", "B {insertion=i}"},
                  {"A {red insertion=i}", "B {insertion=i}"}}));

// Passes when flatten() throws LimitError with exactly this message. If it returns normally, the
// line after the call records a failure; an exception of another type is not caught here and is
// reported by GoogleTest.
void expect_limit_error(const Component& c, const FlattenOptions& options, std::string_view message) {
    try {
        flatten(c, options);
        ADD_FAILURE() << "no LimitError";
    } catch (const LimitError& e) {
        EXPECT_EQ(std::string_view(e.what()), message);
    }
}

// The limit is inclusive: a text of exactly 1,000,000 characters passes. Both routes to the table
// are tried, since a translated component and a keybind each look up their text there.
TEST(TreeTranslationLimit, AdmitsATranslationOfTheLimit) {
    TranslationTable table;
    table.add("big", std::string(1'000'000, 'x'));
    FlattenOptions options;
    options.translations = &table;
    for (const std::string json : {R"({"translate":"big"})", R"({"keybind":"big"})"}) {
        // Declared outside the macro so that it can be read afterwards. If the flattening throws,
        // it stays 0 and the size check fails as well.
        std::size_t size = 0;
        EXPECT_NO_THROW(size = flatten(parse(json), options).plain_text().size()) << json;
        EXPECT_EQ(size, 1'000'000u) << json;
    }
}

// One character more than the case above, so together the two tests pin the limit to a single
// value and would catch an off-by-one in either direction.
TEST(TreeTranslationLimit, RaisesPastIt) {
    TranslationTable table;
    table.add("big", std::string(1'000'001, 'x'));
    FlattenOptions options;
    options.translations = &table;
    expect_limit_error(parse(R"({"translate":"big"})"), options, kLimitMessage);
}

// A limit checked against each format string alone would miss this case, as the strings here are a
// few characters long. The tree has 25 levels, yet it would display 2^24 = 16,777,216 characters,
// far beyond the limit, so the repeated arguments themselves have to be counted.
TEST(TreeTranslationLimit, CountsEveryCopyOfARepeatedArgument) {
    // Each level shows its argument twice: 2^24 copies of "x" in the end.
    Component c = text_component("x");
    for (int i = 0; i < 24; ++i) {
        TranslatableContent t;
        // There is no translation table, so the key acts as the format. Naming argument 1 twice
        // doubles the text while the tree gains just one level.
        t.key = "%1$s%1$s";
        TranslationArgument arg;
        arg.component = c;
        t.args.push_back(arg);
        // The argument has already taken its copy of the previous component, so `c` can now be
        // replaced by the component that holds it.
        c = make_component(std::move(t));
    }
    expect_limit_error(c, {}, kLimitMessage);
}

// --- Depth -----------------------------------------------------------------------------------

// Each way a component holds another.
Component as_child(Component c) { return text_component("", {}, {std::move(c)}); }
// Written as JSON this adds two levels, the object and its "with" list, whereas a separator or a
// fallback adds just the object. The depth tests depend on that difference.
Component as_argument(Component c) {
    TranslatableContent t;
    t.key = "%s";
    TranslationArgument arg;
    arg.component = std::move(c);
    t.args.push_back(std::move(arg));
    return make_component(std::move(t));
}
// The separator sits directly in the selector's object, so this is one of the holders that costs a
// single JSON level.
Component as_selector_separator(Component c) { return make_component(SelectorContent{"@a", std::move(c)}); }
// Sets the path and the source's value and leaves the kind of source at its default. The text has
// to read back unchanged in TreeDepthLimit, so the fields must describe an nbt component that the
// reader accepts.
Component as_nbt_separator(Component c) {
    NbtContent n;
    n.path = "p";
    n.source_value = "@s";
    n.separator = std::move(c);
    return make_component(std::move(n));
}
// Both ids are given with their namespaces, as the reader would have stored them. Short ids would
// break the comparison of text that has been read back and written again.
Component as_fallback(Component c) {
    ObjectContent o;
    o.sprite = "minecraft:s";
    o.atlas = "minecraft:blocks";
    o.fallback = std::move(c);
    return make_component(std::move(o));
}
// Keeps the default action and puts the component in the style, not in the content, so this chain
// runs through the hover event. It costs two JSON levels, the component's object and the event's
// object.
Component as_hover_text(Component c) {
    HoverEvent hover;
    hover.text = std::move(c);
    ComponentStyle s;
    s.hover = std::move(hover);
    return text_component("", std::move(s));
}
// In an entity hover the `text` field holds the entity's name, so the same field is nested under
// another action. The id is needed for the reader to accept the event again.
Component as_entity_name(Component c) {
    HoverEvent hover;
    hover.action = HoverAction::ShowEntity;
    hover.id = "minecraft:pig";
    hover.text = std::move(c);
    ComponentStyle s;
    s.hover = std::move(hover);
    return text_component("", std::move(s));
}

using Holder = Component (*)(Component);
struct HolderCase {
    // Used when GoogleTest prints the parameter, since a function pointer alone would show as an
    // address.
    const char* name;
    // Takes a component and returns a new one around it. The constructors may throw LimitError,
    // which the callers use to find the deepest tree allowed.
    Holder hold;
};
void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

// The arrays and objects a JSON text nests.
int json_nesting(std::string_view json) {
    // `depth` is the number of brackets open at the current character and `deepest` the highest it
    // has been. A bare string such as "x" has neither list nor object and counts as 0.
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Brackets inside strings must not count, or a selector like "@e[type=pig]" would look one
        // level deeper than it is.
        if (in_string) {
            // Skips the character after a backslash, so that an escaped quote does not seem to end
            // the string and an escaped backslash does not hide the real end.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The depth is raised before it is compared, so the bracket just opened is included:
            // "[{" gives 2.
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

class TreeDepthLimit : public ::testing::TestWithParam<HolderCase> {};

// Wraps a component in the same holder until the library refuses. With the 127 levels of the
// test's name, a holder that adds one level stops at 127, while one that adds two goes 2, 4 and so
// on up to 126, since the next would be 128.
TEST_P(TreeDepthLimit, StopsWhereTheJsonWouldPass127Levels) {
    Component c = text_component("x");
    bool raised = false;
    // The bound of 300 is more than any of these holders needs to reach the limit. If the limit
    // were not enforced, the loop would still end and the ASSERT below would report it.
    for (int i = 0; i < 300 && !raised; ++i) {
        try {
            // The holder receives a copy, and the assignment happens only if it returns. After a
            // throw `c` is therefore still the deepest tree that was accepted, which the checks
            // below examine.
            c = GetParam().hold(c);
        } catch (const LimitError& e) {
            EXPECT_EQ(std::string_view(e.what()), kTooDeepMessage);
            raised = true;
        }
    }
    ASSERT_TRUE(raised);
    // The deepest tree made is as deep as JSON may be (or one short, where a holding takes two
    // levels), and its text reads back.
    const std::string written = component_to_json(c);
    EXPECT_GE(json_nesting(written), kJsonMaxDepth - 1);
    EXPECT_LE(json_nesting(written), kJsonMaxDepth);
    // The depth recorded in the node while building must agree with the depth counted in the
    // written text. If it drifted, the limit would refuse valid trees or let through text that the
    // reader cannot take.
    EXPECT_EQ(c.node().json_depth(), json_nesting(written));
    // Confirms from the other side that the reader accepts a text this deep and that writing it
    // again changes nothing.
    EXPECT_EQ(canonical(written), written);
}

INSTANTIATE_TEST_SUITE_P(
    Holdings, TreeDepthLimit,
    ::testing::Values(HolderCase{"child", as_child}, HolderCase{"argument", as_argument},
                      HolderCase{"selector separator", as_selector_separator},
                      HolderCase{"nbt separator", as_nbt_separator}, HolderCase{"fallback", as_fallback},
                      HolderCase{"hover text", as_hover_text}, HolderCase{"entity name", as_entity_name}));

// A tree `levels` deep (or as deep as the holders may go), each level held by the next in
// `holders` in turn, and each but the innermost also holding a leaf child and a hover text.
Component grow(const std::vector<Holder>& holders, int levels) {
    // This leaf is level 1, which is why the loop starts at 1 and makes at most levels - 1 further
    // steps.
    Component c = text_component("x");
    for (int i = 1; i < levels; ++i) {
        Component held;
        try {
            // The holders are taken in rotation, beginning with the second when there are several.
            // `c` is passed as a copy, so if the call throws, the last good tree is still there to
            // return.
            held = holders[static_cast<std::size_t>(i) % holders.size()](c);
        } catch (const LimitError&) {
            break;
        }
        if (i == 1) {  // the innermost level stays bare, so that its JSON nests one level only
            c = held;
            continue;
        }
        // The node is rebuilt from copies of its parts, since the holder has already finished the
        // component. The additions are a leaf and a hover text, which give each level several
        // things to free.
        ComponentStyle style = held.node().style;
        // as_hover_text and as_entity_name keep the deeper tree in this very field. Overwriting it
        // would cut off everything built so far.
        if (!style.hover) {
            HoverEvent hover;
            hover.text = text_component("tip");
            style.hover = std::move(hover);
        }
        // Starts from the existing children, because as_child keeps the deeper tree there. The new
        // leaf goes after it.
        std::vector<Component> children = held.node().children;
        children.push_back(text_component("leaf"));
        c = make_component(held.node().content, std::move(style), std::move(children));
    }
    return c;
}

// Separators and fallbacks cost one JSON level each, and the innermost text costs none, so they
// alone can bring a tree to the component limit and the JSON limit at once: 128 components nest
// 127 objects. Holders costing two levels would reach the JSON limit at about half that depth.
TEST(TreeDepth, SeparatorsAndFallbacksMake128Levels) {
    const Component c = grow({as_selector_separator, as_nbt_separator, as_fallback}, kComponentMaxDepth);
    EXPECT_EQ(c.node().depth(), kComponentMaxDepth);
    EXPECT_EQ(c.node().json_depth(), kJsonMaxDepth);
    try {
        // One more level would pass both limits, and the test expects the same message whichever
        // check comes first.
        as_selector_separator(c);
        ADD_FAILURE() << "no LimitError";
    } catch (const LimitError& e) {
        EXPECT_EQ(std::string_view(e.what()), kTooDeepMessage);
    }
}

// Runs f on a new thread with a stack of `bytes` under a guard page (so that running past it
// faults), and returns how many bytes of the stack f's thread touched.
std::size_t stack_touched(std::size_t bytes, const std::function<void()>& f) {
    // The guard has to be a whole page, because mprotect works on pages.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* const mapped = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapped, MAP_FAILED);
    // The function returns a value, so ASSERT macros cannot be used in it; they need a function
    // returning void. The EXPECT records the failure, and this return avoids writing to memory
    // that was not mapped.
    if (mapped == MAP_FAILED) return 0;
    // The usable stack begins one page into the mapping. Stacks grow towards lower addresses on
    // the usual platforms, so an overflow runs down into the guard page and not into some other
    // mapping.
    auto* const stack = static_cast<unsigned char*>(mapped) + page;
    EXPECT_EQ(mprotect(mapped, page, PROT_NONE), 0);
    // Fills the stack with a known pattern before the thread starts. Whatever the thread writes
    // replaces it, and that is how its reach is measured afterwards.
    std::memset(stack, 0xA5, bytes);
    pthread_attr_t attr;
    EXPECT_EQ(pthread_attr_init(&attr), 0);
    // Takes the lowest address of the stack and not its top. The size must be at least
    // PTHREAD_STACK_MIN, so callers cannot make it arbitrarily small.
    EXPECT_EQ(pthread_attr_setstack(&attr, stack, bytes), 0);
    pthread_t thread;
    // Has no captures, so it converts to the plain function pointer that pthread_create needs. The
    // callable arrives through the void pointer and is called by reference, not copied.
    const auto entry = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The const_cast is needed only because pthread_create takes a non-const void pointer; the
    // lambda casts back to const before calling. `f` stays valid because this function waits for
    // the thread.
    const bool started = pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&f)) == 0;
    EXPECT_TRUE(started);
    if (started) {
        // The join has to come before the scan and the unmapping. Until it returns, the thread may
        // still be using this memory as its stack.
        EXPECT_EQ(pthread_join(thread, nullptr), 0);
    }
    pthread_attr_destroy(&attr);
    // Counts from the low end up to the first byte that lost the pattern, which is the furthest
    // point the thread wrote to. Stack space used by starting the thread is included, so the
    // result is meaningful as a difference between two runs and not as an exact cost of `f`.
    std::size_t untouched = 0;
    while (untouched < bytes && stack[untouched] == 0xA5) ++untouched;
    munmap(mapped, bytes + page);
    return bytes - untouched;
}

TEST(TreeDepth, TheDeepestTreeIsFreedOnASmallStack) {
    // Freeing a tree takes as much stack whatever its depth: no more for the deepest tree than
    // for one of eight levels (past the few levels freed one inside another), far less than a
    // frame per level would take.
    const std::vector<std::vector<Holder>> shapes{
        {as_selector_separator, as_nbt_separator, as_fallback},
        {as_child, as_argument, as_hover_text, as_entity_name},
    };
    // The first shape nests one JSON level per component and reaches the full component depth. The
    // second uses holders that take two, so the JSON limit stops it at 64 levels.
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        Component shallow = grow(shapes[k], 8);
        Component deep = grow(shapes[k], kComponentMaxDepth);
        const int levels = deep.node().depth();
        // Guards the comparison itself: if grow() stopped early, a small difference in stack use
        // would prove nothing.
        ASSERT_GE(levels, 60) << "shape " << k;
        // The handle must be the sole owner. With another reference alive, the assignment below
        // would merely lower a count and free nothing, and the measurement would look good for the
        // wrong reason.
        ASSERT_EQ(deep.shared().use_count(), 1);
        // Assigning an empty component drops the last reference, so the destruction runs on the
        // measured stack. The lambda captures by reference, which works because stack_touched()
        // joins its thread before returning.
        const std::size_t shallow_used = stack_touched(64 * 1024, [&] { shallow = Component(); });
        const std::size_t deep_used = stack_touched(64 * 1024, [&] { deep = Component(); });
        EXPECT_FALSE(deep);
        // The allowance covers noise and the few levels freed inside one another. The deep trees
        // have 120 and 56 levels more than the shallow ones, so 2048 bytes come to about 17 and 36
        // bytes per extra level, too little for recursion with a frame per level.
        EXPECT_LT(deep_used, shallow_used + 2048)
            << "shape " << k << ": 8 levels took " << shallow_used << " bytes, " << levels << " levels "
            << deep_used;
    }
}

// Spans carry their extras through every way a text is made of them and copied.
TEST(SpanExtrasTravel, ThroughATextMadeOfSpansAndItsCopies) {
    // Held by a shared pointer, as a span refers to its extras and does not contain them. The test
    // keeps this handle to compare with later.
    auto extras = std::make_shared<SpanExtras>();
    extras->font = "minecraft:alt";
    extras->click = ClickEvent{ClickAction::RunCommand, "/help", 0, std::nullopt};
    const Span span{"x", std::nullopt, Style{}, extras};
    // The second span has no extras, which checks that the first one's do not spill over to its
    // neighbour.
    const Quarnel made(std::vector<Span>{span, Span{"y", std::nullopt, Style{}, nullptr}});
    // Joining the text with itself gives the spans x, y, x, y, so the same extras appear twice in
    // one text.
    const Quarnel joined = made.concat(made);
    for (const Quarnel* text : {&made, &joined}) {
        // A null here must stop the test, because the next line dereferences the pointer.
        ASSERT_NE(text->spans()[0].extras, nullptr);
        // Compares contents and not addresses, so it holds whether the text shares the extras or
        // keeps a copy.
        EXPECT_EQ(*text->spans()[0].extras, *extras);
        EXPECT_EQ(text->spans()[1].extras, nullptr);
    }
    // Index 2 is the first span of the second half, which shows that the appended part kept its
    // text, style and extras and not just the part in front.
    EXPECT_EQ(joined.spans()[2], span);
}

}  // namespace
}  // namespace quarnel
