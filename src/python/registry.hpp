#pragma once
// What each binding file contributes to the module. module.cpp registers these in a fixed order.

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

// Module functions defined outside module.cpp.
extern PyMethodDef kRenderFunction;  // non-const: the registration table takes PyMethodDef*
extern PyMethodDef kRenderFamilyFunction;
extern PyMethodDef kLayoutFunction;

}  // namespace quarnel::py
