#include "core/faces/smooth_raster.hpp"

#include FT_IMAGE_H

// Defined by ftgrays_standalone.c.
extern "C" const FT_Raster_Funcs quarnel_smooth_raster;

namespace quarnel {
namespace {

// The rasterizer's handle: on its own it keeps no state between calls (each call works on the
// stack), and raster_new only hands out the one static object, cleared.
FT_Raster smooth_raster() noexcept {
    static const FT_Raster raster = [] {
        FT_Raster made = nullptr;
        quarnel_smooth_raster.raster_new(nullptr, &made);
        return made;
    }();
    return raster;
}

// The library's error for one of the codes the stand-alone build returns.
FT_Error library_error(int code) noexcept {
    switch (code) {
        case 0: return FT_Err_Ok;
        case -1: return FT_Err_Invalid_Outline;
        case -2: return FT_Err_Cannot_Render_Glyph;
        case -3: return FT_Err_Invalid_Argument;
        default: return FT_Err_Raster_Overflow;  // -4, its only other code
    }
}

}  // namespace

FT_Error render_smooth(const FT_Outline& outline, FT_Raster_Params& params) noexcept {
    params.source = &outline;
    return library_error(quarnel_smooth_raster.raster_render(smooth_raster(), &params));
}

}  // namespace quarnel
