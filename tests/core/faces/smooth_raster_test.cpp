/*
 * Renders one outline twice, through FreeType and through render_smooth, and requires the same
 * error code and the same coverage bytes from both. The shared helper gives both rasterizers
 * identical parameters and a buffer of their own; the tests differ in the outline they feed it:
 * scaled glyphs of the embedded faces, hand-built curves, and a malformed contour. FreeType is the
 * reference, so the one image spelled out here is the blank one.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <vector>

#include "core/faces/faces.hpp"
#include "core/faces/smooth_raster.hpp"

namespace quarnel {
namespace {

// Owns the FreeType instance of one test. FT_Done_FreeType also destroys faces still open, so a
// test that leaves early through an ASSERT leaks none.
struct Library {
    FT_Library handle = nullptr;
    Library() { EXPECT_EQ(FT_Init_FreeType(&handle), 0); }
    ~Library() { FT_Done_FreeType(handle); }
};

// The coverage of `outline` in a width x height bitmap, from the library and from render_smooth,
// with the error each gave.
struct Both {
    std::vector<unsigned char> library, ours;
    FT_Error library_error = 0, our_error = 0;
};

Both render_both(FT_Library library, FT_Outline& outline, unsigned width, unsigned height) {
    Both both;
    // Both start at zero, so pixels a rasterizer does not touch read as uncovered.
    both.library.assign(std::size_t{width} * height, 0);
    both.ours.assign(std::size_t{width} * height, 0);
    FT_Bitmap target{};
    target.rows = height;
    target.width = width;
    target.pitch = static_cast<int>(width);
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &target;
    params.flags = FT_RASTER_FLAG_AA;
    target.buffer = both.library.data();
    both.library_error = FT_Outline_Render(library, &outline, &params);
    target.buffer = both.ours.data();
    both.our_error = render_smooth(outline, params);
    return both;
}

// Every embedded face, a sample of its glyphs (all of the small faces) at sizes from 1 px up,
// whole and fractional: the straight and sheared edges the faces are made of.
TEST(SmoothRaster, MatchesTheLibraryOnEveryFace) {
    Library library;
    std::size_t compared = 0;
    for (int id = 0; id < kFaceCount; ++id) {
        const std::span<const std::byte> file = embedded_face(static_cast<FaceId>(id));
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library.handle, reinterpret_cast<const FT_Byte*>(file.data()),
                                     static_cast<FT_Long>(file.size()), 0, &face), 0);
        // Up to 2000 glyphs are all visited. Above that the integer division leaves 600 to 800:
        // 2001 glyphs give stride 3 and 667 visits.
        const FT_Long stride = face->num_glyphs > 2000 ? face->num_glyphs / 600 : 1;
        for (const double size : {1.0, 3.5, 9.25, 16.0, 31.7, 96.0}) {
            // Sizes are 26.6 fixed point and 72 dpi makes one point one pixel: 9.25 becomes 592,
            // and 31.7 truncates to 2028.
            ASSERT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72), 0);
            for (FT_Long glyph = 0; glyph < face->num_glyphs; glyph += stride) {
                if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
                FT_Outline& outline = face->glyph->outline;
                if (outline.n_points == 0) continue;
                FT_BBox box;
                FT_Outline_Get_CBox(&outline, &box);
                // The shift floors, also below zero: xMin -10 gives left -1. Moving by whole
                // pixels keeps the outline's sub-pixel fractions.
                const FT_Pos left = box.xMin >> 6, bottom = box.yMin >> 6;
                FT_Outline_Translate(&outline, -left * 64, -bottom * 64);
                // The far edge rounds up: xMin 70 and xMax 130 give left 1, right 3 and width 2.
                const auto width = static_cast<unsigned>(((box.xMax + 63) >> 6) - left);
                const auto height = static_cast<unsigned>(((box.yMax + 63) >> 6) - bottom);
                const Both both = render_both(library.handle, outline, width, height);
                ASSERT_EQ(both.our_error, both.library_error) << "face " << id << " glyph " << glyph << " at " << size;
                ASSERT_EQ(both.ours, both.library) << "face " << id << " glyph " << glyph << " at " << size;
                ++compared;
            }
        }
        FT_Done_Face(face);
    }
    // Glyphs that fail to load or have no points are skipped above, so this count keeps the test
    // from passing with little compared.
    EXPECT_GT(compared, 10000u);
}

// Curves, which no embedded face has: a ring of conic arcs and a blob of cubic ones, at offsets
// that put their points at every sub-pixel fraction, in both fill rules.
TEST(SmoothRaster, MatchesTheLibraryOnCurves) {
    Library library;
    const char on = FT_CURVE_TAG_ON, conic = FT_CURVE_TAG_CONIC, cubic = FT_CURVE_TAG_CUBIC;
    // Points 0 to 7 run anticlockwise with conic controls at the corners. Points 8 to 11 are a
    // straight-sided hole running clockwise, so its winding cancels to zero and it stays open
    // under both fill rules.
    const std::vector<FT_Vector> ring = {{640, 64}, {1216, 64}, {1216, 640}, {1216, 1216}, {640, 1216},
                                         {64, 1216}, {64, 640}, {64, 64}, {448, 320}, {448, 960},
                                         {832, 960}, {832, 320}};
    const std::vector<char> ring_tags = {on, conic, on, conic, on, conic, on, conic, on, on, on, on};
    const std::vector<short> ring_ends = {7, 11};
    const std::vector<FT_Vector> blob = {{100, 100}, {900, -40}, {1300, 700}, {700, 1100}, {300, 1400}, {-20, 500}};
    const std::vector<char> blob_tags = {on, cubic, cubic, on, cubic, cubic};
    const std::vector<short> blob_ends = {5};
    // An ASSERT in here returns from the lambda alone, so the later calls still run.
    const auto check = [&](std::vector<FT_Vector> points, std::vector<char> tags, std::vector<short> ends,
                           int flags) {
        for (FT_Pos shift = 0; shift < 64; shift += 7) {
            std::vector<FT_Vector> moved = points;
            for (FT_Vector& p : moved) {
                // The extra 64 keeps the blob's negative points inside the bitmap: -20 becomes at
                // least 44. At the other end y reaches at most 1400 + 63 + 64 = 1527, below the
                // 1664 of 26 rows.
                p.x += shift + 64;
                p.y += (shift * 3) % 64 + 64;
            }
            FT_Outline outline{};
            outline.n_points = static_cast<short>(moved.size());
            outline.n_contours = static_cast<short>(ends.size());
            outline.points = moved.data();
            outline.tags = tags.data();
            outline.contours = ends.data();
            outline.flags = flags;
            const Both both = render_both(library.handle, outline, 24, 26);
            ASSERT_EQ(both.our_error, both.library_error) << shift;
            ASSERT_EQ(both.ours, both.library) << shift;
        }
    };
    for (const int flags : {0, FT_OUTLINE_EVEN_ODD_FILL}) {
        check(ring, ring_tags, ring_ends, flags);
        check(blob, blob_tags, blob_ends, flags);
    }
}

// A broken outline is refused with the library's own error, and nothing is drawn.
TEST(SmoothRaster, RefusesWhatTheLibraryRefuses) {
    Library library;
    std::vector<FT_Vector> points = {{0, 0}, {640, 0}, {640, 640}};
    std::vector<char> tags(3, FT_CURVE_TAG_ON);
    std::vector<short> ends = {5};  // past the last point
    FT_Outline outline{};
    outline.n_points = 3;
    outline.n_contours = 1;
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    const Both both = render_both(library.handle, outline, 10, 10);
    // Naming the code catches the case where both rasterizers accept the outline, which comparing
    // them with each other would miss.
    EXPECT_EQ(both.library_error, FT_Err_Invalid_Outline);
    EXPECT_EQ(both.our_error, FT_Err_Invalid_Outline);
    EXPECT_EQ(both.ours, std::vector<unsigned char>(100, 0));
}

}  // namespace
}  // namespace quarnel
