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
#include <utility>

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

// How an argument is accepted and what the core receives.
enum class Kind {
    String,    // str or subclass -> UTF-8 view (valid while the argument lives, i.e. the call)
    Number,    // anything float() accepts -> 32-bit float, rounded to nearest
    UInt32,    // int or __index__, 0..4294967295 -> std::uint32_t
    Boolean,   // True/False or a NumPy boolean -> bool
    Instance,  // an instance of one module class (or a subclass) -> borrowed object
    Seed,      // int or __index__ of any size -> its value modulo 2^64 (two's complement)
};

struct Param {
    const char* name;
    Kind kind;
    // For Kind::Instance: where the class's type object is stored once it is created.
    PyTypeObject* const* type = nullptr;
};

struct Signature {
    const char* callable;  // as named in messages: "strip_codes()" or "Quarnel.concat()"
    std::span<const Param> params;
};

// One converted argument; only the member of the parameter's kind is set.
struct Value {
    std::string_view text;
    float number = 0.0f;
    std::uint32_t u32 = 0;
    bool boolean = false;
    PyObject* object = nullptr;  // borrowed
    std::uint64_t u64 = 0;
};

inline constexpr std::size_t kMaxParams = 8;
using Args = std::array<Value, kMaxParams>;

// Binds fast-call arguments to the signature and converts them in parameter order.
// Returns false with a Python exception set on the first failure.
bool bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Args& out);
// The same for constructors, which receive an argument tuple and a keyword dictionary.
bool bind_tuple(const Signature& sig, PyObject* args, PyObject* kwargs, Args& out);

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

using Impl = PyObject* (*)(PyObject* self, const Args& args);
using NoArgsImpl = PyObject* (*)(PyObject* self);

// The entry point of a callable with parameters (METH_FASTCALL | METH_KEYWORDS).
template <const Signature& S, Impl F>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return guarded([&]() -> PyObject* {
        Args bound{};
        if (!bind(S, args, nargs, kwnames, bound)) return nullptr;
        return F(self, bound);
    });
}

// The entry point of a callable without parameters (METH_NOARGS).
template <NoArgsImpl F>
PyObject* noargs(PyObject* self, PyObject* /*unused*/) noexcept {
    return guarded([&]() -> PyObject* { return F(self); });
}

// A method-table row for a callable with parameters.
template <const Signature& S, Impl F>
constexpr PyMethodDef method(const char* name, const char* text_signature, int extra_flags = 0) {
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<S, F>)),
            METH_FASTCALL | METH_KEYWORDS | extra_flags, text_signature};
}

// A method-table row for a callable without parameters.
template <NoArgsImpl F>
constexpr PyMethodDef method(const char* name, const char* text_signature, int extra_flags = 0) {
    return {name, &noargs<F>, METH_NOARGS | extra_flags, text_signature};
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

// A new instance of `type` holding `value` (moved in, so nothing can throw after allocation).
template <class T>
PyObject* wrap(PyTypeObject* type, T&& value) noexcept {
    using V = std::remove_cvref_t<T>;
    static_assert(std::is_nothrow_move_constructible_v<V>);
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) return nullptr;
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
