// The component tree's classes: Component, ClickEvent and HoverEvent. Each is a shell over an
// immutable core value; builders check their arguments here and hand the core finished values.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/deep_stack.hpp"
#include "core/component/component.hpp"
#include "core/component/json.hpp"
#include "core/component/translate.hpp"
#include "core/component/tree.hpp"
#include "python/frame.hpp"
#include "python/pickling.hpp"
#include "python/registry.hpp"
#include "python/text_options.hpp"
#include "python/utf8_scratch.hpp"

namespace quarnel::py {

// Turns Python arguments into immutable component, click event and hover event values, boxes them
// as Python objects, and gives them back as attributes, JSON, repr text, hashes and pickle states.
// A builder checks the arguments of its own content, build() checks the shared style arguments,
// and make_component() joins the two; the with_* methods run the same style checks on a copy of an
// existing node. Core work that walks a tree goes through deep(), while calls back into Python
// stay outside it. The three type pointers serve both boxing and type checks, so they must be set
// before either happens.
PyTypeObject* g_component_type = nullptr;
PyTypeObject* g_click_event_type = nullptr;
PyTypeObject* g_hover_event_type = nullptr;

namespace {

// Returns false so that a bool checker can raise and leave in one statement. When the message
// itself cannot become a str, the error from that failure stays set instead.
bool type_error(const std::string& message) {
    Ref text(to_str(message));
    if (text) PyErr_SetObject(PyExc_TypeError, text.get());
    return false;
}

// Runs core work that walks `depth` levels of a tree where the stack holds it.
template <class F>
void deep(int depth, F&& work) {
    // The work returns nothing, so callers capture their result variable by reference and read it
    // after this call; that relies on the work having finished by the time run_with_stack returns.
    run_with_stack(stack_for_depth(depth), std::function<void()>(std::forward<F>(work)));
}

// A str argument's UTF-8 text; false with the error raised for any other type.
// A value quoted in a message, cut short when long: a message must not grow with its input.
std::string excerpt(std::string_view text) {
    // The limit counts bytes of UTF-8, not characters, and leaves out the three dots added to a
    // shortened text.
    constexpr std::size_t kMost = 60;
    if (text.size() <= kMost) return std::string(text);
    // Reading text[cut] is within bounds because the text is longer than kMost here. If a two-byte
    // character fills bytes 59 and 60, byte 60 is a continuation byte, so cut drops to 59 and the
    // whole character is left out.
    std::size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return std::string(text.substr(0, cut)) + "...";
}

// Whether a component, or JSON data, of `depth` levels fits inside an event: the event's object
// and the component holding it add two levels.
bool fits_in_event(int depth) {
    // A depth of kJsonMaxDepth - 2 is the deepest accepted; one level more raises ValueError.
    // Checking while the event is built keeps its JSON within the depth the readers take.
    if (depth + 2 <= kJsonMaxDepth) return true;
    return raise_value_error(std::string(kTooDeepMessage));
}

// Copies a str argument into `out`, which keeps its old value when the argument is refused. `name`
// appears only in the error message.
bool str_arg(const char* name, PyObject* arg, std::string& out) {
    if (!PyUnicode_Check(arg)) {
        raise_cannot_convert(name, "str", arg);
        return false;
    }
    // May back the view that str_as_utf8 returns, so it has to live until the assign below has
    // copied the bytes.
    std::string buffer;
    const std::optional<std::string_view> utf8 = str_as_utf8(arg, buffer);
    if (!utf8) return false;
    out.assign(*utf8);
    return true;
}

// Goes through str_arg for the type check, then stores the id as resource_id returns it, not the
// caller's spelling. `out` is written only on success.
bool resource_arg(const char* name, PyObject* arg, std::string& out) {
    std::string text;
    if (!str_arg(name, arg, text)) return false;
    auto id = resource_id(text);
    if (!id) {
        // The rejected text is quoted through excerpt, so a very long argument still gives a short
        // message.
        return raise_value_error(std::string("argument '") + name + "': '" + excerpt(text) +
                           "' is not a resource id (namespace:path, of a-z 0-9 _ . - and / in the path)");
    }
    // The move leaves the optional's string empty, which is harmless as `id` ends here.
    out = std::move(*id);
    return true;
}

// JSON (what json.loads gives) as canonical data.
bool json_arg(const char* name, PyObject* arg, JsonData& out) {
    std::optional<JsonDocument> document;
    // Serves as the label of the top-level value, so that an error about the data names the
    // argument it came from.
    const std::string root = std::string("argument '") + name + "'";
    if (!document_from_objects(arg, root.c_str(), document)) return false;
    // The JsonData stands on its own: later code uses its `json` text and `depth` after the
    // document has gone.
    out = json_data(document->root());
    return true;
}

// A canonical JSON text as Python values, iteratively (any depth the readers take).
PyObject* json_to_python(std::string_view json) {
    // The text comes from the core's own writer, so a parse failure is reported as an internal
    // failure and not as a ValueError about the user's input.
    auto parsed = read_json(json);
    auto* document = std::get_if<JsonDocument>(&parsed);
    if (document == nullptr) {
        raise_internal_failure("a component wrote JSON it cannot read");
        return nullptr;
    }
    // One open container with the place reached in it. Both iterators are set up for either kind,
    // but `object` decides which one is advanced and compared.
    struct Frame {
        Ref container;
        JsonValue value;
        JsonElements::Iterator element;
        JsonMembers::Iterator member;
        bool object;
    };
    // Returns a new reference, or null with the error set. The default branch is for containers,
    // which the callers below send to open() instead.
    const auto scalar = [](const JsonValue& v) -> PyObject* {
        switch (v.kind()) {
            case JsonKind::Null: return to_none();
            case JsonKind::Boolean: return to_bool(v.as_bool());
            case JsonKind::String: return to_str(v.as_string());
            case JsonKind::Number: {
                const std::string text(v.as_string());
                // The spelling decides the Python type: "12" becomes the int 12, while "12.0" and
                // "1e2" become floats. The int branch goes through text, so an integer wider than
                // 64 bits keeps all its digits.
                if (text.find_first_of(".eE") == std::string::npos) return PyLong_FromString(text.c_str(), nullptr, 10);
                Ref s(to_str(text));
                return s ? PyFloat_FromString(s.get()) : nullptr;
            }
            default: return nullptr;
        }
    };
    std::vector<Frame> stack;
    Ref result;
    // Pushes an empty dict or list and returns a borrowed pointer to it; the new frame owns the
    // reference. The container is filled by the loop below, after it has been pushed.
    const auto open = [&](const JsonValue& v) -> PyObject* {
        const bool object = v.kind() == JsonKind::Object;
        Ref container(object ? PyDict_New() : PyList_New(0));
        if (!container) return nullptr;
        PyObject* borrowed = container.get();
        stack.push_back(Frame{std::move(container), v, v.elements().begin(), v.members().begin(), object});
        return borrowed;
    };
    const JsonValue root = document->root();
    // A lone scalar never needs a frame, so the loop below starts with a container at the bottom
    // of the stack.
    if (root.kind() != JsonKind::Array && root.kind() != JsonKind::Object) return scalar(root);
    if (open(root) == nullptr) return nullptr;
    // A second reference to the outermost container: its frame gives up the first when it is
    // popped, and without this one the finished value would be freed before the return.
    result.reset(Py_NewRef(stack.back().container.get()));
    while (!stack.empty()) {
        Frame& top = stack.back();
        std::optional<JsonValue> next;
        Ref key;
        if (top.object) {
            if (top.member == top.value.members().end()) {
                stack.pop_back();
                continue;
            }
            const JsonMember m = *top.member;
            // The position moves on before any child is opened, so when this frame is on top again
            // it continues with the next member and does not repeat this one.
            ++top.member;
            key.reset(to_str(m.key));
            if (!key) return nullptr;
            next = m.value;
        } else {
            if (top.element == top.value.elements().end()) {
                stack.pop_back();
                continue;
            }
            next = *top.element;
            ++top.element;
        }
        // Fetched before open() can grow the vector and move the frames. The pointer stays good
        // because the Python object itself does not move with its frame.
        PyObject* parent = top.container.get();
        Ref item;
        const bool container = next->kind() == JsonKind::Array || next->kind() == JsonKind::Object;
        if (container) {
            PyObject* made = open(*next);  // may move `top`
            if (made == nullptr) return nullptr;
            // The frame holds one reference and `item` another; the dict or list takes its own on
            // insertion, and `item` then releases this one.
            item.reset(Py_NewRef(made));
        } else {
            item.reset(scalar(*next));
            if (!item) return nullptr;
        }
        // A key exists only when the parent is an object, so its presence picks the dict or the
        // list call. An empty key is still a str object and counts as present. A child container
        // is attached while still empty and filled later, which is fine because both refer to the
        // same object.
        const int added = key ? PyDict_SetItem(parent, key.get(), item.get()) : PyList_Append(parent, item.get());
        if (added < 0) return nullptr;
    }
    return result.release();
}

// --- Component values -------------------------------------------------------------------------

PyObject* wrap_component(Component c) { return wrap(g_component_type, std::move(c)); }

// Precondition: `obj` is a Component. The reference points into the Python object, so it is good
// only while that object is held.
const Component& component_of(PyObject* obj) { return unbox<Component>(obj); }

// Accepts subclasses of the type as well as the type itself.
bool is_component(PyObject* obj) { return PyObject_TypeCheck(obj, g_component_type); }

// A Component, or a str standing for a text component without style.
bool component_arg(const char* name, PyObject* arg, Component& out) {
    // Takes a copy of the core value, so `out` does not depend on the Python object staying alive.
    if (is_component(arg)) {
        out = component_of(arg);
        return true;
    }
    if (PyUnicode_Check(arg)) {
        std::string text;
        if (!str_arg(name, arg, text)) return false;
        // The str is used as it is, not parsed as JSON: '{"text":"a"}' becomes a component that
        // shows those characters.
        out = text_component(std::move(text));
        return true;
    }
    raise_cannot_convert(name, "Component", arg);
    return false;
}

// None leaves `out` untouched, unlike the style checkers below, which reset theirs. Callers
// therefore pass a fresh, null Component, and null is what later reads back as None.
bool optional_component_arg(const char* name, ObjectOrNone arg, Component& out) {
    return !arg || component_arg(name, arg.object, out);
}

// A list or tuple (a subclass too, read by the items it stores, as the readers read one) as
// its items, each converted by `item`; the list is held while they are, since converting one may
// run code that changes it.
template <class Item>
bool sequence_arg(const char* name, PyObject* arg, Item&& item) {
    const bool is_list = PyList_Check(arg);
    if (!is_list && !PyTuple_Check(arg)) {
        raise_cannot_convert(name, "list", arg);
        return false;
    }
    Ref held(Py_NewRef(arg));
    // The size is read again on each pass: converting an item may run code that shortens the list,
    // and a size saved at the start would then lead past its end.
    for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(arg) : PyTuple_GET_SIZE(arg)); ++i) {
        // Owns the item during its conversion, since the list could drop its own reference
        // meanwhile.
        Ref element(Py_NewRef(is_list ? PyList_GET_ITEM(arg, i) : PyTuple_GET_ITEM(arg, i)));
        if (!item(element.get(), static_cast<std::size_t>(i))) return false;
    }
    return true;
}

// Appends to `out` without clearing it, so callers hand over an empty vector. None adds nothing.
bool children_arg(ObjectOrNone arg, std::vector<Component>& out) {
    if (!arg) return true;
    return sequence_arg("children", arg.object, [&](PyObject* element, std::size_t i) {
        Component child;
        // Puts the position into the message: a wrong third item is reported as children[2].
        const std::string name = "children[" + std::to_string(i) + "]";
        if (!component_arg(name.c_str(), element, child)) return false;
        out.push_back(std::move(child));
        return true;
    });
}

// True, False (or a NumPy boolean, as every bool parameter takes one), or None.
bool optional_bool_arg(const char* name, ObjectOrNone arg, std::optional<bool>& out) {
    // None resets `out`, meaning the flag is not set at all, which differs from an explicit False.
    if (!arg) {
        out.reset();
        return true;
    }
    // Converted into a local first, so a failed conversion leaves `out` as it was.
    bool value = false;
    if (!convert(Param<Boolean>{name}, arg.object, value)) return false;
    out = value;
    return true;
}

// Takes None, a colour object or a str, in that order. None clears the value, which is how
// with_color(None) removes a colour from the copied style.
bool color_arg(ObjectOrNone arg, std::optional<TextColor>& out) {
    if (!arg) {
        out.reset();
        return true;
    }
    if (PyObject_TypeCheck(arg.object, g_color_type)) {
        out = unbox<TextColor>(arg.object);
        return true;
    }
    std::string text;
    if (!PyUnicode_Check(arg.object)) {
        raise_cannot_convert("color", "str", arg.object);
        return false;
    }
    if (!str_arg("color", arg.object, text)) return false;
    // parse gives nothing for a text it does not know. At that point `out` is already empty, so a
    // caller must drop the style when this returns false, as style_from and copy_with do.
    out = TextColor::parse(text);
    if (!out) return raise_value_error("argument 'color': '" + excerpt(text) + "' is neither a colour name nor #RRGGBB");
    return true;
}

// An ARGB shadow colour: a signed 32-bit int, or 0 to 0xFFFFFFFF written unsigned.
bool shadow_arg(ObjectOrNone arg, std::optional<std::int32_t>& out) {
    if (!arg) {
        out.reset();
        return true;
    }
    // Python's bool is a subclass of int, so without the second test True would pass as the colour
    // 1.
    if (!PyLong_Check(arg.object) || PyBool_Check(arg.object)) {
        raise_cannot_convert("shadow_color", "int", arg.object);
        return false;
    }
    int overflow = 0;
    // An int beyond 64 bits gives -1 with `overflow` set and no exception, while a real -1 gives
    // -1 with neither. That is why the exception and the overflow are tested separately.
    const long long v = PyLong_AsLongLongAndOverflow(arg.object, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if (overflow != 0 || v < INT32_MIN || v > 0xFFFFFFFFLL) {
        return raise_value_error("argument 'shadow_color': an ARGB colour is an int from -2**31 to 2**32 - 1");
    }
    // Keeps the low 32 bits and reads them as signed. 0xFF000000 is 4278190080 and is stored as
    // -16777216, the same value that passing -16777216 gives; likewise 4294967295 and -1 both
    // become -1.
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
    return true;
}

// Only None means "no value"; an empty str is kept as a set, empty string.
bool optional_str_arg(const char* name, ObjectOrNone arg, std::optional<std::string>& out) {
    if (!arg) {
        out.reset();
        return true;
    }
    std::string text;
    if (!str_arg(name, arg.object, text)) return false;
    out = std::move(text);
    return true;
}

// A font has to be a resource id, so it goes through resource_arg where the insertion text takes
// any str.
bool font_arg(ObjectOrNone arg, std::optional<std::string>& out) {
    if (!arg) {
        out.reset();
        return true;
    }
    std::string id;
    if (!resource_arg("font", arg.object, id)) return false;
    out = std::move(id);
    return true;
}

// Copies the event out of the Python object. A dict or JSON text is not accepted here; the caller
// has to build a ClickEvent first, so the checks in click_from have been made.
bool click_arg(ObjectOrNone arg, Indirect<ClickEvent>& out) {
    if (!arg) {
        out.reset();
        return true;
    }
    if (!PyObject_TypeCheck(arg.object, g_click_event_type)) {
        raise_cannot_convert("click", "ClickEvent", arg.object);
        return false;
    }
    out = unbox<ClickEvent>(arg.object);
    return true;
}

// The hover counterpart of click_arg: None clears, a HoverEvent is copied, and anything else
// raises.
bool hover_arg(ObjectOrNone arg, Indirect<HoverEvent>& out) {
    if (!arg) {
        out.reset();
        return true;
    }
    if (!PyObject_TypeCheck(arg.object, g_hover_event_type)) {
        raise_cannot_convert("hover", "HoverEvent", arg.object);
        return false;
    }
    out = unbox<HoverEvent>(arg.object);
    return true;
}

// The style keywords every builder takes, in their order.
struct StyleArgs {
    // QUARNEL_STYLE_VALUES fills these by position. They all have the same type, so a changed
    // order would compile and silently put one argument in another's place.
    ObjectOrNone color, shadow_color, bold, italic, underlined, strikethrough, obfuscated, font, insertion, click,
        hover, children;
};

// Fills `style` and `children` from the raw arguments and stops at the first failure with the
// error set. Both may be partly filled by then, so the caller must throw them away.
bool style_from(const StyleArgs& a, ComponentStyle& style, std::vector<Component>& children) {
    std::array<std::optional<bool>, 5> flags;
    const std::array<ObjectOrNone, 5> given{a.bold, a.italic, a.underlined, a.strikethrough, a.obfuscated};
    for (std::size_t i = 0; i < kStyleFlags.size(); ++i) {
        // json_key.data() is used as a C string, so the keys in kStyleFlags must end in a null
        // character.
        if (!optional_bool_arg(kStyleFlags[i].json_key.data(), given[i], flags[i])) return false;
    }
    // The short circuit matters: once one checker has raised, the following ones must not run with
    // an exception pending.
    if (!color_arg(a.color, style.color) || !shadow_arg(a.shadow_color, style.shadow_color) ||
        !font_arg(a.font, style.font) || !optional_str_arg("insertion", a.insertion, style.insertion) ||
        !click_arg(a.click, style.click) || !hover_arg(a.hover, style.hover) || !children_arg(a.children, children)) {
        return false;
    }
    // A flag given as None is passed on as an empty optional, so the component does not state it,
    // while False is recorded as an explicit "off".
    for (std::size_t i = 0; i < kStyleFlags.size(); ++i) style.set_flag(kStyleFlags[i].bit, flags[i]);
    return true;
}

// The last step of all the builders. Callers check their content arguments first, so when both the
// content and the style are wrong, the content's error is the one raised.
PyObject* build(Content content, const StyleArgs& a) {
    ComponentStyle style;
    std::vector<Component> children;
    if (!style_from(a, style, children)) return nullptr;
    return wrap_component(make_component(std::move(content), std::move(style), std::move(children)));
}

// The shared tail of the builders' signatures. This list, QUARNEL_STYLE_ARGS and
// QUARNEL_STYLE_VALUES must keep one order: a new style keyword goes at the same place in all
// three, in StyleArgs and in style_from.
#define QUARNEL_STYLE_PARAMS                                                                                  \
    keyword_only(object_or_none("color")), keyword_only(object_or_none("shadow_color")),                     \
        keyword_only(object_or_none("bold")), keyword_only(object_or_none("italic")),                        \
        keyword_only(object_or_none("underlined")), keyword_only(object_or_none("strikethrough")),           \
        keyword_only(object_or_none("obfuscated")), keyword_only(object_or_none("font")),                    \
        keyword_only(object_or_none("insertion")), keyword_only(object_or_none("click")),                    \
        keyword_only(object_or_none("hover")), keyword_only(object_or_none("children"))
// The C++ parameters that receive the keywords above. A builder has to end its own parameter list
// with them, just as its signature ends with QUARNEL_STYLE_PARAMS.
#define QUARNEL_STYLE_ARGS                                                                                   \
    ObjectOrNone color, ObjectOrNone shadow_color, ObjectOrNone bold, ObjectOrNone italic,                   \
        ObjectOrNone underlined, ObjectOrNone strikethrough, ObjectOrNone obfuscated, ObjectOrNone font,     \
        ObjectOrNone insertion, ObjectOrNone click, ObjectOrNone hover, ObjectOrNone children
// Refers to the parameters by the names QUARNEL_STYLE_ARGS gives them, so it works only inside a
// function declared with that macro.
#define QUARNEL_STYLE_VALUES                                                                                 \
    StyleArgs {                                                                                              \
        color, shadow_color, bold, italic, underlined, strikethrough, obfuscated, font, insertion, click,   \
            hover, children                                                                                  \
    }

// Each signature lists its parameters in the order of the C++ function it is paired with in
// kComponentMethods; the two have to be changed together.
constexpr auto kText = signature("Component.text()", str("text"), QUARNEL_STYLE_PARAMS);
constexpr auto kTranslatable = signature("Component.translatable()", str("key"), keyword_only(object_or_none("args")),
                                         keyword_only(object_or_none("fallback")), QUARNEL_STYLE_PARAMS);
constexpr auto kScore = signature("Component.score()", str("name"), str("objective"), QUARNEL_STYLE_PARAMS);
constexpr auto kSelector = signature("Component.selector()", str("pattern"), keyword_only(object_or_none("separator")),
                                     QUARNEL_STYLE_PARAMS);
constexpr auto kKeybind = signature("Component.keybind()", str("key"), QUARNEL_STYLE_PARAMS);
// The three sources are optional here, since a signature states each parameter by itself;
// component_nbt enforces that exactly one is given.
constexpr auto kNbt = signature("Component.nbt()", str("path"), keyword_only(object_or_none("entity")),
                                keyword_only(object_or_none("block")), keyword_only(object_or_none("storage")),
                                keyword_only(boolean("interpret"), false), keyword_only(boolean("plain"), false),
                                keyword_only(object_or_none("separator")), QUARNEL_STYLE_PARAMS);
constexpr auto kSprite = signature("Component.sprite()", str("sprite"), keyword_only(object_or_none("atlas")),
                                   keyword_only(object_or_none("fallback")), QUARNEL_STYLE_PARAMS);
// `player` is any object at this level because it may be a str or a dict; component_player_head
// does the type check. `hat` is true unless the caller says otherwise.
constexpr auto kPlayerHead = signature("Component.player_head()", any_object("player"),
                                       keyword_only(boolean("hat"), true), keyword_only(object_or_none("fallback")),
                                       QUARNEL_STYLE_PARAMS);

PyObject* component_text(std::string_view text, QUARNEL_STYLE_ARGS) {
    return build(TextContent{std::string(text)}, QUARNEL_STYLE_VALUES);
}

// Stores scalars as typed values and leaves anything else to component_arg, so a str argument
// becomes a text component. The bool test has to come before the int test, because True and False
// are ints to Python.
bool argument_from(PyObject* item, std::size_t index, TranslationArgument& arg) {
    if (item == Py_None) {
        arg.kind = TranslationArgument::Kind::Null;
    } else if (PyBool_Check(item)) {
        arg.kind = TranslationArgument::Kind::Boolean;
        arg.boolean = item == Py_True;
    } else if (PyLong_Check(item) || PyFloat_Check(item)) {
        // As the JSON reader reads the number json.dumps writes: an integer when it is one within
        // a long, else a float when that holds it exactly, else a double.
        int overflow = 0;
        // A float skips this and leaves `v` at 0 and `overflow` at 0, so the error test below
        // cannot fire for it.
        const long long v = PyLong_Check(item) ? PyLong_AsLongLongAndOverflow(item, &overflow) : 0;
        if (v == -1 && PyErr_Occurred()) return false;
        // The double is needed only for a float or for an int beyond 64 bits; an int that fits
        // gets 0.0, which passes the finite check, and its exact value stays in `v`.
        const double d = PyLong_Check(item) ? (overflow != 0 ? PyLong_AsDouble(item) : 0.0) : PyFloat_AS_DOUBLE(item);
        // An int too large even for a double, such as 10**400, raises OverflowError here; it is
        // turned into a ValueError that names the argument. Another kind of error is passed on as
        // it is.
        if (d == -1.0 && PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
            PyErr_Clear();
            return raise_value_error("argument 'args[" + std::to_string(index) + "]': number out of range");
        }
        if (!std::isfinite(d)) return raise_value_error("argument 'args[" + std::to_string(index) + "]': not a finite number");
        // Uses `v` and not the double, which would lose digits above 2**53.
        if (PyLong_Check(item) && overflow == 0) {
            arg.kind = TranslationArgument::Kind::Integer;
            arg.integer = v;
        } else if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            // A whole float is stored as an integer, so 3.0 becomes 3 and reads back from `args`
            // as an int. The upper bound is exclusive because 2**63 itself does not fit a signed
            // 64-bit integer.
            arg.kind = TranslationArgument::Kind::Integer;
            arg.integer = static_cast<std::int64_t>(d);
        } else {
            // Float when a trip through float gives the same double back: 0.5 does and becomes
            // Float, 0.1 does not and becomes Double. `number` holds the double in both cases.
            arg.kind = static_cast<double>(static_cast<float>(d)) == d ? TranslationArgument::Kind::Float
                                                                        : TranslationArgument::Kind::Double;
            arg.number = d;
        }
    } else {
        const std::string name = "args[" + std::to_string(index) + "]";
        return component_arg(name.c_str(), item, arg.component);
    }
    return true;
}

// Collects the arguments in order into the content and then hands over to build(). Without `args`
// the list stays empty, so the attribute reads as an empty tuple and not as None.
PyObject* component_translatable(std::string_view key, ObjectOrNone args, ObjectOrNone fallback, QUARNEL_STYLE_ARGS) {
    TranslatableContent t;
    t.key = std::string(key);
    if (!optional_str_arg("fallback", fallback, t.fallback)) return nullptr;
    if (args && !sequence_arg("args", args.object, [&](PyObject* element, std::size_t i) {
            // A fresh value for each item, so no field of one argument can carry over into the
            // next.
            TranslationArgument arg;
            if (!argument_from(element, i, arg)) return false;
            t.args.push_back(std::move(arg));
            return true;
        })) {
        return nullptr;
    }
    return build(std::move(t), QUARNEL_STYLE_VALUES);
}

PyObject* component_score(std::string_view name, std::string_view objective, QUARNEL_STYLE_ARGS) {
    return build(ScoreContent{std::string(name), std::string(objective)}, QUARNEL_STYLE_VALUES);
}

// The separator may be a Component or a str; None leaves it null, and get_separator then gives
// None.
PyObject* component_selector(std::string_view pattern, ObjectOrNone separator, QUARNEL_STYLE_ARGS) {
    SelectorContent s;
    s.pattern = std::string(pattern);
    if (!optional_component_arg("separator", separator, s.separator)) return nullptr;
    return build(std::move(s), QUARNEL_STYLE_VALUES);
}

PyObject* component_keybind(std::string_view key, QUARNEL_STYLE_ARGS) {
    return build(KeybindContent{std::string(key)}, QUARNEL_STYLE_VALUES);
}

// Checks how the arguments go together before converting any of them, so a wrong combination is
// reported ahead of a wrong type.
PyObject* component_nbt(std::string_view path, ObjectOrNone entity, ObjectOrNone block, ObjectOrNone storage,
                        bool interpret, bool plain, ObjectOrNone separator, QUARNEL_STYLE_ARGS) {
    NbtContent n;
    n.path = std::string(path);
    // Counts what was given: none at all and two or more fail alike. After this test the last
    // branch below can take `storage` without looking at it again.
    const int sources = (entity ? 1 : 0) + (block ? 1 : 0) + (storage ? 1 : 0);
    if (sources != 1) {
        raise_value_error("Component.nbt() takes exactly one of 'entity', 'block' and 'storage'");
        return nullptr;
    }
    if (interpret && plain) {
        raise_value_error("Component.nbt(): 'interpret' and 'plain' cannot both be true");
        return nullptr;
    }
    if (entity) {
        n.source = NbtSource::Entity;
        if (!str_arg("entity", entity.object, n.source_value)) return nullptr;
    } else if (block) {
        n.source = NbtSource::Block;
        if (!str_arg("block", block.object, n.source_value)) return nullptr;
    } else {
        n.source = NbtSource::Storage;
        // Only the storage source has to be a resource id; the entity and block sources are taken
        // as any str.
        if (!resource_arg("storage", storage.object, n.source_value)) return nullptr;
    }
    n.interpret = interpret;
    n.plain = plain;
    if (!optional_component_arg("separator", separator, n.separator)) return nullptr;
    return build(std::move(n), QUARNEL_STYLE_VALUES);
}

// Builds the atlas form of ObjectContent. component_player_head builds the other form of the same
// type, and the getters tell them apart by `kind`.
PyObject* component_sprite(std::string_view sprite, ObjectOrNone atlas, ObjectOrNone fallback, QUARNEL_STYLE_ARGS) {
    ObjectContent o;
    o.kind = ObjectContent::Kind::Atlas;
    // The binder delivers UTF-8 text while resource_arg takes a Python object, so the text is made
    // a str again to go through the same check and message as the other ids.
    Ref sprite_text(to_str(sprite));
    if (!sprite_text || !resource_arg("sprite", sprite_text.get(), o.sprite)) return nullptr;
    // The default when no atlas is given; a given one replaces it after the resource id check.
    o.atlas = "minecraft:blocks";
    if (atlas && !resource_arg("atlas", atlas.object, o.atlas)) return nullptr;
    if (!optional_component_arg("fallback", fallback, o.fallback)) return nullptr;
    return build(std::move(o), QUARNEL_STYLE_VALUES);
}

// Takes a player name or a dict describing the player. Both are stored as JSON data, so get_player
// returns the same kind of value that was passed in.
PyObject* component_player_head(PyObject* player, bool hat, ObjectOrNone fallback, QUARNEL_STYLE_ARGS) {
    ObjectContent o;
    o.kind = ObjectContent::Kind::Player;
    if (PyUnicode_Check(player)) {
        // The length is in code points, not UTF-8 bytes. It limits the str form only.
        if (PyUnicode_GET_LENGTH(player) > 16) {
            raise_value_error("argument 'player': a player name has at most 16 characters");
            return nullptr;
        }
    } else if (!PyDict_Check(player)) {
        raise_cannot_convert("player", "str or dict", player);
        return nullptr;
    }
    // The type checks above come first because JSON conversion by itself would also accept a list
    // or a number.
    if (!json_arg("player", player, o.player)) return nullptr;
    o.hat = hat;
    if (!optional_component_arg("fallback", fallback, o.fallback)) return nullptr;
    return build(std::move(o), QUARNEL_STYLE_VALUES);
}

// --- Reading and writing --------------------------------------------------------------------------

constexpr auto kComponentFromJson = signature("Component.from_json()", utf8_text("json"));
constexpr auto kComponentFromObject = signature("Component.from_object()", any_object("obj"));

// Shared end of from_json and from_object. The document has to stay alive during the call, and
// both callers keep it in their own scope.
PyObject* read_document(const JsonDocument& document) {
    Component result;
    // The depth of the input has not been measured, so the stack is sized for the deepest document
    // the readers take, plus one level.
    deep(kJsonMaxDepth + 1, [&] { result = component_from_json(document.root()); });
    return wrap_component(std::move(result));
}

PyObject* component_from_json_text(std::string_view json) {
    // The binder made the UTF-8 from the str's code points; the document refers to it, and it
    // lives until the call ends.
    auto parsed = read_json_known_utf8(json);
    // The fault is turned into the display text of a ParseError and raised as ValueError, so bad
    // JSON reaches Python as an ordinary exception.
    if (const auto* fault = std::get_if<JsonFault>(&parsed)) {
        raise_value_error(ParseError{fault->message()}.display());
        return nullptr;
    }
    return read_document(std::get<JsonDocument>(parsed));
}

// Skips the JSON text: the Python objects become a document directly, and errors in them are
// labelled from "obj".
PyObject* component_from_object(PyObject* obj) {
    std::optional<JsonDocument> document;
    if (!document_from_objects(obj, "obj", document)) return nullptr;
    return read_document(*document);
}

// The single way to a component's JSON, used by to_json(), to_object() and pickling, so these
// agree on one form. Here the depth is known, and the stack is sized for it.
std::string json_of(const Component& c) {
    std::string out;
    deep(c.node().depth(), [&] { out = component_to_json(c); });
    return out;
}

PyObject* component_to_json_method(PyObject* self) { return to_str(json_of(component_of(self))); }

// Goes through the JSON text, so the result is fresh dicts and lists each time; changing them does
// not touch the component.
PyObject* component_to_object(PyObject* self) { return json_to_python(json_of(component_of(self))); }

// --- Flattening -----------------------------------------------------------------------------------

constexpr auto kFlatten = signature("Component.flatten()", keyword_only(mapping_or_none("translations")),
                                    keyword_only(boolean("game_codes"), true),
                                    keyword_only(object_or_none("resolver")));

// True for the five kinds whose text depends on something outside the component. A translatable is
// left out because flatten() has its own `translations` argument for it.
bool needs_resolving(const ComponentNode& node) {
    return !std::holds_alternative<TextContent>(node.content) &&
           !std::holds_alternative<TranslatableContent>(node.content);
}

// Asks `resolver` once for every distinct keybind, score, selector, nbt and object component that
// is shown (hover texts are not), in document order; a Component or str answer replaces it.
bool resolve_all(PyObject* resolver, const Component& root,
                 std::unordered_map<const ComponentNode*, Component>& resolved, std::vector<Component>& extra_roots) {
    // An explicit stack in place of recursion: the resolver is Python code and may do anything, so
    // it runs on the caller's own stack whatever the depth of the tree.
    std::vector<Component> stack{root};
    // Keyed by node address, so a node reached twice through sharing is asked about once, while
    // two separate nodes with equal contents are asked about separately. The addresses stay good
    // because `root` keeps its nodes alive.
    std::unordered_map<const ComponentNode*, bool> seen;
    while (!stack.empty()) {
        // The copy keeps the node alive after the pop, while `node` refers into it.
        const Component c = std::move(stack.back());
        stack.pop_back();
        const ComponentNode& node = c.node();
        if (!seen.emplace(&node, true).second) continue;
        std::vector<Component> held;
        for_each_held(node, [&](const Component& h) {
            if (node.style.hover && h.get() == node.style.hover->text.get()) return;
            held.push_back(h);
        });
        // Pushed in reverse so that the first one is popped first. With A holding B and C, the
        // pushes are C then B, and the visits run A, B, C. This happens before the resolver is
        // asked, so the parts held by a node are visited even when the node itself gets replaced.
        for (auto it = held.rbegin(); it != held.rend(); ++it) stack.push_back(*it);
        if (!needs_resolving(node)) continue;
        Ref arg(wrap_component(c));
        if (!arg) return false;
        Ref answer(PyObject_CallOneArg(resolver, arg.get()));
        if (!answer) return false;
        // None means "no answer": no entry is made, and flatten() treats the node as if there had
        // been no resolver.
        if (answer.get() == Py_None) continue;
        Component replacement;
        if (!component_arg("resolver()", answer.get(), replacement)) {
            // component_arg has raised an error worded for an argument; it is replaced by one
            // about what the resolver returned.
            PyErr_Clear();
            return type_error("resolver must return a Component, a str or None, not '" +
                              std::string(type_name(answer.get())) + "'");
        }
        // The replacement is not pushed on the stack, so the resolver is not asked about what it
        // contains. It is kept here as well so that component_flatten can collect its translation
        // keys and measure its depth.
        extra_roots.push_back(replacement);
        resolved.emplace(&node, std::move(replacement));
    }
    return true;
}

// Works in a fixed order: resolve, collect keys, load their formats, then flatten. Resolving has
// to come first, since an answer may bring translation keys of its own. `table` and `resolved` are
// locals that the options point to, so the flattening must end before this function does.
PyObject* component_flatten(PyObject* self, ObjectOrNone translations, bool game_codes, ObjectOrNone resolver) {
    const Component& root = component_of(self);
    // Tested before any work, so a wrong resolver is an error even for a tree with nothing to
    // resolve.
    if (resolver && !PyCallable_Check(resolver.object)) {
        raise_cannot_convert("resolver", "callable", resolver.object);
        return nullptr;
    }
    std::unordered_map<const ComponentNode*, Component> resolved;
    std::vector<Component> extra_roots;
    if (resolver && !resolve_all(resolver.object, root, resolved, extra_roots)) return nullptr;
    TranslationTable table;
    FlattenOptions options;
    options.game_codes = game_codes;
    if (translations) {
        std::vector<std::string> keys;
        // Only the collecting runs inside deep(). The lookups in the caller's mapping, which may
        // run Python code, follow outside it.
        deep(root.node().depth(), [&] {
            keys = flatten_keys(root);
            for (const Component& extra : extra_roots) {
                for (std::string& k : flatten_keys(extra)) keys.push_back(std::move(k));
            }
        });
        // The views point into the strings of `keys`, which must not change until
        // load_translations has returned.
        std::vector<std::string_view> views(keys.begin(), keys.end());
        if (!load_translations(translations.object, views, table)) return nullptr;
        // Set only when a mapping was given, so flatten() can tell "no translations" from a
        // mapping that lacks the keys.
        options.translations = &table;
    }
    if (!resolved.empty()) {
        // Left unset when nothing was replaced. The pointer it returns refers into `resolved`,
        // which is not changed while flatten() runs.
        options.resolved = [&resolved](const ComponentNode& node) -> const Component* {
            const auto it = resolved.find(&node);
            return it == resolved.end() ? nullptr : &it->second;
        };
    }
    // A resolved component stands in a node's place: the walk may go as deep as both together.
    int deepest_resolution = 0;
    // The deepest answer is enough, not the sum of them: a root of 5 levels with answers of 2 and
    // 3 levels needs at most 5 + 3 = 8.
    for (const Component& extra : extra_roots) deepest_resolution = std::max(deepest_resolution, extra.node().depth());
    Quarnel result;
    deep(root.node().depth() + deepest_resolution, [&] { result = flatten(root, options); });
    return wrap(g_quarnel_type, std::move(result));
}

// --- Attributes -----------------------------------------------------------------------------------

template <class T>
const T* content_as(PyObject* self) {
    // Null when the component is of another kind. The getters below turn that into None, so
    // reading an attribute that does not apply gives None and not an AttributeError.
    return std::get_if<T>(&component_of(self).node().content);
}

PyObject* optional_str(const std::optional<std::string>& s) { return s ? to_str(*s) : to_none(); }

// Tells a null Component from one that is set; a set one is boxed again, so each read gives a new
// Python object over the same value.
PyObject* component_or_none(const Component& c) { return c ? wrap_component(c) : to_none(); }

// The name is found by the variant's index, so the names have to be in the same order as the
// alternatives of Content.
PyObject* get_kind(PyObject* self) { return to_str(content_kind_name(component_of(self).node().content.index())); }

PyObject* get_text(PyObject* self) {
    const auto* t = content_as<TextContent>(self);
    return t ? to_str(t->text) : to_none();
}

// One attribute for two kinds: the translation key of a translatable, or the name of a keybind.
PyObject* get_key(PyObject* self) {
    if (const auto* t = content_as<TranslatableContent>(self)) return to_str(t->key);
    if (const auto* k = content_as<KeybindContent>(self)) return to_str(k->key);
    return to_none();
}

// The reverse of argument_from, except that a whole float was stored as an integer there and comes
// back as an int.
PyObject* argument_object(const TranslationArgument& arg) {
    switch (arg.kind) {
        case TranslationArgument::Kind::Component: return wrap_component(arg.component);
        case TranslationArgument::Kind::Boolean: return to_bool(arg.boolean);
        case TranslationArgument::Kind::Integer: return PyLong_FromLongLong(arg.integer);
        // Both kinds keep their value in `number`, and Python has one float type for them.
        case TranslationArgument::Kind::Float:
        case TranslationArgument::Kind::Double: return PyFloat_FromDouble(arg.number);
        case TranslationArgument::Kind::Null: return to_none();
    }
    return to_none();
}

// A tuple, so that the caller cannot take a change to it for a change to the component. None means
// the component is not a translatable.
PyObject* get_args(PyObject* self) {
    const auto* t = content_as<TranslatableContent>(self);
    if (t == nullptr) return to_none();
    Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(t->args.size())));
    if (!tuple) return nullptr;
    for (std::size_t i = 0; i < t->args.size(); ++i) {
        PyObject* item = argument_object(t->args[i]);
        // Returning here frees the tuple through its Ref; slots not yet filled are null, which a
        // tuple's deallocation allows.
        if (item == nullptr) return nullptr;
        // Takes over the reference to `item`, so it must not be released here.
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item);
    }
    return tuple.release();
}

// The type depends on the kind: a str for a translatable, a Component for a sprite or a player
// head.
PyObject* get_fallback(PyObject* self) {
    if (const auto* t = content_as<TranslatableContent>(self)) return optional_str(t->fallback);
    if (const auto* o = content_as<ObjectContent>(self)) return component_or_none(o->fallback);
    return to_none();
}

PyObject* get_name(PyObject* self) {
    const auto* s = content_as<ScoreContent>(self);
    return s ? to_str(s->name) : to_none();
}

PyObject* get_objective(PyObject* self) {
    const auto* s = content_as<ScoreContent>(self);
    return s ? to_str(s->objective) : to_none();
}

PyObject* get_pattern(PyObject* self) {
    const auto* s = content_as<SelectorContent>(self);
    return s ? to_str(s->pattern) : to_none();
}

// Selector and nbt components both have a separator; None stands for a missing one as well as for
// any other kind.
PyObject* get_separator(PyObject* self) {
    if (const auto* s = content_as<SelectorContent>(self)) return component_or_none(s->separator);
    if (const auto* n = content_as<NbtContent>(self)) return component_or_none(n->separator);
    return to_none();
}

PyObject* get_path(PyObject* self) {
    const auto* n = content_as<NbtContent>(self);
    return n ? to_str(n->path) : to_none();
}

PyObject* get_interpret(PyObject* self) {
    const auto* n = content_as<NbtContent>(self);
    return n ? to_bool(n->interpret) : to_none();
}

PyObject* get_plain(PyObject* self) {
    const auto* n = content_as<NbtContent>(self);
    return n ? to_bool(n->plain) : to_none();
}

// One getter for three attributes. An nbt component has one source, so of `entity`, `block` and
// `storage` exactly one gives a value and the other two give None.
template <NbtSource S>
PyObject* get_source(PyObject* self) {
    const auto* n = content_as<NbtContent>(self);
    return n && n->source == S ? to_str(n->source_value) : to_none();
}

// The `kind` test is needed because sprites and player heads share ObjectContent; without it a
// player head would show a sprite field that was never filled.
PyObject* get_sprite(PyObject* self) {
    const auto* o = content_as<ObjectContent>(self);
    return o && o->kind == ObjectContent::Kind::Atlas ? to_str(o->sprite) : to_none();
}

PyObject* get_atlas(PyObject* self) {
    const auto* o = content_as<ObjectContent>(self);
    return o && o->kind == ObjectContent::Kind::Atlas ? to_str(o->atlas) : to_none();
}

// Parsed from the stored JSON at each read, so a dict the caller changes is its own copy.
PyObject* get_player(PyObject* self) {
    const auto* o = content_as<ObjectContent>(self);
    return o && o->kind == ObjectContent::Kind::Player ? json_to_python(o->player.json) : to_none();
}

// None for a sprite, so that False is left to mean a player head without its hat.
PyObject* get_hat(PyObject* self) {
    const auto* o = content_as<ObjectContent>(self);
    return o && o->kind == ObjectContent::Kind::Player ? to_bool(o->hat) : to_none();
}

// Refers into the Python object's value and is good only while `self` is held, which the
// interpreter ensures during a getter call.
const ComponentStyle& style_of(PyObject* self) { return component_of(self).node().style; }

PyObject* get_color(PyObject* self) {
    const auto& c = style_of(self).color;
    return c ? wrap(g_color_type, TextColor(*c)) : to_none();
}

// Gives the signed form whatever the caller wrote: a colour passed as 0xFF000000 reads back as
// -16777216, which shadow_arg accepts again.
PyObject* get_shadow_color(PyObject* self) {
    const auto& s = style_of(self).shadow_color;
    return s ? PyLong_FromLong(*s) : to_none();
}

// Three results: True, False, or None when the component does not state the flag. `I` is the index
// into kStyleFlags.
template <std::size_t I>
PyObject* get_flag(PyObject* self) {
    const auto on = style_of(self).flag(kStyleFlags[I].bit);
    return on ? to_bool(*on) : to_none();
}

PyObject* get_font(PyObject* self) { return optional_str(style_of(self).font); }
PyObject* get_insertion(PyObject* self) { return optional_str(style_of(self).insertion); }

// Boxes a copy of the event, so two reads give objects that are equal but not identical.
PyObject* get_click(PyObject* self) {
    const auto& c = style_of(self).click;
    return c ? wrap(g_click_event_type, ClickEvent(*c)) : to_none();
}

PyObject* get_hover(PyObject* self) {
    const auto& h = style_of(self).hover;
    return h ? wrap(g_hover_event_type, HoverEvent(*h)) : to_none();
}

// Built like the tuple in get_args. A component without children gives an empty tuple, not None.
PyObject* get_children(PyObject* self) {
    const auto& children = component_of(self).node().children;
    Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(children.size())));
    if (!tuple) return nullptr;
    for (std::size_t i = 0; i < children.size(); ++i) {
        PyObject* item = wrap_component(children[i]);
        if (item == nullptr) return nullptr;
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item);
    }
    return tuple.release();
}


// Takes the attribute name from the same table entry as the bit, so a flag's name and its value
// cannot drift apart.
template <std::size_t I>
constexpr PyGetSetDef flag_getter() {
    return read_only<get_flag<I>>(kStyleFlags[I].json_key.data());
}

// The names `literal` and `sprite_id` differ from their getters because `text` and `sprite` are
// static methods of the same class, and a class has one entry for each name. The all-null entry
// ends the table and has to stay last.
PyGetSetDef kComponentGetters[] = {
    read_only<get_kind>("kind"),
    read_only<get_text>("literal"),
    read_only<get_key>("key"),
    read_only<get_args>("args"),
    read_only<get_fallback>("fallback"),
    read_only<get_name>("name"),
    read_only<get_objective>("objective"),
    read_only<get_pattern>("pattern"),
    read_only<get_separator>("separator"),
    read_only<get_path>("path"),
    read_only<get_interpret>("interpret"),
    read_only<get_plain>("plain"),
    read_only<get_source<NbtSource::Entity>>("entity"),
    read_only<get_source<NbtSource::Block>>("block"),
    read_only<get_source<NbtSource::Storage>>("storage"),
    read_only<get_sprite>("sprite_id"),
    read_only<get_atlas>("atlas"),
    read_only<get_player>("player"),
    read_only<get_hat>("hat"),
    read_only<get_color>("color"),
    read_only<get_shadow_color>("shadow_color"),
    flag_getter<0>(),
    flag_getter<1>(),
    flag_getter<2>(),
    flag_getter<3>(),
    flag_getter<4>(),
    read_only<get_font>("font"),
    read_only<get_insertion>("insertion"),
    read_only<get_click>("click"),
    read_only<get_hover>("hover"),
    read_only<get_children>("children"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Copies with one field changed ------------------------------------------------------------------

// A copy of the receiver with its style or children changed by `change`.
template <class Change>
PyObject* copy_with(PyObject* self, Change&& change) {
    // Style and children are copied before `change` sees them, so the receiver is not affected,
    // even by a change that fails halfway.
    const ComponentNode& node = component_of(self).node();
    ComponentStyle style = node.style;
    std::vector<Component> children = node.children;
    // `change` reports failure with a Python error set; the half-changed copies are then dropped.
    if (!change(style, children)) return nullptr;
    // The content is carried over as it is. Children are held by value objects over shared nodes,
    // so only this level of the tree is built anew.
    return wrap_component(make_component(node.content, std::move(style), std::move(children)));
}

// These take one argument, which may be None, and None removes the field from the copy.
constexpr auto kWithColor = signature("Component.with_color()", object_or_none("color"));
constexpr auto kWithShadowColor = signature("Component.with_shadow_color()", object_or_none("shadow_color"));
constexpr auto kWithBold = signature("Component.with_bold()", object_or_none("bold"));
constexpr auto kWithItalic = signature("Component.with_italic()", object_or_none("italic"));
constexpr auto kWithUnderlined = signature("Component.with_underlined()", object_or_none("underlined"));
constexpr auto kWithStrikethrough = signature("Component.with_strikethrough()", object_or_none("strikethrough"));
constexpr auto kWithObfuscated = signature("Component.with_obfuscated()", object_or_none("obfuscated"));
constexpr auto kWithFont = signature("Component.with_font()", object_or_none("font"));
constexpr auto kWithInsertion = signature("Component.with_insertion()", object_or_none("insertion"));
constexpr auto kWithClick = signature("Component.with_click()", object_or_none("click"));
constexpr auto kWithHover = signature("Component.with_hover()", object_or_none("hover"));
constexpr auto kWithChildren = signature("Component.with_children()", object_or_none("children"));

PyObject* with_color(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle& s, auto&) { return color_arg(v, s.color); });
}
PyObject* with_shadow_color(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle& s, auto&) { return shadow_arg(v, s.shadow_color); });
}
// One template for the five flag methods. The index chosen in kComponentMethods decides which flag
// changes, so that table must match the order of kStyleFlags.
template <std::size_t I>
PyObject* with_flag(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle& s, auto&) {
        std::optional<bool> on;
        if (!optional_bool_arg(kStyleFlags[I].json_key.data(), v, on)) return false;
        s.set_flag(kStyleFlags[I].bit, on);
        return true;
    });
}
PyObject* with_font(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle& s, auto&) { return font_arg(v, s.font); });
}
PyObject* with_insertion(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle& s, auto&) { return optional_str_arg("insertion", v, s.insertion); });
}
PyObject* with_click(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle& s, auto&) { return click_arg(v, s.click); });
}
PyObject* with_hover(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle& s, auto&) { return hover_arg(v, s.hover); });
}
PyObject* with_children(PyObject* self, ObjectOrNone v) {
    return copy_with(self, [&](ComponentStyle&, std::vector<Component>& children) {
        // The given children replace the old ones. children_arg only appends, so without the clear
        // they would be added to them; with None the copy ends up with no children.
        children.clear();
        return children_arg(v, children);
    });
}

// --- Value protocol ------------------------------------------------------------------------------

PyObject* component_repr(PyObject* self) {
    const Component& c = component_of(self);
    std::string out;
    // The qualified name makes clear that this is the core's function, which takes a Component,
    // and not this one, which takes a Python object.
    deep(c.node().depth(), [&] { out = quarnel::component_repr(c); });
    return to_str(out);
}

// Gives -1 with the error set on failure, following Python's own rule for hashes.
Py_hash_t hash_text(const std::string& text) {
    Ref s(to_str(text));
    if (!s) return -1;
    return PyObject_Hash(s.get());
}

// Python calls this slot directly, so no exception may leave it. If the work throws inside
// guarded(), `h` keeps its first value, -1, which tells Python that an error is set.
Py_hash_t component_hash(PyObject* self) noexcept {
    Py_hash_t h = -1;
    guarded([&]() -> PyObject* {
        const Component& c = component_of(self);
        std::uint64_t value = 0;
        // The argument is a Component, so this calls the core's overload and does not recurse into
        // this function.
        deep(c.node().depth(), [&] { value = component_hash(c); });
        h = static_cast<Py_hash_t>(value);
        if (h == -1) h = -2;  // -1 is Python's mark of an error
        // Stands only for "no error"; guarded()'s result is dropped here, so no reference is
        // handed out.
        return Py_None;
    });
    return h;
}

// Type is a reference to a global pointer, not its value, because the type objects are created at
// run time and could not be template arguments themselves.
template <class T, PyTypeObject*& Type, class Equal>
PyObject* compare(PyObject* a, PyObject* b, int op, Equal&& equal) noexcept {
    // For the ordering operators this leads to a TypeError in Python. For == with a foreign type,
    // Python tries the other operand and then falls back to identity, so a Component never equals
    // a str, although a str is accepted where a Component is expected.
    if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(a, Type) || !PyObject_TypeCheck(b, Type)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    return guarded([&]() -> PyObject* {
        const bool same = equal(unbox<T>(a), unbox<T>(b));
        return to_bool(op == Py_EQ ? same : !same);
    });
}

PyObject* component_richcompare(PyObject* a, PyObject* b, int op) noexcept {
    return compare<Component, g_component_type>(a, b, op, [](const Component& x, const Component& y) {
        // The same node is equal to itself, so the walk is skipped; this is common because copies
        // share their nodes.
        if (x.get() == y.get()) return true;
        bool same = false;
        // Sized for the deeper tree, so the stack suffices however far the comparison goes down
        // either one.
        deep(std::max(x.node().depth(), y.node().depth()), [&] { same = x == y; });
        return same;
    });
}

// The pickled state is the component's JSON, which restore_component reads back.
PyObject* component_reduce(PyObject* self) { return reduce_to("Component", to_str(json_of(component_of(self)))); }

// Builders and readers are static, since they need no receiver; the rest work on `self`. Each
// signature has to stand beside the function written for it, and the with_flag indices follow the
// order of kStyleFlags.
PyMethodDef kComponentMethods[] = {
    method<kText, component_text, METH_STATIC>(),
    method<kTranslatable, component_translatable, METH_STATIC>(),
    method<kScore, component_score, METH_STATIC>(),
    method<kSelector, component_selector, METH_STATIC>(),
    method<kKeybind, component_keybind, METH_STATIC>(),
    method<kNbt, component_nbt, METH_STATIC>(),
    method<kSprite, component_sprite, METH_STATIC>(),
    method<kPlayerHead, component_player_head, METH_STATIC>(),
    method<kComponentFromJson, component_from_json_text, METH_STATIC>(),
    method<kComponentFromObject, component_from_object, METH_STATIC>(),
    method<"Component.to_json()", component_to_json_method>(),
    method<"Component.to_object()", component_to_object>(),
    method<kFlatten, component_flatten>(),
    method<kWithColor, with_color>(),
    method<kWithShadowColor, with_shadow_color>(),
    method<kWithBold, with_flag<0>>(),
    method<kWithItalic, with_flag<1>>(),
    method<kWithUnderlined, with_flag<2>>(),
    method<kWithStrikethrough, with_flag<3>>(),
    method<kWithObfuscated, with_flag<4>>(),
    method<kWithFont, with_font>(),
    method<kWithInsertion, with_insertion>(),
    method<kWithClick, with_click>(),
    method<kWithHover, with_hover>(),
    method<kWithChildren, with_children>(),
    reduce_method<component_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// --- ClickEvent ----------------------------------------------------------------------------------

constexpr auto kClickNew =
    signature("ClickEvent.__new__()", str("action"), any_object("value"), keyword_only(object_or_none("payload")));

// Casts each number below kClickActionCount to an action, so the enum's values have to run from 0
// without gaps.
std::string action_list() {
    std::string out;
    for (std::size_t i = 0; i < kClickActionCount; ++i) {
        if (i > 0) out += ", ";
        out += click_action_name(static_cast<ClickAction>(i));
    }
    return out;
}

// Checks the value by its action and stores it in the field that action uses: `page` for
// change_page, `data` for a dialog given as a dict, and `value` for the rest; a custom event may
// fill both `value` and `data`. On failure `e` may be partly filled and must be dropped.
bool click_from(std::string_view action_name, PyObject* value, ObjectOrNone payload, ClickEvent& e) {
    const auto action = click_action_from_name(action_name);
    if (!action) {
        return raise_value_error("argument 'action': unknown click action '" + excerpt(action_name) +
                           "' (the actions are " + action_list() + ")");
    }
    e.action = *action;
    // Refused rather than ignored, so a payload passed with the wrong action does not get lost
    // unnoticed.
    if (payload && *action != ClickAction::Custom) {
        return raise_value_error("argument 'payload': only a custom click event has a payload");
    }
    switch (*action) {
        case ClickAction::ChangePage: {
            // Without the bool test True would be taken as page 1.
            if (!PyLong_Check(value) || PyBool_Check(value)) {
                raise_cannot_convert("value", "int", value);
                return false;
            }
            int overflow = 0;
            const long long page = PyLong_AsLongLongAndOverflow(value, &overflow);
            if (page == -1 && PyErr_Occurred()) return false;
            // The overflow test has to be there as well: a huge int comes back as -1 with
            // `overflow` set, and the same message then covers zero, negative and oversized pages.
            if (overflow != 0 || page < 1 || page > INT32_MAX) {
                return raise_value_error("argument 'value': a page is an int from 1 to 2147483647");
            }
            e.page = page;
            return true;
        }
        case ClickAction::ShowDialog:
            // A dict is a dialog written out in place and is kept as JSON. Any other value has to
            // be a resource id naming one, and `data` stays empty, which is how click_get_value
            // tells the two apart.
            if (PyDict_Check(value)) {
                JsonData dialog;
                if (!json_arg("value", value, dialog) || !fits_in_event(dialog.depth)) return false;
                e.data = std::move(dialog);
                return true;
            }
            return resource_arg("value", value, e.value);
        case ClickAction::Custom:
            if (!resource_arg("value", value, e.value)) return false;
            // Without a payload `data` stays empty, and click_payload gives None.
            if (payload) {
                JsonData data;
                if (!json_arg("payload", payload.object, data) || !fits_in_event(data.depth)) return false;
                e.data = std::move(data);
            }
            return true;
        // The remaining actions all take a str and share the checks after the switch. An action
        // that meets neither of the two tests there accepts any str.
        default: break;
    }
    if (!str_arg("value", value, e.value)) return false;
    // Tested on the UTF-8 text, so the length limit in the message is in bytes.
    if (*action == ClickAction::OpenUrl && !is_allowed_url(e.value)) {
        return raise_value_error("argument 'value': an open_url event takes a valid http or https URI of at most " +
                           std::to_string(kMaxUrlLength) + " bytes");
    }
    if ((*action == ClickAction::RunCommand || *action == ClickAction::SuggestCommand) && !is_allowed_command(e.value)) {
        return raise_value_error("argument 'value': a command may not hold '\u00A7', control characters or DEL");
    }
    return true;
}

// Boxes with the `type` Python passes in, not with g_click_event_type, as a constructor has to for
// subclasses.
PyObject* click_new(PyTypeObject* type, std::string_view action, PyObject* value, ObjectOrNone payload) {
    ClickEvent e;
    if (!click_from(action, value, payload, e)) return nullptr;
    return wrap(type, std::move(e));
}

PyObject* click_action(PyObject* self) { return to_str(click_action_name(unbox<ClickEvent>(self).action)); }

// The reverse of click_from: an int for change_page, a dict for a dialog written in place,
// otherwise a str. A dialog given by id falls through to the last line.
PyObject* click_get_value(PyObject* self) {
    const ClickEvent& e = unbox<ClickEvent>(self);
    if (e.action == ClickAction::ChangePage) return PyLong_FromLongLong(e.page);
    if (e.action == ClickAction::ShowDialog && e.data) return json_to_python(e.data->json);
    return to_str(e.value);
}

// A dialog also keeps its JSON in `data`, so the action has to be tested as well.
PyObject* click_payload(PyObject* self) {
    const ClickEvent& e = unbox<ClickEvent>(self);
    return e.action == ClickAction::Custom && e.data ? json_to_python(e.data->json) : to_none();
}

PyObject* click_repr(PyObject* self) { return to_str(click_event_repr(unbox<ClickEvent>(self))); }

// The JSON of a text component holding only this style: the state of both event classes.
std::string event_state(const Indirect<ClickEvent>& click, const Indirect<HoverEvent>& hover) {
    // Pickling, hashing and restoring all depend on this form: component_from_state reads the JSON
    // as a component, and the restorer then takes the event out of its style. Callers set one of
    // the two events and leave the other empty.
    ComponentStyle style;
    style.click = click;
    style.hover = hover;
    const Component holder = make_component(TextContent{}, std::move(style));
    std::string out;
    // Uses the largest depth a component can have instead of measuring the tree inside the hover
    // event.
    deep(kComponentMaxDepth, [&] { out = component_to_json(holder); });
    return out;
}

PyObject* click_reduce(PyObject* self) {
    return reduce_to("ClickEvent", to_str(event_state(unbox<ClickEvent>(self), std::nullopt)));
}

// Hashes the JSON state, so events that compare equal must also write the same JSON; keep that in
// mind when changing either operator== or the writer.
Py_hash_t click_hash(PyObject* self) noexcept {
    Py_hash_t h = -1;
    guarded([&]() -> PyObject* {
        h = hash_text(event_state(unbox<ClickEvent>(self), std::nullopt));
        // Null when the str could not be made or hashed, so that guarded() sees the failure and
        // `h` stays -1.
        return h == -1 ? nullptr : Py_None;
    });
    return h;
}

// Compares without deep(): a click event keeps its data as JSON text and holds no component tree,
// unlike a hover event.
PyObject* click_richcompare(PyObject* a, PyObject* b, int op) noexcept {
    return compare<ClickEvent, g_click_event_type>(a, b, op,
                                                  [](const ClickEvent& x, const ClickEvent& y) { return x == y; });
}

PyGetSetDef kClickGetters[] = {
    read_only<click_action>("action"),
    read_only<click_get_value>("value"),
    read_only<click_payload>("payload"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kClickMethods[] = {
    reduce_method<click_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};

// --- HoverEvent ----------------------------------------------------------------------------------

constexpr auto kShowText = signature("HoverEvent.show_text()", any_object("text"));
// `id` is any object because resource_arg does the type check itself, with the argument's name in
// the message.
constexpr auto kShowItem =
    signature("HoverEvent.show_item()", any_object("id"), keyword_only(object_or_none("count")),
              keyword_only(object_or_none("components")), keyword_only(object_or_none("tag")));
constexpr auto kShowEntity = signature("HoverEvent.show_entity()", any_object("type"), any_object("uuid"),
                                       keyword_only(object_or_none("name")));

// Accepts a str as well as a Component. The depth test uses json_depth(), the levels of the
// written JSON, because that is what the event adds its two levels to.
PyObject* hover_show_text(PyObject* text) {
    HoverEvent e;
    e.action = HoverAction::ShowText;
    if (!component_arg("text", text, e.text) || !fits_in_event(e.text.node().json_depth())) return nullptr;
    return wrap(g_hover_event_type, std::move(e));
}

// Checks in the order id, count, components, tag. Without a count the event keeps the default that
// HoverEvent starts with.
PyObject* hover_show_item(PyObject* id, ObjectOrNone count, ObjectOrNone components, ObjectOrNone tag) {
    HoverEvent e;
    e.action = HoverAction::ShowItem;
    if (!resource_arg("id", id, e.id)) return nullptr;
    if (count) {
        if (!PyLong_Check(count.object) || PyBool_Check(count.object)) {
            raise_cannot_convert("count", "int", count.object);
            return nullptr;
        }
        const long n = PyLong_AsLong(count.object);
        // An int too large for a long leaves `n` at -1 with OverflowError set. Clearing it lets
        // the range test below answer, so 10**30 gets the same ValueError as 0 or 100.
        if (n == -1 && PyErr_Occurred()) PyErr_Clear();
        if (n < 1 || n > 99) {
            raise_value_error("argument 'count': an item count is from 1 to 99");
            return nullptr;
        }
        e.count = static_cast<std::int32_t>(n);
    }
    if (components) {
        // Only a dict will do, although json_arg would take other JSON values too.
        if (!PyDict_Check(components.object)) {
            raise_cannot_convert("components", "dict", components.object);
            return nullptr;
        }
        JsonData data;
        if (!json_arg("components", components.object, data) || !fits_in_event(data.depth)) return nullptr;
        e.components = std::move(data);
    }
    if (!optional_str_arg("tag", tag, e.tag)) return nullptr;
    return wrap(g_hover_event_type, std::move(e));
}

// The entity's type goes into `id` and its name into `text`, the fields that show_item and
// show_text use for their own values; the getters sort them out by action.
PyObject* hover_show_entity(PyObject* type, PyObject* uuid, ObjectOrNone name) {
    HoverEvent e;
    e.action = HoverAction::ShowEntity;
    if (!resource_arg("type", type, e.id)) return nullptr;
    std::string uuid_string;
    if (!str_arg("uuid", uuid, uuid_string)) return nullptr;
    // The text is turned into the numeric form the event stores, so hover_uuid gives back
    // uuid_text's spelling, which need not be the one passed in.
    const auto ints = uuid_from_text(uuid_string);
    if (!ints) {
        raise_value_error("argument 'uuid': '" + excerpt(uuid_string) + "' is not a UUID");
        return nullptr;
    }
    e.uuid = *ints;
    // The null test comes before the depth test because node() is only asked of a component that
    // is set; an entity without a name is fine.
    if (!optional_component_arg("name", name, e.text) || (e.text && !fits_in_event(e.text.node().json_depth()))) {
        return nullptr;
    }
    return wrap(g_hover_event_type, std::move(e));
}

PyObject* hover_action(PyObject* self) { return to_str(hover_action_name(unbox<HoverEvent>(self).action)); }

// `text` also holds an entity's name, so without the action test show_entity events would show
// their name here.
PyObject* hover_text(PyObject* self) {
    const HoverEvent& e = unbox<HoverEvent>(self);
    return e.action == HoverAction::ShowText ? component_or_none(e.text) : to_none();
}

// Reads the same field as hover_text, but for show_entity only; at most one of the two attributes
// is set.
PyObject* hover_name(PyObject* self) {
    const HoverEvent& e = unbox<HoverEvent>(self);
    return e.action == HoverAction::ShowEntity ? component_or_none(e.text) : to_none();
}

// The item id or the entity type, depending on the action; None for show_text, which has neither.
PyObject* hover_id(PyObject* self) {
    const HoverEvent& e = unbox<HoverEvent>(self);
    return e.action == HoverAction::ShowText ? to_none() : to_str(e.id);
}

// None for the other actions, whose `count` field holds nothing but its default.
PyObject* hover_count(PyObject* self) {
    const HoverEvent& e = unbox<HoverEvent>(self);
    return e.action == HoverAction::ShowItem ? PyLong_FromLong(e.count) : to_none();
}

// Needs no action test: the optional is filled only where components were given.
PyObject* hover_components(PyObject* self) {
    const HoverEvent& e = unbox<HoverEvent>(self);
    return e.components ? json_to_python(e.components->json) : to_none();
}

PyObject* hover_tag(PyObject* self) { return optional_str(unbox<HoverEvent>(self).tag); }

PyObject* hover_uuid(PyObject* self) {
    const HoverEvent& e = unbox<HoverEvent>(self);
    return e.action == HoverAction::ShowEntity ? to_str(uuid_text(e.uuid)) : to_none();
}

// 0 when no component is held, so repr and comparison then ask for no extra depth.
int hover_depth(const HoverEvent& e) { return e.text ? e.text.node().depth() : 0; }

PyObject* hover_repr(PyObject* self) {
    const HoverEvent& e = unbox<HoverEvent>(self);
    std::string out;
    deep(hover_depth(e), [&] { out = hover_event_repr(e); });
    return to_str(out);
}

// The state is written with the click side empty; restore_hover_event reads back the hover side.
PyObject* hover_reduce(PyObject* self) {
    return reduce_to("HoverEvent", to_str(event_state(std::nullopt, unbox<HoverEvent>(self))));
}

// Same rule as click_hash: equal events must write equal JSON.
Py_hash_t hover_hash(PyObject* self) noexcept {
    Py_hash_t h = -1;
    guarded([&]() -> PyObject* {
        h = hash_text(event_state(std::nullopt, unbox<HoverEvent>(self)));
        return h == -1 ? nullptr : Py_None;
    });
    return h;
}

PyObject* hover_richcompare(PyObject* a, PyObject* b, int op) noexcept {
    return compare<HoverEvent, g_hover_event_type>(a, b, op, [](const HoverEvent& x, const HoverEvent& y) {
        bool same = false;
        // The components inside the events are compared node by node, which is why this needs
        // deep() where click events do not.
        deep(std::max(hover_depth(x), hover_depth(y)), [&] { same = x == y; });
        return same;
    });
}

PyGetSetDef kHoverGetters[] = {
    read_only<hover_action>("action"),
    read_only<hover_text>("text"),
    read_only<hover_id>("id"),
    read_only<hover_count>("count"),
    read_only<hover_components>("components"),
    read_only<hover_tag>("tag"),
    read_only<hover_uuid>("uuid"),
    read_only<hover_name>("name"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kHoverMethods[] = {
    method<kShowText, hover_show_text, METH_STATIC>(),
    method<kShowItem, hover_show_item, METH_STATIC>(),
    method<kShowEntity, hover_show_entity, METH_STATIC>(),
    reduce_method<hover_reduce>(),
    {nullptr, nullptr, 0, nullptr},
};


// The component held in a state's JSON: the restorers read it back as any JSON.
std::optional<Component> component_from_state(PyObject* state, const char* class_name) {
    // `class_name` names the class being restored in the error texts, as the three classes and the
    // span extras all come through here.
    std::string_view text;
    if (!state_text(state, class_name, "the state", text)) return std::nullopt;
    auto parsed = read_json(text);
    // A pickle can hold any text, so bad JSON is an ordinary ValueError here, not the internal
    // failure that json_to_python reports.
    auto* document = std::get_if<JsonDocument>(&parsed);
    if (document == nullptr) {
        restore_error(PyExc_ValueError, class_name, "the state is not a component's JSON");
        return std::nullopt;
    }
    Component c;
    // The state's depth is not known yet, so the stack is sized for the deepest document, as in
    // read_document.
    deep(kJsonMaxDepth + 1, [&] { c = component_from_json(document->root()); });
    return c;
}

}  // namespace

// Component(...) cannot be called: instances come from the static builders, the readers and the
// with_* methods. The repr slot is wrapped in guarded_slot, while hash and comparison guard
// themselves and are registered directly.
PyTypeObject* create_component_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<Component>)},
        {Py_tp_getset, kComponentGetters},
        {Py_tp_methods, kComponentMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&guarded_slot<component_repr>)},
        {Py_tp_hash, reinterpret_cast<void*>(&component_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&component_richcompare)},
        {0, nullptr},
    };
    return create_class<Component>(g_component_type, "builtins.Component", slots);
}

// The one class of the three with a constructor, whose signature also supplies the class
// documentation. Comparison and hash have to be given together: a type that defines only
// comparison is not hashable in Python.
PyTypeObject* create_click_event_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&constructor<kClickNew, click_new>)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<ClickEvent>)},
        {Py_tp_getset, kClickGetters},
        {Py_tp_methods, kClickMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&guarded_slot<click_repr>)},
        {Py_tp_hash, reinterpret_cast<void*>(&click_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&click_richcompare)},
        {Py_tp_doc, class_doc<kClickNew>()},
        {0, nullptr},
    };
    return create_class<ClickEvent>(g_click_event_type, "builtins.ClickEvent", slots);
}

// Has no constructor, because each action takes different arguments; the static show_* methods
// build the events.
PyTypeObject* create_hover_event_type() {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&boxed_dealloc<HoverEvent>)},
        {Py_tp_getset, kHoverGetters},
        {Py_tp_methods, kHoverMethods},
        {Py_tp_repr, reinterpret_cast<void*>(&guarded_slot<hover_repr>)},
        {Py_tp_hash, reinterpret_cast<void*>(&hover_hash)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&hover_richcompare)},
        {0, nullptr},
    };
    return create_class<HoverEvent>(g_hover_event_type, "builtins.HoverEvent", slots);
}

// The reverse of component_reduce. A null return means that component_from_state has already
// raised.
PyObject* restore_component(PyObject* state) {
    auto c = component_from_state(state, "Component");
    return c ? wrap_component(std::move(*c)) : nullptr;
}

PyObject* restore_click_event(PyObject* state) {
    auto c = component_from_state(state, "ClickEvent");
    if (!c) return nullptr;
    // The state can be a valid component and still lack the event, so this has to be tested before
    // the event is read below.
    if (!c->node().style.click) {
        restore_error(PyExc_ValueError, "ClickEvent", "the state holds no click event");
        return nullptr;
    }
    return wrap(g_click_event_type, ClickEvent(*c->node().style.click));
}

PyObject* restore_hover_event(PyObject* state) {
    auto c = component_from_state(state, "HoverEvent");
    if (!c) return nullptr;
    // As for click events: a component without a hover event is not a usable state.
    if (!c->node().style.hover) {
        restore_error(PyExc_ValueError, "HoverEvent", "the state holds no hover event");
        return nullptr;
    }
    return wrap(g_hover_event_type, HoverEvent(*c->node().style.hover));
}

// Reads a span's extras through the same component JSON as the other restorers. `out` is set only
// on success.
bool extras_from_state(PyObject* state, const char* class_name, std::shared_ptr<const SpanExtras>& out) {
    auto c = component_from_state(state, class_name);
    if (!c) return false;
    auto extras = span_extras(c->node().style);
    // span_extras gives null for a style that holds none of the extras, and such a state is
    // refused instead of restored as a null pointer.
    if (!extras) return restore_error(PyExc_ValueError, class_name, "a span's extras must not be empty");
    out = std::move(extras);
    return true;
}

// Writes a JSON object that component_from_state can read, with the extras as members after the
// text. append_extras_json therefore has to write the comma before each member it adds.
std::string extras_state(const SpanExtras& extras) {
    std::string out = "{\"text\":\"\"";
    // Measured from the hover component, the only tree among the extras; 0 when there is none.
    const int depth = extras.hover && extras.hover->text ? extras.hover->text.node().depth() : 0;
    deep(depth, [&] { append_extras_json(out, &extras); });
    out += '}';
    return out;
}

// For callers that do not know the depth of their tree: it sizes the stack for the deepest
// component allowed.
void run_deep(const std::function<void()>& work) { run_with_stack(stack_for_depth(kComponentMaxDepth), work); }

}  // namespace quarnel::py

namespace quarnel::py {

// These give other source files the checkers above, which are local to this one, so style values
// set elsewhere follow the same rules and raise the same messages.
bool font_value(ObjectOrNone arg, std::optional<std::string>& out) { return font_arg(arg, out); }
bool insertion_value(ObjectOrNone arg, std::optional<std::string>& out) {
    return optional_str_arg("insertion", arg, out);
}
bool shadow_color_value(ObjectOrNone arg, std::optional<std::int32_t>& out) { return shadow_arg(arg, out); }
bool click_value(ObjectOrNone arg, Indirect<ClickEvent>& out) { return click_arg(arg, out); }
bool hover_value(ObjectOrNone arg, Indirect<HoverEvent>& out) { return hover_arg(arg, out); }
// Box a copy of the event, so the Python object does not depend on the lifetime of the value
// passed in.
PyObject* click_object(const ClickEvent& event) { return wrap(g_click_event_type, ClickEvent(event)); }
PyObject* hover_object(const HoverEvent& event) { return wrap(g_hover_event_type, HoverEvent(event)); }

}  // namespace quarnel::py
