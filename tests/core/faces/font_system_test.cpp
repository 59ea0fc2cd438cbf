/*
 * Checks text measurement, lazy face loading and glyph rasterization against exact numbers,
 * against plain reference code and against FreeType itself. Two parameterised fixtures carry the
 * broad checks: MeasureText repeats its tests on a legacy and a modern system, and EveryFace opens
 * the same embedded bytes once as a Face and once through FreeTypeFace and compares the two. The
 * fixed-point helpers are compared with FreeType's own functions, since the scaled outlines rest
 * on them. The face load counter and the Enchanting and Illager faces are shared by the whole
 * process, so tests of loading compare counts before and after, or rely on a total that holds
 * whichever test ran first.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/base/error.hpp"
#include "core/faces/faces.hpp"
#include "core/faces/font_system.hpp"
#include "support/face_loads.hpp"
#include "support/raster.hpp"
#include "core/base/fixed_point.hpp"
#include "core/base/once_cell.hpp"
#include "core/base/utf8.hpp"
#include "support/code_point_units.hpp"
#include "support/measure.hpp"

namespace quarnel {
namespace {

using V = FontVariant;
using testing_support::measure_family_utf8;
using testing_support::measure_styled_utf8;
using testing_support::measure_utf8;
// The order matters to the FreeType comparison below, which uses a variant's integer value as an
// index into its own list of faces.
constexpr V kVariants[] = {V::Regular, V::Bold, V::Italic, V::BoldItalic};
// The parameters of EveryFace. A face left out here is not compared with FreeType by that fixture.
constexpr FaceId kAllFaces[] = {FaceId::LegacyRegular, FaceId::LegacyBold, FaceId::LegacyItalic,
                                FaceId::LegacyBoldItalic, FaceId::ModernRegular, FaceId::ModernBold,
                                FaceId::ModernItalic, FaceId::ModernBoldItalic, FaceId::Enchanting,
                                FaceId::Illager};

// Gives a new system on each call, so the variant faces start out unloaded. The Enchanting and
// Illager faces may already be there from an earlier test.
FontSystem system_of(FontVersion version) {
    return version == FontVersion::Legacy ? FontSystem::legacy() : FontSystem::modern();
}

// GoogleTest puts this into the test's name, where only letters, digits and underscores are
// allowed and two parameters must not share a name.
std::string version_name(const ::testing::TestParamInfo<FontVersion>& info) {
    return info.param == FontVersion::Legacy ? "Legacy" : "Modern";
}

// ---------------------------------------------------------------------------------------------
// Measurement: the values hold on both versions. Expected values are the 32-bit results widened.

struct TextCase {
    const char* text;
    V variant;
    float size;
    // Compared with a float result, which widens to double without loss, so the comparison is
    // exact. That is why 10.67 is written as 10.666666984558105, the value of the nearest float.
    double width;
};

// Holds no state. Each test takes its version from GetParam() and makes its own system, so a test
// here must hold for both versions or choose its expected value by version.
class MeasureText : public ::testing::TestWithParam<FontVersion> {};

TEST_P(MeasureText, StyledWidths) {
    const FontSystem fonts = system_of(GetParam());
    // The widths follow from units at 1200 per em. In the regular face A is 600 units and i is
    // 200, so "Ai" at 16 is 800 / 1200 * 16 = 10.67; bold makes the pair 1000 units, which gives
    // 13.33. A lone mark at the end of the text adds nothing, and a negative size gives the
    // negated width.
    const TextCase cases[] = {
        {"", V::Regular, 16, 0.0},
        {"Ai", V::Regular, 16, 10.666666984558105},
        {"Ai", V::Bold, 16, 13.333333969116211},
        {"Ai", V::Italic, 16, 10.666666984558105},
        {"\u00A7aAi", V::Regular, 16, 10.666666984558105},
        {"\u00A7lAi", V::Regular, 16, 10.666666984558105},  // the bold code neither counts nor emboldens
        {"\u00A7", V::Regular, 16, 0.0},
        {"A\u00A7", V::Regular, 16, 8.0},
        {"\u00A7\u00A7A", V::Regular, 16, 8.0},             // the second mark is the skipped code
        {"\u00A7\u00E9A", V::Regular, 16, 8.0},             // a non-ASCII code character is skipped whole
        {"\tA\n\u0085\u007F\u009F\u0000", V::Regular, 16, 8.0},
        {"\U0001F600", V::Regular, 16, 8.0},                 // unmapped: glyph 0, 600 units
        {"\U0001F600", V::Bold, 16, 9.333333969116211},     // 700 units in bold
        {" ", V::Bold, 16, 6.400000095367432},
        {"Ai", V::Regular, 0, 0.0},
        {"Ai", V::Regular, -16, -10.666666984558105},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(measure_styled_utf8(fonts, c.text, c.variant, c.size), c.width)
            << c.text << " variant " << static_cast<int>(c.variant) << " size " << c.size;
    }
    // The unstyled helper must agree with the regular variant.
    EXPECT_EQ(measure_utf8(fonts, "Ai", 16), 10.666666984558105);
}

// A space takes 0.4 of the size without asking the face: 0.4 * 16 = 6.4, and 0.4 * -2.5 = -1. The
// result is the same for a bold space, although bold widens other characters.
TEST_P(MeasureText, SpaceIsFourTenthsOfTheSizeInEveryVariant) {
    const FontSystem fonts = system_of(GetParam());
    for (const V variant : kVariants) {
        EXPECT_EQ(fonts.measure_char(U' ', variant, 16), 6.400000095367432);
        EXPECT_EQ(fonts.measure_char(U' ', variant, -2.5f), -1.0);
    }
    EXPECT_EQ(measure_family_utf8(fonts, " ", FontFamily::Enchanting, 16), 6.400000095367432);
    // Only U+0020 is special: the no-break space is measured through the face, which gives it
    // the older game's 900 units in the legacy faces and Unifont's blank 400 in the modern ones.
    const double no_break_space = GetParam() == FontVersion::Legacy ? 12.0 : 5.333333492279053;
    // 900 / 1200 * 16 = 12 and 400 / 1200 * 16 = 5.33. Had the rule for U+0020 been applied here,
    // both versions would give 6.4.
    EXPECT_EQ(fonts.measure_char(U'\u00A0', V::Regular, 16), no_break_space);
}

TEST_P(MeasureText, FamilyWidths) {
    const FontSystem fonts = system_of(GetParam());
    // Family measurement knows no formatting codes but still drops control characters, so "\tab\n"
    // is as wide as "ab". The row with family value 7 pins the fallback: a value that names none
    // of the families measures as Illager.
    const struct {
        const char* text;
        FontFamily family;
        double width;
    } cases[] = {
        {"\u00A7aA", FontFamily::Minecraft, 24.0},  // the mark and its code are characters here
        {"abs", FontFamily::Enchanting, 20.0},
        {"7", FontFamily::Enchanting, 8.0},  // no Enchanting digits: glyph 0
        {"\tab\n", FontFamily::Enchanting, 16.0},
        {"", FontFamily::Illager, 0.0},
        {"Ai", static_cast<FontFamily>(7), measure_family_utf8(fonts, "Ai", FontFamily::Illager, 16)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(measure_family_utf8(fonts, c.text, c.family, 16), c.width) << c.text;
    }
    // The same text as the first row above, measured as styled text: the mark and its code are
    // dropped and only the A remains, 8 instead of 24.
    EXPECT_EQ(measure_utf8(fonts, "\u00A7aA", 16), 8.0);
}

TEST_P(MeasureText, AscentRatioIsThreeQuartersInEveryVariant) {
    const FontSystem fonts = system_of(GetParam());
    // Agrees with the ascender of 900 units in an em of 1200 that EveryFace finds in each face.
    for (const V variant : kVariants) EXPECT_EQ(fonts.ascent_ratio(variant), 0.75f);
}

TEST_P(MeasureText, MinecraftFamilyIsTheSystemsRegularFace) {
    const FontSystem fonts = system_of(GetParam());
    // Compares addresses, not contents: the Minecraft family must be the very face in the regular
    // slot, so that using both costs one load.
    EXPECT_EQ(&fonts.font_for_family(FontFamily::Minecraft), &fonts.font_for_variant(V::Regular));
    EXPECT_NE(&fonts.font_for_family(FontFamily::Enchanting), &fonts.font_for_family(FontFamily::Illager));
}

TEST_P(MeasureText, SizesOfEveryKindGiveAWidth) {
    const FontSystem fonts = system_of(GetParam());
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // NaN is unequal to itself, so this needs isnan and not EXPECT_EQ. The finite case below is
    // 600 / 1200 * 1e30 = 5e29, which shows that a huge size is neither clamped nor refused.
    EXPECT_TRUE(std::isnan(measure_utf8(fonts, "Ai", std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(measure_utf8(fonts, "Ai", kInf), kInf);
    EXPECT_EQ(measure_utf8(fonts, "A", 1e30f), 5e29f);
}

TEST_P(MeasureText, CodePointsInEveryWidthMeasureAsTheirUtf8Form) {
    using testing_support::Units;
    const FontSystem fonts = system_of(GetParam());
    // Chosen for the places where skipping a code can go wrong: a mark as the last character, a
    // mark followed by another mark, and codes that do not fit in one byte or in two.
    const std::u32string texts[] = {U"", U"Ai", U"\u00a7lAi\u00a7", U"\u00a7\u00a7A", U"a\tb\n\u0085c",
                                    U"Caf\u00e9 \u00fcber", U"\u65e5\u672c \u00a7\u65e5x", U"\U0001f525\u00a7\U0001f525!"};
    for (const std::u32string& text : texts) {
        const std::string utf8_text = testing_support::utf8_of(text);
        // The width is the number of bytes per code point and runs through 1, 2 and 4, starting at
        // the narrowest that holds the text. A text with U+65E5 starts at 2, one with U+1F525 at
        // 4. The start must not be 0, or doubling would never end the loop.
        for (unsigned width = testing_support::narrowest_width(text); width <= 4; width *= 2) {
            const Units units(text, width);
            EXPECT_EQ(fonts.measure_text(units.view(), 16), measure_utf8(fonts, utf8_text, 16)) << utf8_text << " in " << width;
            for (const FontFamily family : {FontFamily::Minecraft, FontFamily::Enchanting, FontFamily::Illager}) {
                EXPECT_EQ(fonts.measure_text_family(units.view(), family, 16),
                          measure_family_utf8(fonts, utf8_text, family, 16))
                    << utf8_text << " in " << width;
            }
        }
    }
}

// Long texts against a plain sum in text order, one character at a time through the character map
// and the advance table: every character up to `last` but the surrogates, with spaces, controls and
// legacy codes among them (the code characters both inside and outside the page index), and in
// the widest form also a sample beyond the Basic Multilingual Plane. The sums run into the
// thousands, so most additions round: a change to the order of the additions or to the advance
// of a single character shows.
std::u32string every_character_up_to(char32_t last) {
    std::u32string text;
    // Zero is divisible by 7, 11 and 13, so the text starts with all the extras at once: for a
    // last of 0xFF that is NUL, space, tab, the mark and x. U+00A7 also comes up as an ordinary
    // member of the run, where styled measurement takes the U+00A8 after it as its code.
    for (char32_t c = 0; c <= last; ++c) {
        // Surrogates are not characters of their own, so the run goes from U+D7FF straight to
        // U+E000.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        text += c;
        if (c % 7 == 0) text += U' ';
        if (c % 11 == 0) text += c % 2 ? U'\u0085' : U'\t';
        if (c % 13 == 0) {
            text += U'\u00A7';
            // U+E000 needs two bytes, so it is used only when the text is not meant for the
            // one-byte form. With a last of 0xFF each added code is x.
            text += c % 3 == 0 && last > 0xFF ? U'\uE000' : U'x';
        }
    }
    if (last > 0xFFFF) {
        // A step of 37 takes 1772 samples from these 65536 code points. The space after each one
        // keeps the special case and the face's advances alternating.
        for (char32_t c = 0x10000; c <= 0x1FFFF; c += 37) text += {c, U' '};
        // Ends with the highest code point there is, then with U+1F525 twice: first as the code of
        // a mark, which styled text skips, then as a character to be measured.
        text += {U'\U0010FFFF', U'\u00A7', U'\U0001F525', U'\U0001F525'};
    }
    return text;
}

// The reference for measure_text and measure_text_family. It adds in float and strictly in text
// order, because float addition is not associative and the tests demand equality to the last bit.
// Pass true for skip_codes to match styled text, false to match family text, where the mark is a
// character like another.
float plain_sum(const std::u32string& text, const Face& face, float size, bool skip_codes) {
    float width = 0.0f;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (skip_codes && c == U'\u00A7') {
            // Steps over the code, and the loop's own increment over the mark. For a mark at the
            // very end the index passes the size, which the loop condition still ends correctly.
            ++i;
            continue;
        }
        if (utf8::is_control(c)) continue;
        // The space must be caught before the face is asked: at 16 px the legacy regular face
        // gives its space glyph 5.33, while measurement has to use 6.4.
        width += c == U' ' ? space_advance(size) : face.advance(face.glyph_index(c), size);
    }
    return width;
}

// Lets NaN match NaN, since one of the tested sizes is NaN and makes both sums NaN. Other values
// must be equal, with no tolerance.
bool same_float(float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; }

TEST_P(MeasureText, LongTextsInEveryWidthAreThePlainSumInTextOrder) {
    using testing_support::Units;
    const FontSystem fonts = system_of(GetParam());
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Ordinary sizes come with a negative one, zero, a subnormal float (1e-40), a huge one,
    // infinity and NaN, so a shortcut in the fast path that assumes normal finite values would
    // show.
    const float sizes[] = {16.0f, 7.3f, 1200.0f, -2.5f, 0.0f, 1e-40f, 1e30f, kInf, std::numeric_limits<float>::quiet_NaN()};
    // The first element is spelled out as a pair because the bare braces after it cannot fix the
    // list's type. The text up to 0xFFFF runs in two-byte and in four-byte form, so both readers
    // must reach the same sum.
    for (const auto& [last, width] : {std::pair{char32_t{0xFF}, 1u}, {0xFFFF, 2u}, {0xFFFF, 4u}, {0x10FFFF, 4u}}) {
        const std::u32string text = every_character_up_to(last);
        const Units units(text, width);
        for (const float size : sizes) {
            const float styled = fonts.measure_text(units.view(), size);
            // Reports both values on a failure, which a plain EXPECT_TRUE around same_float would
            // not do.
            EXPECT_PRED2(same_float, styled, plain_sum(text, fonts.font_for_variant(V::Regular), size, true))
                << "up to U+" << std::hex << static_cast<std::uint32_t>(last) << std::dec << " in " << width << " at " << size;
            for (const FontFamily family : {FontFamily::Minecraft, FontFamily::Enchanting, FontFamily::Illager}) {
                EXPECT_PRED2(same_float, fonts.measure_text_family(units.view(), family, size),
                             plain_sum(text, fonts.font_for_family(family), size, false))
                    << "family " << static_cast<int>(family) << " up to U+" << std::hex << static_cast<std::uint32_t>(last)
                    << std::dec << " in " << width << " at " << size;
            }
        }
    }
}

// Spaces, controls and codes alone are measured without a face, in every width.
TEST(FaceLoading, CodePointsWithoutDrawnCharactersParseNothing) {
    using testing_support::Units;
    // Taken before the system is made, so the final check covers its construction as well as the
    // measuring.
    const std::size_t before = face_load_count();
    const FontSystem fonts = FontSystem::modern();
    const std::u32string text = U" \t\u00A7\U0001F525 \u0085\u00A7";
    for (unsigned width = 1; width <= 4; width *= 2) {
        // Index 3 is the code after the first mark. It is swapped for a character that fits the
        // width under test, A for one byte and U+65E5 for two; the other characters fit in one
        // byte already.
        std::u32string fitting = text;
        if (width == 1) fitting[3] = U'A';
        if (width == 2) fitting[3] = U'\u65E5';
        const Units units(fitting, width);
        // Only the two spaces count: 2 * 0.4 * 10 = 8. The tab, U+0085, the skipped code and the
        // lone mark at the end add nothing and must not cause a load.
        EXPECT_EQ(fonts.measure_text(units.view(), 10), 8.0f) << width;
        EXPECT_EQ(fonts.measure_text_family(Units(U" \t ", width).view(), FontFamily::Enchanting, 10), 8.0f) << width;
    }
    EXPECT_EQ(face_load_count(), before);
}

// Without this the MeasureText tests would not run, since a TEST_P body is only a pattern until a
// suite supplies its parameters.
INSTANTIATE_TEST_SUITE_P(BothVersions, MeasureText,
                         ::testing::Values(FontVersion::Legacy, FontVersion::Modern), version_name);

TEST(MeasureChar, VersionsDifferWhereTheirFacesDo) {
    const FontSystem legacy = FontSystem::legacy();
    const FontSystem modern = FontSystem::modern();
    // Unlike measure_text, measure_char does not drop control characters; it returns what the face
    // gives for them. At 12 px that is 600 / 1200 * 12 = 6 for the legacy face and 900 / 1200 * 12
    // = 9 for the modern one.
    EXPECT_EQ(legacy.measure_char(U'\n', V::Regular, 12), 6.0);
    EXPECT_EQ(modern.measure_char(U'\n', V::Regular, 12), 9.0);
    EXPECT_EQ(legacy.font_for_family(FontFamily::Minecraft).char_advance(U'\n', 12), 6.0);
    // U+1F525 is mapped only in the modern faces; the legacy faces fall back to glyph 0.
    EXPECT_EQ(legacy.font_for_variant(V::Regular).glyph_index(U'\U0001F525'), 0u);
    EXPECT_NE(modern.font_for_variant(V::Regular).glyph_index(U'\U0001F525'), 0u);
    // Glyph 0 is 600 units wide, so an unmapped character still takes 600 / 1200 * 16 = 8.
    EXPECT_EQ(legacy.measure_char(U'\U0001F525', V::Regular, 16), 8.0);
    EXPECT_NE(rasterize(legacy, U'\U0001F525', V::Regular, 16).coverage,
              rasterize(modern, U'\U0001F525', V::Regular, 16).coverage);
}

// ---------------------------------------------------------------------------------------------
// Loading: each slot parses once, on first use.

TEST(FaceLoading, MakingASystemParsesNothing) {
    const std::size_t before = face_load_count();
    const FontSystem legacy = FontSystem::legacy();
    const FontSystem modern = FontSystem::modern();
    // Spaces have a width without a face: three at 16 px are 3 * 6.4 = 19.2. A measurement that
    // fetched its face before looking at the text would fail the count below.
    EXPECT_EQ(measure_utf8(legacy, "   ", 16), 19.200000762939453);
    EXPECT_EQ(measure_family_utf8(modern, "  ", FontFamily::Illager, 10), 8.0);
    EXPECT_EQ(face_load_count(), before);
}

TEST(FaceLoading, PlainThenBoldLoadsExactlyTwoFaces) {
    const FontSystem fonts = FontSystem::modern();
    // The counter covers the whole process, so only the difference from here on belongs to this
    // test.
    const std::size_t before = face_load_count();
    measure_utf8(fonts, "plain", 16);
    EXPECT_EQ(face_load_count(), before + 1);
    measure_styled_utf8(fonts, "bold", V::Bold, 16);
    measure_utf8(fonts, "plain again", 16);
    measure_styled_utf8(fonts, "bold again", V::Bold, 16);
    // Drawing must find the regular face that measuring has loaded. That makes five uses of two
    // slots, hence two loads in all.
    rasterize(fonts, U'A', V::Regular, 16);
    EXPECT_EQ(face_load_count(), before + 2);
}

TEST(FaceLoading, TwoSystemsLoadTheirOwnFaces) {
    const FontSystem first = FontSystem::legacy();
    const FontSystem second = FontSystem::legacy();
    const std::size_t before = face_load_count();
    measure_utf8(first, "A", 16);
    measure_utf8(second, "A", 16);
    EXPECT_EQ(face_load_count(), before + 2);
    // Variant faces belong to their system, even between two systems of the same version. Only the
    // Enchanting and Illager faces are shared.
    EXPECT_NE(&first.font_for_variant(V::Regular), &second.font_for_variant(V::Regular));
}

TEST(FaceLoading, FamilyFacesLoadOncePerProcess) {
    // The system made here is gone at the end of the statement, yet the face it loaded must remain
    // for the modern system below, which finds it at the same address and loads nothing.
    measure_family_utf8(FontSystem::legacy(), "abc", FontFamily::Enchanting, 16);
    EXPECT_EQ(face_load_count(FaceId::Enchanting), 1u);  // whichever test used it first
    const std::size_t after_first = face_load_count();
    const FontSystem modern = FontSystem::modern();
    measure_family_utf8(modern, "abc", FontFamily::Enchanting, 16);
    EXPECT_EQ(&modern.font_for_family(FontFamily::Enchanting),
              &FontSystem::legacy().font_for_family(FontFamily::Enchanting));
    EXPECT_EQ(face_load_count(), after_first);
}

TEST(FaceLoading, ConcurrentFirstUsersCauseOneLoad) {
    const FontSystem fonts = FontSystem::legacy();
    // Nothing may use a variant of this system before the threads start; an earlier measurement
    // would fill the slot and leave no first use to race for.
    const std::size_t before = face_load_count();
    constexpr int kThreads = 10;
    std::barrier start(kThreads);
    // Sized before the threads start, so that each can write its own element without a lock and
    // nothing moves the storage.
    std::vector<float> widths(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Holds the threads until all ten have arrived. Otherwise the first might finish
            // loading before the last is even created, and the race would not take place.
            start.arrive_and_wait();
            widths[i] = measure_utf8(fonts, "Ai", 16);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(face_load_count(), before + 1);
    for (const float width : widths) EXPECT_EQ(width, 10.666666984558105);
}

TEST(OnceCell, AFailedMakeLeavesTheCellEmptyForTheNextUser) {
    // Const on purpose: get() has to fill the cell through a const object, as FontSystem's const
    // methods load faces on first use.
    const OnceCell<int> cell;
    int makes = 0;
    // The return type has to be written out, because a body that only throws would be deduced to
    // return void.
    const auto failing = [&]() -> std::unique_ptr<int> {
        ++makes;
        throw std::runtime_error("no");
    };
    EXPECT_THROW(cell.get(failing), std::runtime_error);
    EXPECT_THROW(cell.get(failing), std::runtime_error);
    // The third call of a maker succeeds. The get() after it must return the stored 7 without
    // running the failing maker, so makes stays at 3.
    EXPECT_EQ(cell.get([&] { ++makes; return std::make_unique<int>(7); }), 7);
    EXPECT_EQ(cell.get(failing), 7);
    EXPECT_EQ(makes, 3);
}

TEST(OnceCell, WaitersRetryAfterAFailureAndOneMakeSucceeds) {
    const OnceCell<int> cell;
    std::atomic<int> makes{0};
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (;;) {
                try {
                    EXPECT_EQ(cell.get([&] {
                        // Attempts 1 and 2 throw and attempt 3 makes the value. The counter is
                        // shared by the threads, so it does not matter which of them makes which
                        // attempt.
                        if (++makes < 3) throw std::runtime_error("not yet");
                        return std::make_unique<int>(42);
                    }), 42);
                    return;
                } catch (const std::runtime_error&) {
                    // A failure reaches only the thread whose own maker threw, so two failed makes
                    // give exactly two here. If waiters were handed the exception too, the count
                    // would be higher.
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(makes.load(), 3);
    EXPECT_EQ(failures.load(), 2);
}

TEST(FaceLoading, UnparsableBytesFailWithFreeTypesText) {
    // The messages checked below are FreeType's own wording and must match to the letter, so a
    // FreeType that words or classifies these errors otherwise fails this test without any change
    // to Face.
    const std::byte garbage[64] = {};
    try {
        Face face{std::span<const std::byte>(garbage)};
        FAIL() << "parsed garbage";
    } catch (const InternalFailure& e) {
        EXPECT_STREQ(e.what(), "invalid stream operation");
    }
    const std::span<const std::byte> file = embedded_face(FaceId::Enchanting);
    try {
        // Keeps only the first 200 bytes of a real face, so that parsing gets a proper beginning
        // but not the rest. This input fails with another message than the zeros above, which
        // shows that the text comes from the actual error.
        Face face{file.first(200)};
        FAIL() << "parsed a truncated face";
    } catch (const InternalFailure& e) {
        EXPECT_STREQ(e.what(), "unknown file format");
    }
}

// ---------------------------------------------------------------------------------------------
// The face's own readers agree with FreeType on every character and every glyph.

class FreeTypeFace {
public:
    // FT_New_Memory_Face does not copy the bytes, so the embedded data must stay in place as long
    // as this object lives. The library has to be initialised first, and the short-circuit of ||
    // ensures that.
    explicit FreeTypeFace(FaceId id) {
        const std::span<const std::byte> file = embedded_face(id);
        if (FT_Init_FreeType(&library_) != 0 ||
            FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(file.data()),
                               static_cast<FT_Long>(file.size()), 0, &face_) != 0) {
            throw std::runtime_error("FreeType cannot open the face");
        }
    }
    // The order matters: FT_Done_FreeType also destroys the faces still open in the library, so
    // releasing the face afterwards would touch freed memory.
    ~FreeTypeFace() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    // A copy would hold the same two handles and release them a second time.
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    // Lends the handle; the face stays owned by this object and must not be used after it.
    FT_Face get() const { return face_; }

    // FreeType's own rendering with the face set to `size`: no hinting, anti-aliased.
    GlyphBitmap render(std::uint32_t glyph, float size) const {
        // FreeType takes sizes in 1/64 px, so 16.328125 becomes 1045 exactly. A size that is not a
        // multiple of 1/64 is rounded here, so callers pass only exact multiples.
        const auto size_26_6 = static_cast<FT_F26Dot6>(std::lround(size * 64.0));
        // The zeros make the width follow the height and the resolution default to 72 dpi, where
        // one point is one pixel. The three calls build on each other: the size is set, the
        // outline is loaded at that size, and then it is rendered into the face's slot.
        if (FT_Set_Char_Size(face_, 0, size_26_6, 0, 0) != 0 ||
            FT_Load_Glyph(face_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            throw std::runtime_error("FreeType cannot render the glyph");
        }
        const FT_GlyphSlot slot = face_->glyph;
        // The pixels are copied out because the slot belongs to the face and the next load
        // overwrites it. The advance is not filled in, so callers must not compare it.
        GlyphBitmap out;
        out.width = slot->bitmap.width;
        out.height = slot->bitmap.rows;
        out.xmin = slot->bitmap_left;
        // FreeType reports the top edge above the baseline, while GlyphBitmap keeps the bottom
        // one. A glyph 10 rows high with its top at 10 gets 10 - 10 = 0 and stands on the
        // baseline.
        out.ymin = slot->bitmap_top - static_cast<int>(slot->bitmap.rows);
        for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
            // Rows lie pitch bytes apart, which may be more than the width. Copying only the width
            // drops the padding, so the result is packed as GlyphBitmap's coverage is.
            const unsigned char* line = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(row) * slot->bitmap.pitch;
            out.coverage.insert(out.coverage.end(), line, line + slot->bitmap.width);
        }
        return out;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

class EveryFace : public ::testing::TestWithParam<FaceId> {};

TEST_P(EveryFace, GlyphIndexAndAdvanceMatchFreeType) {
    const Face face(embedded_face(GetParam()));
    const FreeTypeFace reference(GetParam());
    // Takes in the surrogates and the unassigned code points too; for a character without a
    // mapping both sides must give glyph 0.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const FT_UInt expected = FT_Get_Char_Index(reference.get(), c);
        if (face.glyph_index(c) != expected) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
            // Stops at the first mismatch, since a broken lookup could otherwise report over a
            // million failures.
            break;
        }
    }
    const float units_per_em = face.units_per_em();
    for (FT_Long glyph = 0; glyph < reference.get()->num_glyphs; ++glyph) {
        FT_Fixed expected = 0;
        // FT_LOAD_NO_SCALE makes FreeType return the advance in whole font units and not as a
        // scaled fixed-point value.
        ASSERT_EQ(FT_Get_Advance(reference.get(), static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE, &expected), 0);
        // At a size of one em per unit the advance is the advance in font units.
        if (face.advance(static_cast<std::uint32_t>(glyph), units_per_em) != static_cast<float>(expected)) {
            ADD_FAILURE() << "glyph " << glyph;
            break;
        }
    }
    // The widths expected in the other tests rest on these two numbers: 600 units at 16 px are 600
    // * 16 / 1200 = 8, and the ascent ratio is 900 / 1200 = 0.75.
    EXPECT_EQ(units_per_em, 1200.0f);
    EXPECT_EQ(face.ascender(), 900.0f);
}

TEST_P(EveryFace, CharAdvanceIsTheAdvanceOfFreeTypesGlyph) {
    const Face face(embedded_face(GetParam()));
    const FreeTypeFace reference(GetParam());
    for (const float size : {1200.0f, 16.0f}) {
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            // Takes the glyph from FreeType and the advance from the face, so a difference points
            // to how char_advance finds its glyph. The advances themselves are compared with
            // FreeType in the test above.
            const float expected = face.advance(FT_Get_Char_Index(reference.get(), c), size);
            if (face.char_advance(c, size) != expected) {
                ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " at " << size;
                // Leaves only the loop over characters; the other size is still checked.
                break;
            }
        }
    }
}

// Every glyph of every face, each at one of a cycle of sizes (whole 26.6 steps, fractional ones
// among them, so that edges fall inside pixels as well as on their borders), has FreeType's own
// geometry and coverage.
TEST_P(EveryFace, EveryGlyphRastersAsFreeTypeRendersIt) {
    const Face face(embedded_face(GetParam()));
    const FreeTypeFace reference(GetParam());
    constexpr float kSizes[] = {16.0f, 7.0f, 8.5f, 12.0f, 16.328125f, 21.25f, 24.0f, 33.015625f, 9.984375f, 48.75f, 2.0f};
    std::size_t failures = 0;
    for (FT_Long glyph = 0; glyph < reference.get()->num_glyphs && failures < 5; ++glyph) {
        // Eleven sizes in turn: glyph 0 and glyph 11 both get 16 px, glyph 1 gets 7 px. This way a
        // large face meets each size many times without drawing each glyph at each size.
        const float size = kSizes[static_cast<std::size_t>(glyph) % std::size(kSizes)];
        const GlyphBitmap ours = rasterize(face, static_cast<std::uint32_t>(glyph), size);
        const GlyphBitmap theirs = reference.render(static_cast<std::uint32_t>(glyph), size);
        // The advance is left out because the reference does not fill it in. The loop gives up
        // after five differing glyphs to keep the report readable.
        if (std::tie(ours.width, ours.height, ours.xmin, ours.ymin, ours.coverage) !=
            std::tie(theirs.width, theirs.height, theirs.xmin, theirs.ymin, theirs.coverage)) {
            ADD_FAILURE() << "glyph " << glyph << " size " << size;
            ++failures;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Embedded, EveryFace, ::testing::ValuesIn(kAllFaces),
                         [](const ::testing::TestParamInfo<FaceId>& info) {
                             // Parameters are named by number, Face0 and so on, in the order of
                             // the FaceId values.
                             return "Face" + std::to_string(static_cast<int>(info.param));
                         });

// ---------------------------------------------------------------------------------------------
// Rasterization.

// Outline scaling multiplies by the inline mul_fix; it must round as FreeType's FT_MulFix does
// wherever operands and product fit in 32 bits: scale factors up to 2^31 - 1, font units of either
// sign, ties on both sides of zero and products at the ends of the 32-bit range.
TEST(MulFix, EqualsFreeTypesWithinThirtyTwoBits) {
    const auto check = [](std::int64_t a, std::int64_t b) {
        const long double exact = static_cast<long double>(a) * static_cast<long double>(b) / 65536.0L;
        // Beyond 32 bits the two need not agree, so such pairs are passed over. The size of the
        // product is judged in long double, ahead of either function.
        if (std::fabs(exact) > 2147483647.0L) return;
        // A failed ASSERT leaves only this lambda, so the loops that call it go on with the next
        // pair.
        ASSERT_EQ(mul_fix(a, b), FT_MulFix(static_cast<FT_Long>(a), static_cast<FT_Long>(b))) << a << " x " << b;
    };
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t edges[] = {0, 1, 2, 3, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x10000, 0x10001, 0x18000,
                                  1200, 32767, 0x7FFFFF, 0x1000000, kMax / 2, kMax - 1, kMax};
    for (const std::int64_t a : edges) {
        for (const std::int64_t b : edges) {
            for (const std::int64_t sa : {1, -1}) {
                for (const std::int64_t sb : {1, -1}) check(sa * a, sb * b);
            }
        }
    }
    // Every point of a glyph of a few hundred units against a 16 px factor, with the ties that
    // an even factor makes.
    for (std::int64_t a = -40000; a <= 40000; ++a) {
        // With 0x8000, which is one half in 16.16, and 0x18000, which is one and a half, each odd
        // a lands exactly between two integers: 3 * 0.5 = 1.5. The range covers both signs, so
        // rounding of ties is checked on either side of zero.
        check(a, 873813);
        check(a, 0x8000);
        check(a, 0x18000);
    }
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<std::int64_t> scales(1, kMax);
    std::uniform_int_distribution<int> shifts(0, 31);
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t b = scales(random);
        // The shift of 32 to 63 leaves between 32 bits and a single bit of the random number, so
        // small operands come up as well as large ones. The sign alternates with i.
        const std::int64_t a = static_cast<std::int64_t>(random() >> (32 + shifts(random))) * (i % 2 == 0 ? 1 : -1);
        check(a, b);
    }
}

// scale_points, two coordinates at a time in doubles, must give mul_fix less the shift for every
// coordinate and factor it is given: ties of both signs, products at its bound, random ones.
TEST(ScalePoints, EqualsMulFixLessTheShift) {
    std::vector<std::int64_t> units;
    std::vector<std::int64_t> factors = {1, 0x8000, 0x18000, 873813, 55924, 0x7FFFFFFF};
    for (std::int64_t a = -3000; a <= 3000; ++a) units.push_back(a);
    std::mt19937_64 random(20270102);
    std::uniform_int_distribution<std::int64_t> scales(1, std::numeric_limits<std::int32_t>::max());
    for (int i = 0; i < 64; ++i) factors.push_back(scales(random));
    for (const std::int64_t b : factors) {
        // Coordinates are laid out flat as x, y, x, y, so the parity of an index tells the axis in
        // the final check.
        std::vector<std::int64_t> xy;
        // The largest magnitude allowed: the product below the bound, the coordinate within 32 bits.
        const std::int64_t largest = std::min<std::int64_t>((kScalePointsLimit - 1) / b, 0x7FFFFFFF);
        for (const std::int64_t a : units) xy.push_back(a);
        for (const std::int64_t a : {largest, -largest, largest / 3, -largest / 3}) xy.push_back(a);
        std::uniform_int_distribution<std::int64_t> any(-largest, largest);
        for (int i = 0; i < 2000; ++i) xy.push_back(any(random));
        // Points need whole pairs. The lists above add 6001 + 4 + 2000 = 8005 coordinates, so one
        // zero is added and 4003 points result.
        if (xy.size() % 2 != 0) xy.push_back(0);
        // The two shifts differ in size and in sign, so swapping the axes or adding where the code
        // should subtract gives a wrong result.
        const std::int64_t dx = 64 * 7, dy = -64 * 3;
        struct Point {
            std::int64_t x, y;
        };
        std::vector<Point> points;
        for (std::size_t i = 0; i < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1]});
        // Works in place, so the unscaled values have to be kept in xy for the comparison.
        scale_points(points.data(), points.size(), b, dx, dy, true);
        std::vector<std::int64_t> scaled;
        for (const Point& p : points) scaled.insert(scaled.end(), {p.x, p.y});
        for (std::size_t i = 0; i < xy.size(); ++i) {
            // The shift is taken off after scaling and rounding: even indices are x and lose dx,
            // odd ones are y and lose dy, which with dy = -192 adds 192.
            ASSERT_EQ(scaled[i], mul_fix(xy[i], b) - (i % 2 == 0 ? dx : dy)) << xy[i] << " x " << b;
        }
    }
}

// The scale factor of a size comes from the inline div_fix: it must equal FreeType's FT_DivFix
// for every size in 26.6 up to the largest size drawn (2^24 px) and every number of units per em.
TEST(DivFix, EqualsFreeTypesForEverySizeAndUnitsPerEm) {
    const auto check = [](std::int64_t a, std::int64_t b) {
        // For example 16 px at 1200 units per em is 16 * 64 = 1024 divided by 1200, in 16.16: 1024
        // * 65536 / 1200 = 55924.05, which becomes 55924.
        ASSERT_EQ(div_fix(a, b), FT_DivFix(static_cast<FT_Long>(a), static_cast<FT_Long>(b))) << a << " / " << b;
    };
    const std::int64_t units[] = {1, 2, 3, 16, 1000, 1024, 1200, 2048, 4096, 16383, 16384, 65535};
    for (const std::int64_t b : units) {
        for (std::int64_t a = 0; a <= 70000; ++a) check(a, b);
        // The upper end of the range: 2^24 px times 64 is 2^30, so the last 70001 values up to
        // that bound are tried along with the small ones above.
        for (std::int64_t a = (std::int64_t{1} << 30) - 70000; a <= std::int64_t{1} << 30; ++a) check(a, b);
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> sizes(0, std::int64_t{1} << 30);
    std::uniform_int_distribution<std::int64_t> per_em(1, 65535);
    for (int i = 0; i < 200000; ++i) check(sizes(random), per_em(random));
}

TEST(Rasterize, SpaceHasNoBitmapButItsOwnAdvance) {
    const FontSystem fonts = FontSystem::legacy();
    const GlyphBitmap space = rasterize(fonts, U' ', V::Regular, 16);
    EXPECT_EQ(space.width, 0u);
    EXPECT_EQ(space.height, 0u);
    EXPECT_EQ(space.xmin, 0);
    EXPECT_EQ(space.ymin, 0);
    EXPECT_TRUE(space.coverage.empty());
    // This is the space glyph's own advance, 400 / 1200 * 16 = 5.33, and not the 6.4 that
    // measure_char returns. Layout code must not take the width of a space from here.
    EXPECT_EQ(space.advance, 5.333333492279053);
}

TEST(Rasterize, ItalicGlyphsReachLeftOfThePen) {
    const FontSystem fonts = FontSystem::modern();
    // A negative xmin means that ink starts left of the pen, so code that places bitmaps must keep
    // xmin signed.
    EXPECT_LT(rasterize(fonts, U'A', V::Italic, 16).xmin, 0);
    EXPECT_LT(rasterize(fonts, U'A', V::BoldItalic, 16).xmin, 0);
    EXPECT_EQ(rasterize(fonts, U'A', V::Regular, 16).xmin, 0);
}

TEST(Rasterize, CapitalAt16) {
    const GlyphBitmap a = rasterize(FontSystem::legacy(), U'A', V::Regular, 16);
    // 500 x 700 units of ink at 16 / 1200 px per unit: 6.67 x 9.33 px, from the pen up.
    EXPECT_EQ(a.width, 7u);
    // Partly covered pixels count as whole ones: 6.67 px need 7 columns and 9.33 px need 10 rows,
    // which makes the 70 coverage bytes checked below.
    EXPECT_EQ(a.height, 10u);
    EXPECT_EQ(a.ymin, 0);
    EXPECT_EQ(a.advance, 8.0f);
    ASSERT_EQ(a.coverage.size(), 70u);
    // At least one pixel lies wholly inside the letter and must reach full coverage.
    EXPECT_EQ(*std::max_element(a.coverage.begin(), a.coverage.end()), 255);
}

struct SizeCase {
    float size;
    bool empty;     // no bitmap at all
    // Narrowed to float before the comparison, as the results are floats.
    double advance; // of A (600 units)
};

TEST(Rasterize, EverySizeIsSafe) {
    const FontSystem fonts = FontSystem::modern();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Zero, negative and NaN sizes give an advance of 0, unlike measurement, which returns a
    // negative width or NaN for the last two. Sizes too large to draw lose the bitmap but keep the
    // advance, as 600 / 1200 * 1e6 = 500000. At the small end 0.001 * 64 = 0.064 rounds to no size
    // at all, while 0.1 * 64 = 6.4 rounds to 6 and still draws.
    const SizeCase cases[] = {
        {0.0f, true, 0.0},
        {-16.0f, true, 0.0},
        {std::numeric_limits<float>::quiet_NaN(), true, 0.0},
        {-kInf, true, 0.0},
        {kInf, true, kInf},
        {1e30f, true, 5e29f},
        {1e6f, true, 500000.0},   // reaches beyond what the rasterizer can represent
        {1e-3f, true, 5e-4f},     // rounds to nothing in 26.6
        {0.1f, false, 0.05f},
    };
    for (const SizeCase& c : cases) {
        const GlyphBitmap bitmap = rasterize(fonts, U'A', V::Regular, c.size);
        const GlyphBox box = glyph_box(fonts.font_for_variant(V::Regular), fonts.font_for_variant(V::Regular).glyph_index(U'A'), c.size);
        EXPECT_EQ(bitmap.advance, static_cast<float>(c.advance)) << c.size;
        EXPECT_EQ(box.advance, bitmap.advance) << c.size;
        EXPECT_EQ(bitmap.coverage.empty(), c.empty) << c.size;
        // Holds for empty bitmaps too: no coverage goes with a zero width and height, never with a
        // leftover size.
        EXPECT_EQ(bitmap.width * bitmap.height, bitmap.coverage.size()) << c.size;
        if (c.empty) {
            EXPECT_EQ(bitmap.width + bitmap.height, 0u) << c.size;
            EXPECT_EQ(box.width + box.height, 0u) << c.size;
        }
    }
}

// Mixes plain and accented letters, the mark, ideographic and Hangul characters, a symbol and two
// characters beyond the Basic Multilingual Plane. The concurrent test below pairs its expected
// bitmaps with this list by index.
const char32_t kSampleCharacters[] = {U'A', U'g', U'i', U'W', U'@', U'\u00E9', U'\u00A7', U'\u4E2D',
                                      U'\uAC00', U'\u263A', U'\U0001F525', U'\U0001F600'};
const float kSampleSizes[] = {1.0f, 7.0f, 8.0f, 12.0f, 16.0f, 16.5f, 21.25f, 24.0f, 33.015625f, 100.0f, 250.0f};

// Our rasterization is FreeType's own: the same geometry and the same coverage as a face set to
// that size renders (sizes in whole 26.6 steps, where both scale alike), and box() reports the
// geometry without rendering.
TEST(Rasterize, EqualsFreeTypesRenderingAndBoxEqualsItsGeometry) {
    const FontSystem fonts = FontSystem::modern();
    const FaceId faces[] = {FaceId::ModernRegular, FaceId::ModernBold, FaceId::ModernItalic, FaceId::ModernBoldItalic};
    for (const V variant : kVariants) {
        const Face& face = fonts.font_for_variant(variant);
        // Picks the reference by the variant's integer value, so the list above must keep the
        // order of the FontVariant enumerators.
        const FreeTypeFace reference(faces[static_cast<int>(variant)]);
        for (const char32_t c : kSampleCharacters) {
            const std::uint32_t glyph = face.glyph_index(c);
            for (const float size : kSampleSizes) {
                const GlyphBitmap ours = rasterize(face, glyph, size);
                const GlyphBitmap theirs = reference.render(glyph, size);
                const GlyphBox box = glyph_box(face, glyph, size);
                const auto where = ::testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c)
                                                        << std::dec << " variant " << static_cast<int>(variant)
                                                        << " size " << size;
                EXPECT_EQ(ours.width, theirs.width) << where;
                EXPECT_EQ(ours.height, theirs.height) << where;
                EXPECT_EQ(ours.xmin, theirs.xmin) << where;
                EXPECT_EQ(ours.ymin, theirs.ymin) << where;
                EXPECT_EQ(ours.coverage, theirs.coverage) << where;
                // Checked against the face's own advance at this size, because the FreeType
                // reference carries none.
                EXPECT_EQ(ours.advance, face.advance(glyph, size)) << where;
                EXPECT_EQ(box.width, ours.width) << where;
                EXPECT_EQ(box.height, ours.height) << where;
                EXPECT_EQ(box.xmin, ours.xmin) << where;
                EXPECT_EQ(box.ymin, ours.ymin) << where;
                EXPECT_EQ(box.advance, ours.advance) << where;
            }
        }
    }
}

TEST(Rasterize, BoxEqualsGeometryAtAnySize) {
    const FontSystem fonts = FontSystem::legacy();
    for (const V variant : kVariants) {
        const Face& face = fonts.font_for_variant(variant);
        for (const char32_t c : kSampleCharacters) {
            const std::uint32_t glyph = face.glyph_index(c);
            // These sizes are not whole multiples of 1/64 (0.3 * 64 = 19.2), so FreeType set to a
            // size would round them. Only the box and our own bitmap are compared here; they must
            // agree, as callers choose windows from the box.
            for (const float size : {0.3f, 0.77f, 2.2f, 9.99f, 13.3333f, 17.1f, 1234.5f}) {
                const GlyphBitmap bitmap = rasterize(face, glyph, size);
                const GlyphBox box = glyph_box(face, glyph, size);
                EXPECT_EQ(std::tie(box.width, box.height, box.xmin, box.ymin, box.advance),
                          std::tie(bitmap.width, bitmap.height, bitmap.xmin, bitmap.ymin, bitmap.advance))
                    << "U+" << std::hex << static_cast<std::uint32_t>(c) << std::dec << " size " << size;
            }
        }
    }
}

// Cuts a window out of a finished bitmap. Rows are packed, one byte per pixel and width bytes per
// row with row 0 at the top, so pixel (column, row) is at row * width + column. The window must
// lie inside the bitmap, as nothing is checked here.
std::vector<std::uint8_t> part_of(const GlyphBitmap& bitmap, const BitmapWindow& w) {
    std::vector<std::uint8_t> part;
    for (std::size_t row = w.row; row < w.row + w.rows; ++row) {
        const auto line = bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(row * bitmap.width);
        part.insert(part.end(), line + static_cast<std::ptrdiff_t>(w.column),
                    line + static_cast<std::ptrdiff_t>(w.column + w.columns));
    }
    return part;
}

std::vector<std::uint8_t> window_of(const Face& face, std::uint32_t glyph, float size, const BitmapWindow& w) {
    std::vector<std::uint8_t> out(w.columns * w.rows, 0xAB);  // not zero: the window must clear it
    // The window is written packed: w.columns bytes per row with no gap, so the buffer needs
    // exactly columns * rows bytes.
    face.rasterize_window(glyph, size, w, out.data());
    return out;
}

TEST(RasterizeWindow, EqualsThatPartOfTheFullBitmap) {
    const FontSystem fonts = FontSystem::legacy();
    for (const V variant : kVariants) {
        const Face& face = fonts.font_for_variant(variant);
        for (const char32_t c : {U'A', U'g', U'\u4E2D', U'@'}) {
            const std::uint32_t glyph = face.glyph_index(c);
            for (const float size : {9.5f, 16.0f, 37.3f, 300.0f}) {
                const GlyphBitmap full = rasterize(face, glyph, size);
                const std::size_t w = full.width;
                const std::size_t h = full.height;
                // With at least 3 pixels each way, none of the windows below is empty; the
                // interior one, for instance, keeps w - 2 >= 1 columns.
                ASSERT_GE(w, 3u);
                ASSERT_GE(h, 3u);
                // The corner windows meet without a gap even at odd sizes: with a width of 7 the
                // left one takes 3 columns and the right one starts at column 3 and takes 4.
                const BitmapWindow windows[] = {
                    {0, 0, w, h},                  // the whole bitmap
                    {0, 0, w / 2, h / 2},          // top left
                    {w / 2, h / 2, w - w / 2, h - h / 2},  // bottom right
                    {1, 1, w - 2, h - 2},          // interior
                    {w / 3, 0, 1, h},              // one column
                    {0, h / 3, w, 1},              // one row
                    {w - 1, h - 1, 1, 1},          // the last pixel
                };
                for (const BitmapWindow& window : windows) {
                    EXPECT_EQ(window_of(face, glyph, size, window), part_of(full, window))
                        << "U+" << std::hex << static_cast<std::uint32_t>(c) << std::dec << " size " << size
                        << " window " << window.column << "," << window.row << " " << window.columns << "x"
                        << window.rows;
                }
            }
        }
    }
}

TEST(RasterizeWindow, DrawsPartsOfHugeGlyphs) {
    // At 1e5 px the full bitmap of the italic A would be 52,084 x 58,334 px; a window needs only
    // its own bytes, and a window placed inside a larger one has the same bytes. The outer window
    // straddles the right edge of the left leg, near the baseline.
    const FontSystem fonts = FontSystem::modern();
    const Face& face = fonts.font_for_variant(V::Italic);
    const std::uint32_t glyph = face.glyph_index(U'A');
    const GlyphBox box = glyph_box(face, glyph, 1e5f);
    ASSERT_GT(box.width, 40000u);
    ASSERT_GT(box.height, 58000u);
    // Rows count from the top, so this window starts 3000 rows above the bottom edge. It takes
    // 1,000,000 bytes, where the full bitmap would take about 3 billion.
    const BitmapWindow outer{8500, box.height - 3000, 1000, 1000};
    const BitmapWindow inner{outer.column + 100, outer.row + 200, 300, 300};
    const std::vector<std::uint8_t> big = window_of(face, glyph, 1e5f, outer);
    // Dresses the outer window up as a bitmap so that part_of can cut from it. That function reads
    // only the width and the coverage, so the other fields stay unset. The inner window's place
    // must be given relative to the outer one, here column 100 and row 200.
    GlyphBitmap as_bitmap;
    as_bitmap.width = outer.columns;
    as_bitmap.coverage = big;
    EXPECT_EQ(window_of(face, glyph, 1e5f, inner),
              part_of(as_bitmap, {inner.column - outer.column, inner.row - outer.row, inner.columns, inner.rows}));
    // Both full and empty pixels must occur; two windows that were entirely blank or entirely
    // solid would match wherever they were taken from.
    EXPECT_NE(std::count(big.begin(), big.end(), 255), 0);
    EXPECT_NE(std::count(big.begin(), big.end(), 0), 0);
}

TEST(Rasterize, ConcurrentUseOfOneFaceGivesTheSameResults) {
    const FontSystem fonts = FontSystem::modern();
    const Face& face = fonts.font_for_variant(V::Italic);
    std::vector<GlyphBitmap> expected;
    // Drawn on one thread before the others start, and only read after that.
    for (const char32_t c : kSampleCharacters) expected.push_back(rasterize(face, face.glyph_index(c), 37.5f));
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < std::size(kSampleCharacters); ++i) {
                    const std::uint32_t glyph = face.glyph_index(kSampleCharacters[i]);
                    const GlyphBitmap bitmap = rasterize(face, glyph, 37.5f);
                    const GlyphBox box = glyph_box(face, glyph, 37.5f);
                    // Threads count differences in an atomic and the main thread judges the total
                    // after joining. Drawing, box and measuring are mixed so that they overlap on
                    // the same face.
                    if (bitmap.coverage != expected[i].coverage || box.width != expected[i].width ||
                        measure_styled_utf8(fonts, "Ai", V::Italic, 16) != 10.666666984558105f) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(RasterizeWindow, RefusesAWindowOutsideTheBitmap) {
    const FontSystem fonts = FontSystem::legacy();
    const Face& face = fonts.font_for_variant(V::Regular);
    const std::uint32_t glyph = face.glyph_index(U'A');
    const GlyphBox box = glyph_box(face, glyph, 16);
    std::vector<std::uint8_t> out(1000);
    // At 16 px this A is 7 x 10. The first window starts in column 7, just past the edge; the
    // second covers rows 1 to 10 and the third columns 1 to 7, so each of those reaches one pixel
    // too far.
    for (const BitmapWindow& window : {BitmapWindow{box.width, 0, 1, 1}, BitmapWindow{0, 1, 1, box.height},
                                       BitmapWindow{1, 0, box.width, 1}}) {
        EXPECT_THROW(face.rasterize_window(glyph, 16, window, out.data()), InternalFailure);
    }
    // At size 0 the bitmap is empty, so even a single pixel lies outside it, while the empty
    // window in the next line still fits and is accepted.
    EXPECT_THROW(face.rasterize_window(glyph, 0, {0, 0, 1, 1}, out.data()), InternalFailure);
    EXPECT_NO_THROW(face.rasterize_window(glyph, 0, {0, 0, 0, 0}, out.data()));
}

}  // namespace
}  // namespace quarnel
