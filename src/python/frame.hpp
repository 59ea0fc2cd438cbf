#pragma once
// The call frame shared by every Python-visible callable: owned references, the declarative
// description of parameters, the one binder and converter that produces every argument error,
// result conversion, and the translation of C++ failures into Python exceptions.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/base/code_points.hpp"
#include "core/base/error.hpp"

namespace quarnel::py {

// An owned (new) reference, released on every path out of a scope.
class Ref {
public:
    Ref() noexcept = default;
    explicit Ref(PyObject* owned) noexcept : ptr_(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : ptr_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Ref() { Py_XDECREF(ptr_); }

    PyObject* get() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    // Hands the reference to the caller.
    PyObject* release() noexcept { return std::exchange(ptr_, nullptr); }
    void reset(PyObject* owned = nullptr) noexcept {
        PyObject* old = std::exchange(ptr_, owned);
        Py_XDECREF(old);
    }

private:
    PyObject* ptr_ = nullptr;
};

// --- Parameter kinds ---------------------------------------------------------------------------
// Each kind says what Python accepts, what the binder stores while converting (Value, a literal
// type so that defaults can be constants) and what the implementation receives (what `pass`
// returns). The implementation of a callable takes exactly those types, in the signature's order,
// so a parameter read in the wrong order or as the wrong kind does not compile.

// A Python int of any size (an int or a subclass, bool included), handed over borrowed for the
// implementation to convert under its own rules.
struct IntObject {
    PyObject* object;
};

// An object, or nothing where the caller passed None; borrowed.
struct ObjectOrNone {
    PyObject* object;  // null for None
    explicit operator bool() const noexcept { return object != nullptr; }
};

struct Str {  // str or subclass -> UTF-8 view, valid for the call (see CallUtf8Scope)
    using Value = std::string_view;
    static std::string_view pass(Value v) noexcept { return v; }
};
struct Text {  // str or subclass without surrogates -> its code points where the str keeps them
    using Value = CodePoints;
    static const CodePoints& pass(const Value& v) noexcept { return v; }
};
// The UTF-8 form of a str argument read during the call (see utf8_scratch.hpp): where an ASCII
// str lies, any other in the thread's buffer, which the end of the call gives back if a large
// str left it large.
struct CallUtf8 {
    std::string_view utf8;
    bool thread_buffer_large = false;
};
struct Utf8Text {  // str or subclass without surrogates -> CallUtf8's view
    using Value = CallUtf8;
    static std::string_view pass(const Value& v) noexcept { return v.utf8; }
};
struct Number {  // anything float() accepts -> 32-bit float, rounded to nearest
    using Value = float;
    static float pass(Value v) noexcept { return v; }
};
struct UInt32 {  // int or __index__, 0..4294967295 -> std::uint32_t
    using Value = std::uint32_t;
    static std::uint32_t pass(Value v) noexcept { return v; }
};
struct Boolean {  // True/False or a NumPy boolean -> bool
    using Value = bool;
    static bool pass(Value v) noexcept { return v; }
};
struct BigInt {  // int or subclass, any size -> IntObject
    using Value = PyObject*;
    static IntObject pass(Value v) noexcept { return {v}; }
};
struct AnyObject {  // anything -> borrowed PyObject*
    using Value = PyObject*;
    static PyObject* pass(Value v) noexcept { return v; }
};
struct OptionalObject {  // anything, None included -> ObjectOrNone
    using Value = PyObject*;
    static ObjectOrNone pass(Value v) noexcept { return {v}; }
};
struct MappingOrNone {  // a dict or any collections.abc.Mapping, or None -> ObjectOrNone
    using Value = PyObject*;
    static ObjectOrNone pass(Value v) noexcept { return {v}; }
};
// An instance of one module class (or a subclass) -> the core value it holds, borrowed.
template <class T>
struct Instance {
    using Value = PyObject*;
    // Where the class's type object is stored once it is created.
    PyTypeObject* const* type = nullptr;
    static const T& pass(Value v) noexcept;
};

// One parameter: its name, its kind and, for a keyword-only parameter, the value it takes when
// the caller leaves it out.
template <class K>
struct Param {
    const char* name;
    K kind{};
    bool keyword_only = false;
    typename K::Value fallback{};
};

constexpr Param<Str> str(const char* name) { return {name}; }
constexpr Param<Text> text(const char* name) { return {name}; }
constexpr Param<Utf8Text> utf8_text(const char* name) { return {name}; }
constexpr Param<Number> number(const char* name) { return {name}; }
constexpr Param<UInt32> uint32(const char* name) { return {name}; }
constexpr Param<Boolean> boolean(const char* name) { return {name}; }
constexpr Param<BigInt> big_int(const char* name) { return {name}; }
constexpr Param<AnyObject> any_object(const char* name) { return {name}; }
constexpr Param<OptionalObject> object_or_none(const char* name) { return {name}; }
constexpr Param<MappingOrNone> mapping_or_none(const char* name) { return {name}; }
template <class T>
constexpr Param<Instance<T>> instance(const char* name, PyTypeObject* const& type) {
    return {name, Instance<T>{&type}};
}

// Makes a parameter keyword-only with a default; such parameters follow the positional ones.
// For object_or_none and mapping_or_none the default is None (the empty default).
template <class K>
constexpr Param<K> keyword_only(Param<K> p, typename K::Value fallback = {}) {
    p.keyword_only = true;
    p.fallback = fallback;
    return p;
}

// What the kind-independent part of the binder needs to know of a parameter.
struct ParamName {
    const char* name;
    bool keyword_only;
};

inline constexpr std::size_t kMaxParams = 24;
// The argument object bound to each parameter (borrowed), or null where none was given: one per
// parameter, in an array each call sizes to its signature.
using Slots = std::span<PyObject*>;

// Matches fast-call arguments to the parameter names and reports every count and keyword error.
// Returns false with a Python exception set.
bool match(const char* callable, std::span<const ParamName> params, PyObject* const* args, Py_ssize_t nargs,
           PyObject* kwnames, Slots out);
// The same for constructors, which receive an argument tuple and a keyword dictionary.
bool match_tuple(const char* callable, std::span<const ParamName> params, PyObject* args, PyObject* kwargs,
                 Slots out);

// The converters, one per kind; each returns false with a Python exception set.
bool convert(const Param<Str>& p, PyObject* arg, std::string_view& out);
bool convert(const Param<Text>& p, PyObject* arg, CodePoints& out);
bool convert(const Param<Utf8Text>& p, PyObject* arg, CallUtf8& out);
bool convert(const Param<Number>& p, PyObject* arg, float& out);
bool convert(const Param<UInt32>& p, PyObject* arg, std::uint32_t& out);
bool convert(const Param<Boolean>& p, PyObject* arg, bool& out);
bool convert(const Param<BigInt>& p, PyObject* arg, PyObject*& out);
bool convert(const Param<AnyObject>& p, PyObject* arg, PyObject*& out);
bool convert(const Param<OptionalObject>& p, PyObject* arg, PyObject*& out);
bool convert(const Param<MappingOrNone>& p, PyObject* arg, PyObject*& out);
bool convert_instance(const char* name, PyTypeObject* type, PyObject* arg, PyObject*& out);
template <class T>
bool convert(const Param<Instance<T>>& p, PyObject* arg, PyObject*& out) {
    return convert_instance(p.name, *p.kind.type, arg, out);
}

// What the end of a call does with a converted argument: nothing, but for a CallUtf8 in the
// thread's buffer.
template <class Value>
void end_of_call(const Value& /*unused*/) noexcept {}
void end_of_call(const CallUtf8& value) noexcept;

template <class Values>
struct EndOfCall {
    explicit EndOfCall(const Values& converted) noexcept : values(converted) {}
    EndOfCall(const EndOfCall&) = delete;
    EndOfCall& operator=(const EndOfCall&) = delete;
    ~EndOfCall() {
        std::apply([](const auto&... value) { (end_of_call(value), ...); }, values);
    }
    const Values& values;
};

// What the implementation receives for a parameter of kind K.
template <class K>
using ArgOf = decltype(K::pass(std::declval<typename K::Value>()));

// A callable's signature: the name used in messages ("strip_codes()", "Quarnel.concat()") and
// its parameters, from which the implementation's parameter types follow.
template <class... Kinds>
struct Signature {
    static constexpr std::size_t size = sizeof...(Kinds);
    static_assert(size <= kMaxParams);

    // Whether converting the arguments may make UTF-8 forms that the call must release.
    static constexpr bool makes_utf8 = (std::is_same_v<Kinds, Str> || ...);
    // The thread has one buffer for a UTF-8 form, and converting another argument may run Python
    // code (a Mapping check) that reads JSON on this thread, into the same buffer: a Utf8Text
    // parameter comes alone.
    static_assert(!(std::is_same_v<Kinds, Utf8Text> || ...) || size == 1,
                  "a Utf8Text parameter is a callable's only parameter");

    const char* callable;
    std::tuple<Param<Kinds>...> params;
    std::array<ParamName, size> names;

    constexpr std::size_t positional_count() const {
        std::size_t n = 0;
        for (const ParamName& p : names) n += !p.keyword_only;
        return n;
    }

    // The implementation, with or without the receiver (or module) first.
    using Function = PyObject* (*)(ArgOf<Kinds>...);
    using Method = PyObject* (*)(PyObject*, ArgOf<Kinds>...);
    using Constructor = PyObject* (*)(PyTypeObject*, ArgOf<Kinds>...);

    // Converts the bound arguments in parameter order, stopping at the first failure (a keyword-
    // only parameter left out keeps its default), and calls F with the converted values, after
    // `leading` (self, the module or the class) unless F is a Function.
    template <auto F, class Leading, class SlotArray>
    PyObject* call(Leading leading, const SlotArray& slots) const {
        return call_with<F>(leading, slots, std::index_sequence_for<Kinds...>{});
    }

private:
    template <auto F, class Leading, class SlotArray, std::size_t... I>
    PyObject* call_with(Leading leading, const SlotArray& slots, std::index_sequence<I...>) const {
        using Values = std::tuple<typename Kinds::Value...>;
        Values values{std::get<I>(params).fallback...};
        const EndOfCall<Values> end{values};
        const bool converted = ((slots[I] == nullptr || convert(std::get<I>(params), slots[I], std::get<I>(values))) &&
                                ...);
        if (!converted) return nullptr;
        using Fn = decltype(F);
        if constexpr (std::is_same_v<Fn, Function>) {
            (void)leading;
            return F(Kinds::pass(std::get<I>(values))...);
        } else {
            return F(leading, Kinds::pass(std::get<I>(values))...);
        }
    }
};

// Builds a signature; a keyword-only parameter before a positional one does not compile.
template <class... Kinds>
consteval Signature<Kinds...> signature(const char* callable, Param<Kinds>... params) {
    Signature<Kinds...> sig{callable, {params...}, {ParamName{params.name, params.keyword_only}...}};
    bool keyword_seen = false;
    for (const ParamName& p : sig.names) {
        if (keyword_seen && !p.keyword_only) throw "positional parameter after a keyword-only one";
        keyword_seen = keyword_seen || p.keyword_only;
    }
    return sig;
}

// Owns the UTF-8 forms made for the str arguments of one call, and releases them when the call
// ends. They are made per call, not asked of the interpreter, which would keep a UTF-8 copy
// attached to each str for the rest of its life. Converting a later argument may run Python code
// (__index__, __float__) that calls the module again on this thread, so each call keeps its own
// forms: the innermost scope is the thread's current one, and ending it releases only what it
// made and makes the caller's scope current again.
class CallUtf8Scope {
public:
    CallUtf8Scope() noexcept;
    CallUtf8Scope(const CallUtf8Scope&) = delete;
    CallUtf8Scope& operator=(const CallUtf8Scope&) = delete;
    ~CallUtf8Scope();

    // The thread's innermost scope, or null outside every call that converts a str.
    static CallUtf8Scope* current() noexcept;
    // Takes `utf8` (a new reference to a bytes object); false when the scope is full.
    bool keep(PyObject* utf8) noexcept;

private:
    std::array<PyObject*, kMaxParams> forms_;  // the first count_ are set
    std::size_t count_ = 0;
    CallUtf8Scope* outer_;
};

// Raises the error that encoding `str`, which holds a lone surrogate, as UTF-8 raises everywhere
// else (the interpreter's UnicodeEncodeError), without attaching a UTF-8 copy to it.
void raise_encode_error(PyObject* str);

// Raises "argument '<name>': '<type>' object cannot be converted to '<kind_name>'" as TypeError.
void raise_cannot_convert(const char* name, const char* kind_name, PyObject* arg);

// Raises the module's internal-failure exception (derived directly from BaseException).
void raise_internal_failure(const char* message);

// Runs the body of a callable, turning every C++ exception into a Python one. A null result
// without an exception set becomes a SystemError rather than reaching the interpreter.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
    PyObject* result = nullptr;
    try {
        result = body();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return nullptr;
    } catch (const LimitError& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
        return nullptr;
    } catch (const std::exception& e) {
        raise_internal_failure(e.what());
        return nullptr;
    } catch (...) {
        raise_internal_failure(nullptr);
        return nullptr;
    }
    if (result == nullptr && !PyErr_Occurred()) {
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    return result;
}

using NoArgsImpl = PyObject* (*)(PyObject* self);

// The entry point of a callable with parameters (METH_FASTCALL | METH_KEYWORDS). F takes the
// signature's argument types, after the receiver (or module) or without it.
template <const auto& S, auto F>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Sig = std::remove_cvref_t<decltype(S)>;
    static_assert(std::is_same_v<decltype(F), typename Sig::Function> ||
                      std::is_same_v<decltype(F), typename Sig::Method>,
                  "the implementation's parameters must be the signature's kinds, in order");
    constexpr std::size_t kPositional = S.positional_count();
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, (Sig::size == 0 ? 1 : Sig::size)> slots{};
        if (kwnames == nullptr && static_cast<std::size_t>(PyVectorcall_NARGS(nargs)) == kPositional) {
            // Every positional parameter given and no keyword: nothing the binder could refuse.
            for (std::size_t i = 0; i < kPositional; ++i) slots[i] = args[i];
        } else if (!match(S.callable, S.names, args, nargs, kwnames, Slots(slots.data(), Sig::size))) {
            return nullptr;
        }
        if constexpr (Sig::makes_utf8) {
            const CallUtf8Scope utf8_scope;
            return S.template call<F>(self, slots);
        } else {
            return S.template call<F>(self, slots);
        }
    });
}

// tp_new of a class with a constructor: F receives the class and the signature's argument types.
template <const auto& S, auto F>
PyObject* constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    using Sig = std::remove_cvref_t<decltype(S)>;
    static_assert(std::is_same_v<decltype(F), typename Sig::Constructor>,
                  "the constructor's parameters must be the class and the signature's kinds, in order");
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, (Sig::size == 0 ? 1 : Sig::size)> slots{};
        if (!match_tuple(S.callable, S.names, args, kwargs, Slots(slots.data(), Sig::size))) return nullptr;
        const CallUtf8Scope utf8_scope;
        return S.template call<F>(type, slots);
    });
}

// Slot entry points that are not method rows still go through `guarded`, so no C++ exception
// reaches the interpreter from a getter, repr or str.
using ObjectFn = PyObject* (*)(PyObject* self);

template <ObjectFn F>
PyObject* guarded_getter(PyObject* self, void* /*closure*/) noexcept {
    return guarded([&]() -> PyObject* { return F(self); });
}

template <ObjectFn F>
PyObject* guarded_slot(PyObject* self) noexcept {
    return guarded([&]() -> PyObject* { return F(self); });
}

// A read-only attribute whose getter is F.
template <ObjectFn F>
constexpr PyGetSetDef read_only(const char* name) {
    return {name, &guarded_getter<F>, nullptr, nullptr, nullptr};
}

// The entry point of a callable without parameters (METH_NOARGS).
template <NoArgsImpl F>
PyObject* noargs(PyObject* self, PyObject* /*unused*/) noexcept {
    return guarded([&]() -> PyObject* { return F(self); });
}

// --- Text signatures ---------------------------------------------------------------------------
// The "name(parameters)\n--\n\n" text at the head of a docstring, from which inspect.signature
// reads a callable's parameters, made at compile time from its signature row: the bare name,
// "$self" first where the callable takes its receiver as a parameter, "*" before the keyword-only
// parameters and each default as Python writes it.

// A NUL-terminated text of at most N - 1 characters, written in constant evaluation.
template <std::size_t N>
struct FixedText {
    std::array<char, N> text{};
    std::size_t size = 0;

    constexpr void append(std::string_view s) {
        for (const char c : s) {
            if (size + 1 >= N) throw "text signature too long";
            text[size++] = c;
        }
    }
    // The same text in an array of its own length.
    template <std::size_t M>
    constexpr std::array<char, M> exact() const {
        std::array<char, M> out{};
        for (std::size_t i = 0; i + 1 < M; ++i) out[i] = text[i];
        return out;
    }
};

inline constexpr std::size_t kTextSignatureCapacity = 512;
using SignatureText = FixedText<kTextSignatureCapacity>;

// "from_json" of "Quarnel.from_json()", "Quarnel" of "Quarnel.__new__()".
// Searched index by index: GCC's undefined-behaviour sanitizer makes the library's find, which
// tests a pointer into the name for null, no constant expression.
constexpr std::size_t first_of(std::string_view text, char c) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c) return i;
    }
    return std::string_view::npos;
}
constexpr std::size_t last_of(std::string_view text, char c) {
    for (std::size_t i = text.size(); i > 0; --i) {
        if (text[i - 1] == c) return i - 1;
    }
    return std::string_view::npos;
}
constexpr std::string_view bare_name_of(std::string_view callable) {
    const std::string_view name = callable.substr(last_of(callable, '.') + 1);
    return name.substr(0, first_of(name, '('));
}
constexpr std::string_view class_name_of(std::string_view callable) { return callable.substr(0, first_of(callable, '.')); }

// A keyword-only parameter's default, as repr() writes it; a kind without a text for its
// default stops the compilation where a signature row gives it one.
template <class K>
constexpr void append_default(SignatureText& /*unused*/, const Param<K>& /*unused*/) {
    throw "no text for a default of this kind";
}
constexpr void append_default(SignatureText& out, const Param<Boolean>& p) { out.append(p.fallback ? "True" : "False"); }
constexpr void append_default(SignatureText& out, const Param<MappingOrNone>& /*unused*/) { out.append("None"); }
constexpr void append_default(SignatureText& out, const Param<OptionalObject>& /*unused*/) { out.append("None"); }
// A str in quotes, every character beyond printable ASCII escaped so that the text stays ASCII.
constexpr void append_default(SignatureText& out, const Param<Str>& p) {
    constexpr char kHex[] = "0123456789abcdef";
    const std::string_view utf8 = p.fallback;
    out.append("'");
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[pos++]);
        const int follow = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = follow == 0 ? lead : lead & (0x3F >> follow);
        for (int i = 0; i < follow; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[pos++]) & 0x3F);
        if (c == U'\'' || c == U'\\') {
            out.append("\\");
            out.append(std::string_view(utf8.data() + pos - 1, 1));
        } else if (c >= 0x20 && c < 0x7F) {
            out.append(std::string_view(utf8.data() + pos - 1, 1));
        } else {
            const int digits = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
            out.append(digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U");
            for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
                out.append(std::string_view(&kHex[(c >> shift) & 0xF], 1));
            }
        }
    }
    out.append("'");
}

template <class... Kinds>
constexpr SignatureText text_signature(std::string_view name, bool receiver, const Signature<Kinds...>& sig) {
    SignatureText out;
    out.append(name);
    out.append("(");
    bool first = true;
    const auto separate = [&] {
        if (!first) out.append(", ");
        first = false;
    };
    if (receiver) {
        separate();
        out.append("$self");
    }
    bool keywords = false;
    const auto append_param = [&](const auto& p) {
        separate();
        if (p.keyword_only && !keywords) {
            out.append("*, ");
            keywords = true;
        }
        out.append(p.name);
        if (p.keyword_only) {
            out.append("=");
            append_default(out, p);
        }
    };
    std::apply([&](const auto&... p) { (append_param(p), ...); }, sig.params);
    out.append(")\n--\n\n");
    return out;
}

// The text signature of the callable S (of its class, for a constructor's row), and its bare
// name, each in an array of its own length.
template <const auto& S, bool Receiver>
inline constexpr SignatureText kMethodTextDraft = text_signature(bare_name_of(S.callable), Receiver, S);
template <const auto& S, bool Receiver>
inline constexpr auto kMethodText = kMethodTextDraft<S, Receiver>.template exact<kMethodTextDraft<S, Receiver>.size + 1>();
template <const auto& S>
inline constexpr SignatureText kClassTextDraft = text_signature(class_name_of(S.callable), false, S);
template <const auto& S>
inline constexpr auto kClassText = kClassTextDraft<S>.template exact<kClassTextDraft<S>.size + 1>();
template <const auto& S>
inline constexpr std::string_view kBareName = bare_name_of(S.callable);
template <const auto& S>
inline constexpr auto kBareNameText = [] {
    FixedText<kBareName<S>.size() + 1> out;
    out.append(kBareName<S>);
    return out.text;
}();

// The docstring of a class whose constructor has the signature row S: its text signature alone.
template <const auto& S>
constexpr char* class_doc() {
    return const_cast<char*>(kClassText<S>.data());
}

// The name of a callable without parameters, as a template argument ("Quarnel.plain_text()").
template <std::size_t N>
struct CallableName {
    char text[N];
    consteval CallableName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
};
template <CallableName Name>
inline constexpr auto kNoParams = signature(Name.text);

// A method-table row, named and given its text signature by its signature row S. A method takes
// its receiver as "$self" unless ExtraFlags hold METH_STATIC; a module function (a callable named
// without a class) never does.
template <const auto& S, auto F, int ExtraFlags = 0>
constexpr PyMethodDef method() {
    constexpr bool receiver = first_of(S.callable, '.') != std::string_view::npos &&
                              (ExtraFlags & METH_STATIC) == 0;
    const char* const name = kBareNameText<S>.data();
    const char* const text = kMethodText<S, receiver>.data();
    if constexpr (std::remove_cvref_t<decltype(S)>::size == 0) {
        static_assert(std::is_same_v<decltype(F), NoArgsImpl>);
        return {name, &noargs<F>, METH_NOARGS | ExtraFlags, text};
    } else {
        return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<S, F>)),
                METH_FASTCALL | METH_KEYWORDS | ExtraFlags, text};
    }
}

// The same for a callable without parameters, named where its row stands.
template <CallableName Name, NoArgsImpl F, int ExtraFlags = 0>
constexpr PyMethodDef method() {
    return method<kNoParams<Name>, F, ExtraFlags>();
}

// The row of __reduce__, which has no text signature.
template <NoArgsImpl F>
constexpr PyMethodDef reduce_method() {
    return {"__reduce__", &noargs<F>, METH_NOARGS, nullptr};
}

// Results.
PyObject* to_str(std::string_view utf8);
PyObject* to_bool(bool value) noexcept;
// Exact widening of a 32-bit result.
PyObject* to_float(float value) noexcept;
PyObject* to_none() noexcept;
PyObject* to_char(char32_t c);

// The bare name of a class ("int", "Quarnel"), as type.__name__ gives it; the view ends where
// the type's C string ends, so .data() may be passed where a C string is expected.
std::string_view bare_name(const PyTypeObject* type) noexcept;
// The bare class name of an object's type.
std::string_view type_name(PyObject* obj) noexcept;

// A module-class instance owning a core value of type T. Created only through `wrap`.
template <class T>
struct Boxed {
    PyObject_HEAD
    T value;
};

template <class T>
T& unbox(PyObject* obj) noexcept {
    return reinterpret_cast<Boxed<T>*>(obj)->value;
}

template <class T>
const T& Instance<T>::pass(PyObject* v) noexcept {
    return unbox<T>(v);
}

// What makes the generic allocator put more than the object itself in its block: the garbage
// collector's header, and (from 3.11) the managed dictionary's and weak references' pre-header.
inline constexpr unsigned long kAllocExtras = Py_TPFLAGS_HAVE_GC
#ifdef Py_TPFLAGS_MANAGED_DICT
                                              | Py_TPFLAGS_MANAGED_DICT
#endif
#ifdef Py_TPFLAGS_MANAGED_WEAKREF
                                              | Py_TPFLAGS_MANAGED_WEAKREF
#endif
    ;

// A new instance of `type` holding `value` (moved in, so nothing can throw after allocation).
template <class T>
PyObject* wrap(PyTypeObject* type, T&& value) noexcept {
    using V = std::remove_cvref_t<T>;
    static_assert(std::is_nothrow_move_constructible_v<V>);
    PyObject* obj = nullptr;
    if (type->tp_alloc == PyType_GenericAlloc && type->tp_itemsize == 0 && !PyType_HasFeature(type, kAllocExtras)) {
        // What the generic allocator does for a fixed-size object outside the garbage
        // collector, without clearing memory that the value's constructor fills.
        obj = static_cast<PyObject*>(PyObject_Malloc(static_cast<std::size_t>(type->tp_basicsize)));
        if (obj == nullptr) return PyErr_NoMemory();
        PyObject_Init(obj, type);  // takes a reference to a heap type
    } else {
        obj = type->tp_alloc(type, 0);
        if (obj == nullptr) return nullptr;
    }
    new (&reinterpret_cast<Boxed<V>*>(obj)->value) V(std::move(value));
    return obj;
}

template <class T>
void boxed_dealloc(PyObject* obj) noexcept {
    PyTypeObject* type = Py_TYPE(obj);
    reinterpret_cast<Boxed<T>*>(obj)->value.~T();
    type->tp_free(obj);
    Py_DECREF(type);  // instances of heap types own a reference to their type
}

// tp_new of a class without a constructor: "No constructor defined for <name>".
PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;

// Creates a class from its slots under the module name "builtins"; not subclassable.
PyTypeObject* make_type(const char* qualified_name, int basic_size, PyType_Slot* slots);

// Creates the class of instances holding a T and stores it in `global`, which keeps one
// reference for the life of the process (argument kinds refer to it); the returned reference
// goes to the module.
template <class T>
PyTypeObject* create_class(PyTypeObject*& global, const char* qualified_name, PyType_Slot* slots) {
    PyTypeObject* type = make_type(qualified_name, static_cast<int>(sizeof(Boxed<T>)), slots);
    if (type == nullptr) return nullptr;
    Py_XDECREF(global);
    global = reinterpret_cast<PyTypeObject*>(Py_NewRef(reinterpret_cast<PyObject*>(type)));
    return type;
}

}  // namespace quarnel::py
