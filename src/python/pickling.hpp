#pragma once
// Pickling and copying. Every class's __reduce__ gives (quarnel._restore, (class name, state)),
// and _restore, a private module function, turns the state back into an object: the classes
// live under "builtins", where pickle could not find them by name. A state is made of plain
// Python values (str, int, float, bool, None, bytes and tuples of them), never of the core's
// memory layout, so it outlives changes to that layout; it is checked as strictly as any
// argument, since pickled data may come from anywhere.

#include <string_view>

#include "python/frame.hpp"

namespace quarnel::py {

// (quarnel._restore, (class_name, state)); takes over the reference to `state`. Null with an
// exception set when `state` is null.
PyObject* reduce_to(const char* class_name, PyObject* state);

// Creates quarnel._restore in the module (outside __all__).
bool add_restore_function(PyObject* module);

// The restorers, one per class, defined beside each class: a new object from a state, or null
// with TypeError (a value of the wrong type) or ValueError (a value out of range) set.
PyObject* restore_quarnel(PyObject* state);
PyObject* restore_span(PyObject* state);
PyObject* restore_color(PyObject* state);
PyObject* restore_style(PyObject* state);
PyObject* restore_font_family(PyObject* state);
PyObject* restore_font_system(PyObject* state);
PyObject* restore_layout_options(PyObject* state);
PyObject* restore_render_result(PyObject* state);
PyObject* restore_text_layout(PyObject* state);
PyObject* restore_text_line(PyObject* state);
PyObject* restore_component(PyObject* state);
PyObject* restore_click_event(PyObject* state);
PyObject* restore_hover_event(PyObject* state);

// Raises "cannot restore CLASS: DETAIL" as the given exception type; returns false.
bool restore_error(PyObject* type, const char* class_name, const char* detail);

// Checks that `state` is a tuple of exactly `n` items; `shape` describes it in the message.
bool is_state_tuple(PyObject* state, Py_ssize_t n, const char* class_name, const char* shape);

// Raises "cannot restore CLASS: WHAT must be EXPECTED, not TYPE" as TypeError; returns false.
bool wrong_type(const char* class_name, const char* what, const char* expected, PyObject* value);

// The parts of a state, each checked for its exact type (bool is not an int here) and range;
// `what` names the part in the message. A str's view lives as long as the str.
bool state_text(PyObject* value, const char* class_name, const char* what, std::string_view& out);
bool state_int(PyObject* value, const char* class_name, const char* what, long low, long high, long& out);
bool state_bool(PyObject* value, const char* class_name, const char* what, bool& out);
bool state_float(PyObject* value, const char* class_name, const char* what, float& out);

}  // namespace quarnel::py
