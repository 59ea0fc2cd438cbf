/*
 * Checks text drawing from single numbers and pixels up to whole images. Most drawing tests send
 * the same input through the production path and through a plain reference implementation and
 * require identical bytes, while small tables of fixed results also pin exact values. Text is
 * parsed into spans, laid out into positioned glyphs and handed to a TextRenderer, which here
 * either writes pixels or records the calls it gets. Colours are packed with alpha in the top byte
 * and red in the lowest, while pixels in memory run red, green, blue, alpha.
 */
#include "core/layout/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/layout/composite.hpp"
#include "core/base/error.hpp"
#include "support/draw.hpp"
#include "support/face_loads.hpp"
#include "support/raster.hpp"
#include "support/reference_render.hpp"

namespace quarnel {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Opaque white, which is also the colour text gets when its span names none.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using ReferenceRenderer = reference::Renderer;
using testing_support::lay_out_and_draw;

// --- conversion and compositing ---------------------------------------------------------------

struct ToIntCase {
    float value;
    std::int32_t expected;
};

// The conversion has to be defined for every float, because a plain C++ cast of NaN or of a value
// outside the int range is undefined behaviour.
class ToInt : public testing::TestWithParam<ToIntCase> {};

TEST_P(ToInt, TruncatesSaturatesAndMapsNaNToZero) {
    EXPECT_EQ(to_int(GetParam().value), GetParam().expected);
    // The reference is held to the same table, so the two cannot simply agree on a wrong answer.
    EXPECT_EQ(reference::to_int(GetParam().value), GetParam().expected);
}

// 2147483520 is the largest float below 2^31, since floats there are 128 apart, so it must come
// through unchanged and not saturate. The smallest int is written as -2147483647 - 1 because
// 2147483648 does not fit an int literal. 10.9 + 1 gives 11.9 and truncates to 11, and -1.5 goes
// towards zero to -1.
INSTANTIATE_TEST_SUITE_P(Render, ToInt, testing::Values(
    ToIntCase{10.9f + 1.0f, 11}, ToIntCase{-0.5f, 0}, ToIntCase{-1.5f, -1}, ToIntCase{kNaN, 0},
    ToIntCase{3e9f, 2147483647}, ToIntCase{-3e9f, -2147483647 - 1}, ToIntCase{kInf, 2147483647},
    ToIntCase{-kInf, -2147483647 - 1}, ToIntCase{2147483520.0f, 2147483520}));

struct CompositeCase {
    // Becomes part of the generated test name, so it must be unique in its table and use only
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    Pixel start;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> draws;  // coverage, packed colour
    Pixel expected;
};

class Compositing : public testing::TestWithParam<CompositeCase> {};

TEST_P(Compositing, SourceOverInIntegers) {
    Pixel p = GetParam().start;
    // The draws land on the same pixel one after another, so the second sees the alpha and colour
    // that the first left behind.
    for (const auto& [coverage, color] : GetParam().draws) SourceOver{color}(p.data(), coverage);
    EXPECT_EQ(p, GetParam().expected);
}

// Each colour channel of white divided by four in integers: 255 / 4 = 63 = 0x3F, with alpha kept
// at 255.
constexpr std::uint32_t kShadowOfWhite = 0xFF3F3F3F;

// Worked values: half coverage twice gives alpha 128 + 128 * 127 / 255 = 128 + 63 = 191. White at
// 128 over the shadow gives (255 * 128 + 63 * 127) / 255 = 40641 / 255 = 159. An alpha of 1 at
// coverage 200 has the product 200, which is below 255 and divides to 0, so the pixel keeps its
// old bytes.
INSTANTIATE_TEST_SUITE_P(Render, Compositing, testing::Values(
    CompositeCase{"FullCoverageOnTransparent", {0, 0, 0, 0}, {{255, kWhite}}, {255, 255, 255, 255}},
    CompositeCase{"HalfCoverageOnTransparent", {0, 0, 0, 0}, {{128, kWhite}}, {255, 255, 255, 128}},
    CompositeCase{"HalfTwiceIsLimitedTo255", {0, 0, 0, 0}, {{128, kWhite}, {128, kWhite}}, {255, 255, 255, 191}},
    CompositeCase{"WhiteOverItsShadow", {0, 0, 0, 0}, {{255, kShadowOfWhite}, {128, kWhite}}, {159, 159, 159, 255}},
    CompositeCase{"FullCoverageReplacesWhateverWasThere", {1, 2, 3, 200}, {{255, 0xFF102030}}, {0x30, 0x20, 0x10, 255}},
    CompositeCase{"LowAlphaTimesCoverageBelow255", {9, 9, 9, 9}, {{200, 0x01FFFFFF}, {255, 0x00FFFFFF}}, {9, 9, 9, 9}},
    CompositeCase{"ZeroCoverage", {9, 9, 9, 9}, {{0, kWhite}}, {9, 9, 9, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every coverage and destination alpha, for a spread of colours and alphas, against the
// formulas as written.
TEST(Compositing, MatchesTheFormulasEverywhere) {
    // The alphas include 255, 254, 128 and 1, so opaque colours, nearly opaque ones and ones that
    // almost vanish all take part.
    const std::uint32_t colours[] = {0xFFFFFFFF, 0xFF000000, 0xFF3F7FBF, 0x80C01040, 0x01FFFFFF, 0xFE00FF00};
    const std::uint8_t channels[] = {0, 1, 77, 254, 255};
    for (const std::uint32_t colour : colours) {
        for (std::uint32_t coverage = 0; coverage < 256; ++coverage) {
            for (std::uint32_t dest_alpha = 0; dest_alpha < 256; ++dest_alpha) {
                for (const std::uint8_t channel : channels) {
                    // The first two channels are complements and the third is fixed, so mixing up
                    // red and green shows: channel 1 gives 1, 254, 128.
                    Pixel fast = {channel, static_cast<std::uint8_t>(255 - channel), 128, static_cast<std::uint8_t>(dest_alpha)};
                    Pixel expected = fast;
                    SourceOver{colour}(fast.data(), coverage);
                    reference::composite(expected.data(), coverage, colour);
                    // ASSERT leaves the test at the first mismatch. With nearly two million
                    // combinations, EXPECT could bury the useful message under the rest.
                    ASSERT_EQ(fast, expected) << std::hex << colour << std::dec << " cov " << coverage << " dA "
                                              << dest_alpha << " ch " << int{channel};
                }
            }
        }
    }
}

// Whole rows, as glyphs are drawn: every coverage over every destination alpha, in groups that
// mix pixels of every kind, rows whose length is not a multiple of four, with and without room
// after the row, against the formulas pixel by pixel. The pixels after the row stay as they were.
TEST(Compositing, RowsMatchTheFormulasEverywhere) {
    const std::uint32_t colours[] = {0xFFFFFFFF, 0xFF000000, 0xFF3F7FBF, 0xFF3F3F3F, 0x80C01040, 0x01FFFFFF};
    // More than 256, so one row is long enough to hold every coverage value, and the three left
    // over exercise the end of the row that does not fill a group.
    constexpr std::size_t kCount = 259;  // 64 groups of four and three more
    for (const std::uint32_t colour : colours) {
        for (std::uint32_t dest_alpha = 0; dest_alpha < 256; ++dest_alpha) {
            // The buffer really has five spare pixels each time; only the room reported to row()
            // changes. With room equal to kCount, a write of a full last group would touch pixels
            // that are compared below. One more pixel is just enough for the last three to be
            // handled as a group of four.
            for (const std::size_t room : {kCount, kCount + 1, kCount + 5}) {
                // Holds exactly kCount bytes, so unlike the pixels the coverage has nothing after
                // the row that may be read.
                std::vector<std::uint8_t> coverage(kCount);
                std::vector<std::uint8_t> fast((kCount + 5) * 4);
                // 37 is odd, so i * 37 modulo 256 takes each value once in any 256 consecutive
                // pixels. Adding dest_alpha shifts the pattern, so a given coverage meets
                // different positions within a group.
                for (std::size_t i = 0; i < kCount; ++i) coverage[i] = static_cast<std::uint8_t>((i * 37 + dest_alpha) % 256);
                for (std::size_t i = 0; i < kCount + 5; ++i) {
                    // Mostly this alpha, some pixels transparent, so that groups mix both.
                    const std::uint32_t alpha = (i * 7 + dest_alpha) % 5 == 0 ? 0 : dest_alpha;
                    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(255 - i),
                                                   static_cast<std::uint8_t>(i * 101), static_cast<std::uint8_t>(alpha)};
                    std::memcpy(fast.data() + 4 * i, pixel, 4);
                }
                std::vector<std::uint8_t> expected = fast;
                SourceOver{colour}.row(fast.data(), coverage.data(), kCount, room);
                // Only the first kCount pixels go through the reference; the five after them keep
                // their starting bytes in expected, which is how the loop below catches writes
                // past the row.
                for (std::size_t i = 0; i < kCount; ++i) reference::composite(expected.data() + 4 * i, coverage[i], colour);
                for (std::size_t i = 0; i < kCount + 5; ++i) {
                    ASSERT_EQ(Pixel({fast[4 * i], fast[4 * i + 1], fast[4 * i + 2], fast[4 * i + 3]}),
                              Pixel({expected[4 * i], expected[4 * i + 1], expected[4 * i + 2], expected[4 * i + 3]}))
                        << std::hex << colour << std::dec << " dA " << dest_alpha << " room " << room << " pixel " << i;
                }
            }
        }
    }
}

// Short rows, as narrow glyphs are drawn: three rows of every length up to
// SourceOver::kShortRow, apart in the buffer and in the coverage, the coverage read past each
// row holding bytes that must not be used, over every destination alpha, against the formulas
// pixel by pixel; over pixels of every kind, over all-zero pixels as in a new image, and over
// zero pixels among transparent ones with some colour. Every pixel outside the rows stays as it
// was. Both with AVX2, where the processor has it, and without.
TEST(Compositing, ShortRowsMatchTheFormulasEverywhere) {
    const std::uint32_t colours[] = {0xFFFFFFFF, 0xFF000000, 0xFF3F7FBF, 0xFF3F3F3F, 0x80C01040, 0x01FFFFFF};
    constexpr std::size_t kRows = 3;
    // Leaves at least three untouched pixels between rows even at the greatest length, so a write
    // past a row's end lands in a gap and not unseen in the next row.
    constexpr std::size_t kPitch = SourceOver::kShortRow + 3;  // pixels from one row to the next
    // The last row needs only its own pixels, not a full pitch, so the buffer ends kShortRow
    // pixels after that row starts.
    constexpr std::size_t kPixels = (kRows - 1) * kPitch + SourceOver::kShortRow;
    for (const std::uint32_t colour : colours) {
        for (std::uint32_t dest_alpha = 0; dest_alpha < 256; ++dest_alpha) {
            for (std::size_t count = 1; count <= SourceOver::kShortRow; ++count) {
              // Chooses what lies under the rows: 0 for mixed pixels, 1 for all zero, 2 for zero
              // pixels with every fifth one coloured but with alpha 0.
              for (const int below : {0, 1, 2}) {
                const std::size_t stride = count + 1;
                // Sized so that kShortRow bytes can be read from the start of each row, however
                // short the row is. The filler is 255, full coverage, so a filler byte used by
                // mistake changes the pixel strongly. With count 1 the stride is 2: rows start at
                // bytes 0, 2 and 4, and bytes 1, 3 and 5 onwards stay 255.
                std::vector<std::uint8_t> coverage((kRows - 1) * stride + SourceOver::kShortRow, 255);
                for (std::size_t row = 0; row < kRows; ++row) {
                    for (std::size_t i = 0; i < count; ++i) {
                        coverage[row * stride + i] = static_cast<std::uint8_t>((i * 97 + row * 41 + dest_alpha * 3) % 256);
                    }
                }
                std::vector<std::uint8_t> fast(kPixels * 4);
                for (std::size_t i = 0; i < kPixels; ++i) {
                    // Every fourth pixel becomes transparent, at a place that moves with
                    // dest_alpha, so transparent and other pixels sit side by side within a row.
                    const std::uint32_t alpha = (i * 3 + dest_alpha) % 4 == 0 ? 0 : dest_alpha;
                    std::uint8_t pixel[4] = {static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(200 - i),
                                             static_cast<std::uint8_t>(i * 61), static_cast<std::uint8_t>(alpha)};
                    if (below == 1 || (below == 2 && i % 5 != 0)) std::memset(pixel, 0, 4);
                    // A transparent pixel that still has colour bytes. It is not all zero, so a
                    // shortcut meant for untouched pixels must not mistake it for one when the
                    // coverage is 0 and its bytes have to survive.
                    if (below == 2 && i % 5 == 0) pixel[3] = 0;
                    std::memcpy(fast.data() + 4 * i, pixel, 4);
                }
                std::vector<std::uint8_t> expected = fast;
                std::vector<std::uint8_t> without_avx2 = fast;
                // The pixel pitch is given in bytes, hence times four, while the coverage stride
                // is already in bytes because coverage has one byte per pixel.
                SourceOver{colour}.short_rows(fast.data(), kPitch * 4, coverage.data(), stride, count, kRows);
                SourceOver{colour}.short_rows<false>(without_avx2.data(), kPitch * 4, coverage.data(), stride, count, kRows);
                for (std::size_t row = 0; row < kRows; ++row) {
                    for (std::size_t i = 0; i < count; ++i) {
                        reference::composite(expected.data() + 4 * (row * kPitch + i), coverage[row * stride + i], colour);
                    }
                }
                // Compares the whole buffers, so the gaps between rows are checked together with
                // the rows.
                ASSERT_EQ(fast, expected) << std::hex << colour << std::dec << " dA " << dest_alpha << " count " << count
                                          << " below " << below;
                ASSERT_EQ(without_avx2, expected) << std::hex << colour << std::dec << " dA " << dest_alpha << " count "
                                                  << count << " below " << below << " (SSE2)";
              }
            }
        }
    }
}

// --- the software renderer against the reference ---------------------------------------------

struct Scene {
    const char* name;
    const char* legacy_text;
    float size;
    std::uint32_t width;
    std::uint32_t height;
    float x;
    float y;
    bool shadow = false;
    std::optional<float> max_width = std::nullopt;
    TextAlign align = TextAlign::Left;
    // The fields from here on matter to few scenes, and all those with defaults stay at the end
    // because the scenes are written as positional initialisers.
    std::size_t short_by = 0;  // the buffer ends this many bytes before width * height * 4
    // States whether the scene should leave any nonzero byte, so that a scene meant to draw cannot
    // pass with two equally blank images.
    bool expect_ink = true;
    DrawEffects effects = {};
};

// Lays out and draws one scene into a fresh buffer and returns it whole, guard bytes included.
// Both renderers get the same spans, settings and position, so a difference in the result comes
// from the drawing.
std::vector<std::uint8_t> draw_scene(const Scene& s, bool reference) {
    // Shared by all scenes and by both renderers, so the fonts are set up once per test program.
    static const FontSystem fonts = FontSystem::modern();
    const std::size_t full = std::size_t{s.width} * s.height * 4;
    std::vector<std::uint8_t> buffer(full + 16, 0xEE);  // the bytes past the span must stay untouched
    std::fill_n(buffer.begin(), full, 0);
    // The renderer is told the full width and height but gets a span that may be shorter, so it
    // has to check the span's end as well as the image's edges.
    const std::span<std::uint8_t> pixels(buffer.data(), full - s.short_by);
    const LayoutSettings settings{s.max_width, s.size, -1.0f, s.shadow, s.align};
    // Kept in a named variable so that the parsed text lives as long as the spans taken from it.
    const Quarnel held = Quarnel::parse(s.legacy_text);
    const SpanRange spans = held.spans();
    bool ok = false;
    if (reference) {
        ReferenceRenderer renderer(fonts, pixels, s.width, s.height);
        ok = lay_out_and_draw(fonts, renderer, spans, settings, s.x, s.y, s.effects);
    } else {
        SoftwareRenderer renderer(fonts, pixels, s.width, s.height);
        ok = lay_out_and_draw(fonts, renderer, spans, settings, s.x, s.y, s.effects);
    }
    EXPECT_TRUE(ok);
    return buffer;
}

class SoftwareRendering : public testing::TestWithParam<Scene> {};

TEST_P(SoftwareRendering, EqualsTheWholeBitmapReference) {
    const Scene& s = GetParam();
    const std::vector<std::uint8_t> expected = draw_scene(s, true);
    const std::vector<std::uint8_t> actual = draw_scene(s, false);
    const std::size_t full = std::size_t{s.width} * s.height * 4;
    // Looks only at the image area, since the 0xEE guard bytes behind it would always count as
    // ink.
    const bool inked = std::any_of(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(full),
                                   [](std::uint8_t b) { return b != 0; });
    EXPECT_EQ(inked, s.expect_ink);
    // Checks the reference itself beyond the span: bytes cut off by short_by began as 0 and the
    // guard bytes as 0xEE. The comparison below then holds the software renderer to the same
    // bytes.
    EXPECT_TRUE(std::all_of(expected.begin() + static_cast<std::ptrdiff_t>(full - s.short_by), expected.end(),
                            [](std::uint8_t b) { return b == 0xEE || b == 0; }));
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(int{actual[i]}, int{expected[i]}) << "byte " << i << " (pixel " << i / 4 % s.width << ", "
                                                    << i / 4 / s.width << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Render, SoftwareRendering, testing::Values(
    Scene{"ShadowedLine", "Hello, World! \u00a7cRed \u00a79Blue", 16.0f, 200, 24, 0.0f, 0.0f, true},
    Scene{"RepeatedLetters", "aaaa mmmm aaaa", 12.0f, 120, 16, 0.0f, 0.0f, true},
    Scene{"ClippedLeftAndTop", "\u00a7lBold\u00a7r Wy", 24.0f, 60, 20, -5.3f, -7.9f, true},
    Scene{"ClippedRightAndBottom", "Wrapped text runs past the edges", 16.0f, 40, 20, 0.0f, 0.0f, true, 60.0f},
    Scene{"ItalicReachesLeftOfThePen", "\u00a7o\u00a7lAjy\u00a7r\u00a7oAf", 36.0f, 90, 40, 0.0f, 0.0f},
    Scene{"FractionalSizeAndPosition", "Thin lines, odd size", 13.7f, 160, 20, 0.6f, 0.4f, true},
    Scene{"CentredAndRightWrapped", "one two three four five", 16.0f, 80, 64, 3.0f, 1.0f, false, 50.0f,
          TextAlign::Center},
    Scene{"RightAligned", "one two three four five", 16.0f, 80, 64, 0.0f, 0.0f, true, 50.0f, TextAlign::Right},
    Scene{"UnifontCharacters", "\u65e5\u672c\u8a9e \u03a9\u00e9\u0416 \U0001F525", 16.0f, 120, 24, 0.0f, 0.0f, true},
    Scene{"BigGlyphsLargerThanTheImage", "AW\u00a7lg", 300.0f, 64, 48, -40.0f, -100.0f, true},
    Scene{"BigGlyphsPartlyLeftAndAbove", "Mj", 120.0f, 50, 50, -30.0f, -40.0f, true},
    // Size 24 puts the descenders in the last rows, where the buffer ends.
    Scene{"ShortBuffer", "gjpqy", 24.0f, 50, 20, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 402},
    Scene{"ShortBufferEndsInsideARow", "gjpqy", 24.0f, 50, 20, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 77 * 4},
    Scene{"WhollyRightAndBelow", "abc", 16.0f, 30, 30, 500.0f, 500.0f, true, std::nullopt, TextAlign::Left, 0, false},
    Scene{"WhollyLeftAndAbove", "abc", 16.0f, 30, 30, -500.0f, -500.0f, true, std::nullopt, TextAlign::Left, 0, false},
    Scene{"NaNPositionsGoToZero", "ab", 16.0f, 30, 30, kNaN, 0.0f},
    Scene{"ZeroWidthImage", "abc", 16.0f, 0, 30, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 0, false},
    Scene{"ZeroHeightImage", "abc", 16.0f, 30, 0, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 0, false},
    Scene{"DecoratedWithShadow", "\u00a7nUnder\u00a7r \u00a7m\u00a7lStrike\u00a7r \u00a7n\u00a7mboth", 24.0f, 260, 40,
          0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 0, true, {true, std::nullopt}},
    Scene{"DecoratedFractionalAndClipped", "\u00a7n\u00a7mab cd ef", 13.7f, 50, 30, -3.3f, 0.6f, true, 30.0f,
          TextAlign::Right, 0, true, {true, std::nullopt}},
    Scene{"DecoratedShortBuffer", "\u00a7n\u00a7mgjpqy", 24.0f, 50, 20, 0.0f, 0.0f, true, std::nullopt, TextAlign::Left,
          77 * 4, true, {true, std::nullopt}},
    Scene{"DecorationsFarOutside", "\u00a7n\u00a7mabc", 16.0f, 30, 30, -1e30f, 1e30f, true, std::nullopt,
          TextAlign::Left, 0, false, {true, std::nullopt}},
    Scene{"ObfuscatedWithShadow", "\u00a7kSecret \u00a7l\u00a7kword\u00a7r \u65e5\u00a7k\u65e5", 16.0f, 160, 24,
          0.0f, 0.0f, true, std::nullopt, TextAlign::Left, 0, true, {false, 42}}),
    [](const auto& info) { return std::string(info.param.name); });

// Draws the glyphs on one baseline with a single renderer, so whatever it keeps from one glyph to
// the next is exercised.
std::vector<std::uint8_t> draw_glyphs(const FontSystem& fonts, std::uint32_t w, std::uint32_t h, bool reference,
                                      const std::vector<std::pair<char32_t, float>>& glyphs) {
    std::vector<std::uint8_t> buffer(std::size_t{w} * h * 4, 0);
    ReferenceRenderer ref(fonts, buffer, w, h);
    SoftwareRenderer soft(fonts, buffer, w, h);
    // The cast gives both arms the common type TextRenderer; without it the two classes have none
    // and the expression does not compile. Both renderers view the same buffer, but only the
    // chosen one draws.
    TextRenderer& r = reference ? static_cast<TextRenderer&>(ref) : soft;
    float x = 0.0f;
    for (const auto& [ch, size] : glyphs) {
        EXPECT_TRUE(r.render_glyph(ch, x, 30.0f, size, kWhite, FontVariant::Regular));
        // Steps less than the larger glyphs are wide, so later glyphs are composited over earlier
        // ones.
        x += 7.0f;
    }
    return buffer;
}

TEST(SoftwareRenderer, SameCharacterAtSeveralSizesInOneRenderer) {
    const FontSystem fonts = FontSystem::legacy();
    // Size 16 returns after 17, and 16.5 differs from it only in the fraction, so reusing a bitmap
    // by character alone or by whole size would show. The negative zero must draw nothing, still
    // report success and leave the next glyphs unaffected.
    const std::vector<std::pair<char32_t, float>> glyphs = {{U'a', 16.0f}, {U'a', 17.0f}, {U'a', 16.0f}, {U'a', -0.0f},
                                                            {U'a', 40.0f}, {U'a', 16.5f}};
    EXPECT_EQ(draw_glyphs(fonts, 80, 40, false, glyphs), draw_glyphs(fonts, 80, 40, true, glyphs));
}

TEST(SoftwareRenderer, NoInkCharactersAreNotEvenRasterized) {
    // Must be a fresh font system of this test's own: with a shared one the face could be loaded
    // already, and the unchanged count below would prove nothing.
    const FontSystem fonts = FontSystem::legacy();  // nothing loaded yet
    const std::size_t loads = face_load_count();
    std::vector<std::uint8_t> buffer(20 * 20 * 4, 0);
    SoftwareRenderer renderer(fonts, buffer, 20, 20);
    for (const char32_t ch : {U'\0', U'\t', U'\n', U' ', U'\x7f', U'\x85', U'\x9f'}) {
        // A character without ink is a success and not a failure, because a false result would
        // stop the drawing of the remaining text.
        EXPECT_TRUE(renderer.render_glyph(ch, 2.0f, 15.0f, 16.0f, kWhite, FontVariant::Regular));
    }
    EXPECT_EQ(face_load_count(), loads);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
}

// At size 1e5 a font pixel is 8333 image pixels: placed with its bitmap's top-left corner 100
// pixels above and left of the image, the fallback glyph's frame covers the whole image. Only
// the part inside the image is rasterized; the whole bitmap would take gigabytes.
TEST(SoftwareRenderer, HugeGlyphDrawsItsVisiblePart) {
    const FontSystem fonts = FontSystem::modern();
    const float size = 1e5f;
    // Index 0 is the fallback glyph, measured here to work out where to place it.
    const GlyphBox box = glyph_box(fonts.font_for_variant(FontVariant::Regular), 0, size);
    // Makes sure the glyph is far larger than the image, otherwise the test would not show that
    // only a part is rasterized.
    ASSERT_GT(box.width, 10000u);
    // The bitmap's left edge is at x + xmin, so this puts it at -100.
    const float x = -100.0f - static_cast<float>(box.xmin);
    // The bitmap's top edge is at y - ymin - height, with y the baseline and growing downwards, so
    // this puts it at -100 too. The image then shows pixels 100 to 163 of the bitmap both ways,
    // well inside the first font pixel of 8333.
    const float y = static_cast<float>(box.height) + static_cast<float>(box.ymin) - 100.0f;
    std::vector<std::uint8_t> buffer(64 * 64 * 4, 0);
    SoftwareRenderer renderer(fonts, buffer, 64, 64);
    EXPECT_TRUE(renderer.render_glyph(U'\U0001F600', x, y, size, 0xFF336699, FontVariant::Regular));
    for (std::size_t i = 0; i < buffer.size(); i += 4) {
        // Alpha 255 and the exact colour everywhere mean full coverage without a gap. 0xFF336699
        // has its low byte, 0x99, as red.
        ASSERT_EQ((Pixel{buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]}), (Pixel{0x99, 0x66, 0x33, 255})) << i / 4;
    }
}

class UnusableSize : public testing::TestWithParam<float> {};

TEST_P(UnusableSize, DrawsNothingAndSucceeds) {
    const FontSystem fonts = FontSystem::modern();
    std::vector<std::uint8_t> buffer(32 * 32 * 4, 0);
    SoftwareRenderer renderer(fonts, buffer, 32, 32);
    // Goes straight to the renderer, while the call below also sends the size through layout, with
    // a line break, centring and a shadow that all calculate with it. Both draw into one buffer,
    // which is checked once at the end.
    EXPECT_TRUE(renderer.render_glyph(U'A', 0.0f, 20.0f, GetParam(), kWhite, FontVariant::Bold));
    const LayoutSettings settings{std::nullopt, GetParam(), -1.0f, true, TextAlign::Center};
    EXPECT_TRUE(lay_out_and_draw(fonts, renderer, Quarnel::parse("Ab\nc").spans(), settings, 0, 0));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
}

// Zero, a negative size, NaN, both infinities and a finite size too large to use.
INSTANTIATE_TEST_SUITE_P(Render, UnusableSize, testing::Values(0.0f, -16.0f, kNaN, kInf, -kInf, 1e30f));

// --- the render context ----------------------------------------------------------------------

struct Call {
    char32_t ch;
    float x, y, size;
    std::uint32_t color;
    FontVariant variant;
    // Compares the floats exactly, which works because the expected values come from the same
    // layout calculation and are not rounded on the way.
    friend bool operator==(const Call&, const Call&) = default;
};

class Recorder final : public TextRenderer {
public:
    // The failing call is counted from 1 across glyphs and fills together. The default 0 never
    // fails, because order holds at least one letter by the time its length is compared.
    explicit Recorder(std::size_t fail_on_call = 0) : fail_on_call_(fail_on_call) {}
    bool render_glyph(char32_t ch, float x, float y, float size, std::uint32_t color, FontVariant variant) override {
        // Recorded before the result is decided, so the failing call appears in the lists too.
        calls.push_back({ch, x, y, size, color, variant});
        order += 'G';
        return order.size() != fail_on_call_;
    }
    bool fill_rect(const PixelRect& rect, std::uint32_t color) override {
        fills.emplace_back(rect, color);
        order += 'F';
        return order.size() != fail_on_call_;
    }
    std::vector<Call> calls;
    std::vector<std::pair<PixelRect, std::uint32_t>> fills;
    std::string order;  // G for a glyph, F for a fill, in call order

private:
    std::size_t fail_on_call_;
};

TEST(TextRenderContext, HandsEveryGlyphOverWithItsColourAndAlpha255) {
    const FontSystem fonts = FontSystem::modern();
    // Three characters, the space included, each with a shadow, make the six calls expected below.
    const Quarnel held(std::vector<Span>{{"a", TextColor::rgb_color({200, 100, 40}), Style(StyleBit::Bold)},
                                     {" b", std::nullopt, {}}});
    const SpanRange spans = held.spans();
    const LayoutSettings settings{std::nullopt, 24.0f, -1.0f, true, TextAlign::Left};
    const TextRenderContext context(fonts);
    Recorder recorder;
    EXPECT_TRUE(lay_out_and_draw(fonts, recorder, spans, settings, 1.0f, 2.0f));
    // Repeats the layout with the same input, so each recorded call can be compared with the glyph
    // it came from.
    const LayoutResult laid_out = layout(spans, settings, 1.0f, 2.0f, FontSystemMetrics(fonts));
    // In pairs, shadow first. The span's 200, 100, 40 packs to 0xFF2864C8, and a quarter of each
    // is 50, 25, 10, or 0xFF0A1932.
    const std::uint32_t colours[] = {0xFF0A1932, 0xFF2864C8, kShadowOfWhite, kWhite, kShadowOfWhite, kWhite};
    ASSERT_EQ(recorder.calls.size(), 6u);
    ASSERT_EQ(laid_out.glyphs.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const PositionedGlyph& g = laid_out.glyphs[i];
        EXPECT_EQ(recorder.calls[i], (Call{g.ch, g.x, g.y, g.size, colours[i], g.variant})) << i;
    }
    EXPECT_EQ(recorder.calls[0].variant, FontVariant::Bold);
    EXPECT_EQ(recorder.calls[0].x, 3.0f);  // pen 1 plus the shadow offset 2
}

TEST(TextRenderContext, FailureStopsTheWalk) {
    const FontSystem fonts = FontSystem::modern();
    // With shadows on, the third call is the shadow of b: a's shadow and a come first, and five of
    // the eight calls are never made.
    Recorder recorder(3);
    const LayoutSettings settings{std::nullopt, 16.0f, -1.0f, true, TextAlign::Left};
    EXPECT_FALSE(lay_out_and_draw(fonts, recorder, Quarnel::parse("abcd").spans(), settings, 0, 0));
    EXPECT_EQ(recorder.calls.size(), 3u);
}

TEST(TextRenderContext, UnderlineStrikethroughAndObfuscatedAreNotDrawn) {
    const FontSystem fonts = FontSystem::modern();
    const auto draw = [&](const char* text) {
        std::vector<std::uint8_t> buffer(120 * 20 * 4, 0);
        SoftwareRenderer renderer(fonts, buffer, 120, 20);
        const LayoutSettings settings{std::nullopt, 16.0f, -1.0f, true, TextAlign::Left};
        lay_out_and_draw(fonts, renderer, Quarnel::parse(text).spans(), settings, 0, 0);
        return buffer;
    };
    // Without effects, the formatted text must give the same bytes as the plain text, which also
    // shows that the format codes take up no width.
    EXPECT_EQ(draw("\u00a7n\u00a7m\u00a7kSome text"), draw("Some text"));
}

TEST(TextRenderContext, DecorationsOnlyWhenAsked) {
    const FontSystem fonts = FontSystem::modern();
    const LayoutSettings settings{std::nullopt, 16.0f, -1.0f, true, TextAlign::Left};
    Recorder recorder;
    EXPECT_TRUE(lay_out_and_draw(fonts, recorder, Quarnel::parse("\u00a7n\u00a7ma").spans(), settings, 0, 0));
    // Two glyph calls, the shadow and the letter itself, and no fill although both decorations are
    // set in the text.
    EXPECT_EQ(recorder.order, "GG");
}

// Each copy's lines come just before it, strikethrough first, in the copy's own colour.
TEST(TextRenderContext, EachCopysLinesBeforeIt) {
    const FontSystem fonts = FontSystem::modern();
    const LayoutSettings settings{std::nullopt, 24.0f, -1.0f, true, TextAlign::Left};
    const TextRenderContext context(fonts);
    const Quarnel held = Quarnel::parse("\u00a7c\u00a7n\u00a7mab\u00a7r\u00a7nc d");
    const SpanRange spans = held.spans();
    Recorder recorder;
    EXPECT_TRUE(lay_out_and_draw(fonts, recorder, spans, settings, 0, 0, {true, std::nullopt}));
    // a and b have two lines and two copies each, which gives FFG four times. After the reset, c,
    // the space and d are only underlined, which gives FG six times, so spaces are underlined too.
    EXPECT_EQ(recorder.order, "FFGFFGFFGFFGFGFGFGFGFGFG");
    const LayoutResult laid_out = layout(spans, settings, 0, 0, FontSystemMetrics(fonts));
    // Red is 255, 85, 85, and its shadow is a quarter of each, 63, 21, 21, or 3F, 15, 15 in hex.
    const std::uint32_t red = 0xFF5555FF, red_shadow = 0xFF15153F;
    ASSERT_GE(recorder.fills.size(), 4u);
    EXPECT_EQ(recorder.fills[0], std::pair(decoration_rect(laid_out.glyphs[0], Decoration::Strikethrough), red_shadow));
    EXPECT_EQ(recorder.fills[1], std::pair(decoration_rect(laid_out.glyphs[0], Decoration::Underline), red_shadow));
    EXPECT_EQ(recorder.fills[2], std::pair(decoration_rect(laid_out.glyphs[1], Decoration::Strikethrough), red));
    EXPECT_EQ(recorder.fills[3], std::pair(decoration_rect(laid_out.glyphs[1], Decoration::Underline), red));
}

TEST(TextRenderContext, FillFailureStopsTheWalk) {
    const FontSystem fonts = FontSystem::modern();
    Recorder recorder(2);
    const LayoutSettings settings{std::nullopt, 16.0f, -1.0f, false, TextAlign::Left};
    EXPECT_FALSE(lay_out_and_draw(fonts, recorder, Quarnel::parse("\u00a7n\u00a7mab").spans(), settings, 0, 0,
                                                 {true, std::nullopt}));
    // The second fill, the underline of a, fails, so not even the glyph that belongs to it is
    // drawn.
    EXPECT_EQ(recorder.order, "FF");
}

struct RectCase {
    const char* name;
    float x, y, size, advance;
    Decoration decoration;
    PixelRect expected;
};

class DecorationGeometry : public testing::TestWithParam<RectCase> {};

// With one unit being size / 12, a line runs from x - unit to x + advance. Strikethrough spans y -
// 3.5 to y - 2.5 units and underline y + 1 to y + 2 units. At size 24 with y 18 that gives 18 - 7
// = 11 to 18 - 5 = 13, and 20 to 22.
TEST_P(DecorationGeometry, InGamePixelsOfSizeOverTwelve) {
    const RectCase& c = GetParam();
    PositionedGlyph g;
    g.x = c.x;
    g.y = c.y;
    g.size = c.size;
    g.advance = c.advance;
    EXPECT_EQ(decoration_rect(g, c.decoration), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Render, DecorationGeometry, testing::Values(
    RectCase{"Strike12", 0.0f, 9.0f, 12.0f, 6.0f, Decoration::Strikethrough, {-1.0f, 5.5f, 6.0f, 6.5f}},
    RectCase{"Under12", 0.0f, 9.0f, 12.0f, 6.0f, Decoration::Underline, {-1.0f, 10.0f, 6.0f, 11.0f}},
    RectCase{"Strike24", 10.0f, 18.0f, 24.0f, 14.0f, Decoration::Strikethrough, {8.0f, 11.0f, 24.0f, 13.0f}},
    RectCase{"Under24", 10.0f, 18.0f, 24.0f, 14.0f, Decoration::Underline, {8.0f, 20.0f, 24.0f, 22.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows and columns whose pixel centres lie inside: crisp at every size, nothing outside the image.
struct FillCase {
    const char* name;
    PixelRect rect;
    // Listed row by row from the top and left to right within a row, the order in which the test
    // collects them.
    std::vector<std::pair<int, int>> filled;  // (column, row) of a 4 x 3 image
};

class Filling : public testing::TestWithParam<FillCase> {};

TEST_P(Filling, PixelCentresInside) {
    const FontSystem fonts = FontSystem::modern();
    std::vector<std::uint8_t> buffer(4 * 3 * 4, 0);
    SoftwareRenderer renderer(fonts, buffer, 4, 3);
    // Opaque red, so a filled pixel can be told from an empty one by its alpha alone.
    EXPECT_TRUE(renderer.fill_rect(GetParam().rect, 0xFF0000FF));
    std::vector<std::pair<int, int>> filled;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const std::uint8_t* p = &buffer[static_cast<std::size_t>((row * 4 + column) * 4)];
            if (p[3] != 0) {
                EXPECT_EQ((Pixel{p[0], p[1], p[2], p[3]}), (Pixel{255, 0, 0, 255}));
                filled.emplace_back(column, row);
            }
        }
    }
    EXPECT_EQ(filled, GetParam().filled);
}

// Column c is filled when left <= c + 0.5 < right, and rows work the same way. In Fractional, the
// centres 0.5, 1.5 and 2.5 lie within 0.4 to 2.51, and 1.5 and 2.5 within 1.49 to 2.6, so three
// columns and two rows are filled. Infinite edges are clipped to the image, while a NaN edge or
// reversed edges fill nothing.
INSTANTIATE_TEST_SUITE_P(Render, Filling, testing::Values(
    FillCase{"WholePixels", {1.0f, 1.0f, 3.0f, 2.0f}, {{1, 1}, {2, 1}}},
    FillCase{"CentreOnTheLowEdgeIsInside", {0.5f, 0.5f, 1.5f, 1.5f}, {{0, 0}}},
    FillCase{"CentreOnTheHighEdgeIsOutside", {0.6f, 0.6f, 1.5f, 1.5f}, {}},
    FillCase{"Fractional", {0.4f, 1.49f, 2.51f, 2.6f}, {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
    FillCase{"ClippedOnEverySide", {-5.0f, -5.0f, 50.0f, 50.0f},
             {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}}},
    FillCase{"Infinite", {-kInf, 2.0f, kInf, kInf}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
    FillCase{"NaNEdge", {kNaN, 0.0f, 4.0f, 3.0f}, {}},
    FillCase{"Reversed", {3.0f, 0.0f, 1.0f, 3.0f}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- obfuscation -----------------------------------------------------------------------------

std::vector<Call> obfuscated_calls(const FontSystem& fonts, const char* text, std::optional<std::uint64_t> seed) {
    const LayoutSettings settings{std::nullopt, 16.0f, -1.0f, true, TextAlign::Left};
    Recorder recorder;
    EXPECT_TRUE(lay_out_and_draw(fonts, recorder, Quarnel::parse(text).spans(), settings, 0, 0, {false, seed}));
    return recorder.calls;
}

TEST(Obfuscation, SameFaceSameAdvanceShadowAlike) {
    const FontSystem fonts = FontSystem::modern();
    // Fourteen characters with two calls each: a, b and the space take calls 0 to 5, W and i 6 to
    // 9, the unformatted " plain " 10 to 23, and the last two characters 24 to 27.
    const char* text = "\u00a7kab \u00a7l\u00a7kWi\u00a7r plain \u00a7k\u65e5\U0001F600";
    const std::vector<Call> plain = obfuscated_calls(fonts, text, std::nullopt);
    const std::vector<Call> drawn = obfuscated_calls(fonts, text, 7);
    ASSERT_EQ(drawn.size(), plain.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Face& face = fonts.font_for_variant(plain[i].variant);
        // Replacements must advance exactly as far as the original in the same face; otherwise the
        // text after them would no longer fit the positions that layout worked out.
        EXPECT_EQ(face.advance_units(face.glyph_index(drawn[i].ch)), face.advance_units(face.glyph_index(plain[i].ch)))
            << i;
        EXPECT_EQ(drawn[i].x, plain[i].x);
        EXPECT_EQ(drawn[i].variant, plain[i].variant);
        // Odd calls are the letters themselves, and each comes right after its own shadow.
        if (i % 2 == 1) {
            EXPECT_EQ(drawn[i].ch, drawn[i - 1].ch) << i;  // the shadow shows the same character
        }
        changed += drawn[i].ch != plain[i].ch;
    }
    EXPECT_GE(changed, 8u);
    // " plain " is not obfuscated, and the space stays a space.
    for (std::size_t i = 10; i < 24; ++i) EXPECT_EQ(drawn[i].ch, plain[i].ch) << i;
    EXPECT_EQ(drawn[4].ch, U' ');
}

TEST(Obfuscation, ReproducibleFromTheSeed) {
    const FontSystem fonts = FontSystem::legacy();
    const char* text = "\u00a7kThe same seed, the same characters";
    const auto chars = [&](std::uint64_t seed) {
        std::u32string out;
        for (const Call& c : obfuscated_calls(fonts, text, seed)) out += c.ch;
        return out;
    };
    // The second call parses and lays out the text afresh, so equal results depend on the seed and
    // not on anything left from an earlier run.
    EXPECT_EQ(chars(1), chars(1));
    EXPECT_NE(chars(1), chars(2));
    // These seeds differ only in the highest bit, so all 64 bits have to count and not just the
    // lower half.
    EXPECT_NE(chars(0), chars(std::uint64_t{1} << 63));
}

TEST(Obfuscation, CandidatesAreDrawableAndAdvanceAlike) {
    const FontSystem fonts = FontSystem::modern();
    const Face& face = fonts.font_for_variant(FontVariant::Bold);
    for (const char32_t c : {U'a', U'i', U'W', U'\u65e5', U'\U0001F600'}) {
        // The characters that may stand in for c: those of this face whose glyphs advance equally
        // far.
        const std::span<const char32_t> candidates = face.characters_advancing_like(face.glyph_index(c));
        // A plain loop over an empty list would pass without checking anything.
        ASSERT_FALSE(candidates.empty());
        EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
        for (const char32_t candidate : candidates) {
            ASSERT_GT(candidate, U' ');
            ASSERT_FALSE(candidate >= 0x7F && candidate <= 0x9F);
            ASSERT_EQ(face.advance_units(face.glyph_index(candidate)), face.advance_units(face.glyph_index(c)));
        }
    }
    // Shows that the list offers a real choice and not just the character itself. The comparison
    // relies on the repeated calls giving views of the same stored characters, since iterators
    // into different arrays may not be compared.
    EXPECT_NE(std::find(face.characters_advancing_like(face.glyph_index(U'a')).begin(),
                        face.characters_advancing_like(face.glyph_index(U'a')).end(), U'b'),
              face.characters_advancing_like(face.glyph_index(U'a')).end());
}

// --- whole images ----------------------------------------------------------------------------

TEST(RgbaImage, CapacityOverflow) {
    // The first size, times four bytes, exceeds 64 bits. The second comes to 2^63 + 2^34 - 2^31 -
    // 4 bytes, which fits an unsigned 64-bit number but is over the signed limit of 2^63 - 1, so
    // checking for unsigned wraparound alone would let it through.
    for (const auto& [w, h] : {std::pair{4294967295u, 4294967295u}, std::pair{4294967295u, 536870913u}}) {
        try {
            RgbaImage image(w, h);
            ADD_FAILURE() << "no failure for " << w << " x " << h;
        } catch (const InternalFailure& e) {
            EXPECT_STREQ(e.what(), "capacity overflow");
        }
    }
}

TEST(RgbaImage, ZeroFilledOfWidthTimesHeightTimesFour) {
    const RgbaImage image(7, 3);
    EXPECT_EQ(image.width(), 7u);
    EXPECT_EQ(image.height(), 3u);
    ASSERT_EQ(image.bytes().size(), 84u);
    EXPECT_TRUE(std::all_of(image.bytes().begin(), image.bytes().end(), [](std::uint8_t b) { return b == 0; }));
    // A zero side makes the size 0 however large the other side is, and this must not count as an
    // overflow.
    EXPECT_EQ(RgbaImage(0, 4294967295u).bytes().size(), 0u);
}

struct AlignText {
    const char* text;
    TextAlign align;
};

class AlignmentText : public testing::TestWithParam<AlignText> {};

TEST_P(AlignmentText, ComparedByteForByte) { EXPECT_EQ(align_from_text(GetParam().text), GetParam().align); }

// Only the exact lower-case words "right" and "center" select anything else; a different case,
// another spelling, a trailing space or an empty text falls back to left.
INSTANTIATE_TEST_SUITE_P(Render, AlignmentText, testing::Values(
    AlignText{"right", TextAlign::Right}, AlignText{"center", TextAlign::Center}, AlignText{"left", TextAlign::Left},
    AlignText{"", TextAlign::Left}, AlignText{"Center", TextAlign::Left}, AlignText{"centre", TextAlign::Left},
    AlignText{"RIGHT", TextAlign::Left}, AlignText{"right ", TextAlign::Left}));

struct FamilyScene {
    const char* name;
    const char* text;  // UTF-8
    float size;
    std::uint32_t width, height;
    FontFamily family;
};

class FamilyRendering : public testing::TestWithParam<FamilyScene> {};

// Covers the path that draws a text in one font family directly into an image of its own, from
// UTF-8 text and without layout settings.
TEST_P(FamilyRendering, EqualsTheWholeBitmapReference) {
    static const FontSystem fonts = FontSystem::legacy();
    const FamilyScene& s = GetParam();
    const RgbaImage image = render_family_image(fonts, s.text, s.width, s.height, s.size, s.family);
    const std::vector<std::uint8_t> expected = reference::family(fonts, s.text, s.width, s.height, s.size, s.family);
    // Checked first because the std::equal below takes its length from expected alone and would
    // read past a shorter image.
    ASSERT_EQ(image.bytes().size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.bytes().begin()));
    // Keeps the comparison from passing on two blank images.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](std::uint8_t v) { return v != 0; }));
}

// At size 3 neighbouring glyphs share pixels, so the order and rounding of compositing count; at
// size 200 the glyphs are cut off by a 40 x 60 image.
INSTANTIATE_TEST_SUITE_P(Render, FamilyRendering, testing::Values(
    FamilyScene{"Minecraft", "A\nB \u00a7cRed", 16.0f, 90, 20, FontFamily::Minecraft},
    FamilyScene{"SmallSizeGlyphsOverlap", "MMMMWWW", 3.0f, 20, 6, FontFamily::Minecraft},
    FamilyScene{"Enchanting", "abs 12", 13.3f, 60, 20, FontFamily::Enchanting},
    FamilyScene{"IllagerLargerThanTheImage", "Wx", 200.0f, 40, 60, FontFamily::Illager}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
