#pragma once
// FreeType's anti-aliasing rasterizer as the module builds it (src/core/faces/ftgrays_standalone.c),
// called without going through the library's FT_Outline_Render.

#include <ft2build.h>
#include FT_FREETYPE_H

namespace quarnel {

// FT_Outline_Render(library, &outline, &params) with the rasterizer the library uses for
// anti-aliased outlines, byte for byte, less the library's check that every coordinate lies
// within +-2^24 in 26.6: the caller must keep the outline within that. Sets params.source.
// Returns 0 or one of the library's error codes.
FT_Error render_smooth(const FT_Outline& outline, FT_Raster_Params& params) noexcept;

}  // namespace quarnel
