#pragma once
// What each binding file contributes to the module. module.cpp registers these in a fixed order.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/text/span_style.hpp"
#include "python/frame.hpp"

namespace quarnel::py {

// Type objects, set when their class is registered; argument kinds refer to them by address.
extern PyTypeObject* g_quarnel_type;
extern PyTypeObject* g_span_builder_type;
extern PyTypeObject* g_span_type;
extern PyTypeObject* g_color_type;
extern PyTypeObject* g_style_type;
extern PyTypeObject* g_font_family_type;
extern PyTypeObject* g_font_system_type;
extern PyTypeObject* g_layout_options_type;
extern PyTypeObject* g_render_result_type;
extern PyTypeObject* g_text_layout_type;
extern PyTypeObject* g_text_line_type;
extern PyTypeObject* g_component_type;
extern PyTypeObject* g_click_event_type;
extern PyTypeObject* g_hover_event_type;

// Class creators: each returns a new reference to the created type (and stores it in its global
// above), or null with an exception set.
PyTypeObject* create_quarnel_type();
PyTypeObject* create_span_builder_type();
PyTypeObject* create_span_type();
PyTypeObject* create_color_type();
PyTypeObject* create_style_type();
PyTypeObject* create_font_family_type();
PyTypeObject* create_font_system_type();
PyTypeObject* create_layout_options_type();
PyTypeObject* create_render_result_type();
PyTypeObject* create_text_layout_type();
PyTypeObject* create_text_line_type();
PyTypeObject* create_component_type();
PyTypeObject* create_click_event_type();
PyTypeObject* create_hover_event_type();

// Module functions defined outside module.cpp.
extern PyMethodDef kRenderFunction;  // non-const: the registration table takes PyMethodDef*
extern PyMethodDef kRenderFamilyFunction;
extern PyMethodDef kLayoutFunction;

// A span's extras as pickles keep them: the JSON of an empty text component with that style, and
// back (false with "cannot restore <class_name>: ..." raised).
std::string extras_state(const SpanExtras& extras);
bool extras_from_state(PyObject* state, const char* class_name, std::shared_ptr<const SpanExtras>& out);
// The converters of the span style arguments that Component and SpanBuilder share (None unsets);
// false with the argument's error raised.
bool font_value(ObjectOrNone arg, std::optional<std::string>& out);
bool insertion_value(ObjectOrNone arg, std::optional<std::string>& out);
bool shadow_color_value(ObjectOrNone arg, std::optional<std::int32_t>& out);
bool click_value(ObjectOrNone arg, Indirect<ClickEvent>& out);
bool hover_value(ObjectOrNone arg, Indirect<HoverEvent>& out);
// New ClickEvent and HoverEvent objects holding copies.
PyObject* click_object(const ClickEvent& event);
PyObject* hover_object(const HoverEvent& event);
// Runs core work that may walk the deepest trees (a span's hover text, a tree and what resolves
// it) where the stack holds it.
void run_deep(const std::function<void()>& work);
}  // namespace quarnel::py
