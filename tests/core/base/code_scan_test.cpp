// The block-at-a-time search and strip against a plain loop, with signs at every offset around the
// block boundaries, in every width and in UTF-8.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/code_points.hpp"
#include "core/text/text.hpp"
#include "core/base/utf8.hpp"
#include "support/code_point_units.hpp"
#include "support/legacy_text.hpp"

namespace quarnel {
namespace {

using namespace test;

using testing_support::narrowest_width;
using testing_support::Units;
using testing_support::utf8_of;

constexpr char32_t kSign = U'\u00A7';
// Longer than two of the widest blocks (32 bytes) of the widest units, so that every offset of a
// sign relative to a block boundary, and the hand-over to the unit-at-a-time tail, is reached.
constexpr std::size_t kLongest = 2 * 32 + 10;

std::u32string reference_strip(const std::u32string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == kSign) {
            i += 2;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::u32string decoded(std::string_view utf8_text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8_text.size();) out.push_back(utf8::decode(utf8_text, pos));
    return out;
}

std::size_t reference_find(const std::u32string& text, std::size_t from) {
    const std::size_t at = text.find(kSign, from);
    return at == std::u32string::npos ? text.size() : at;
}

// Strips `text` held in `width`-byte units, into a buffer of exactly the text's size, and checks
// everything the core says about it against the plain loop.
void expect_strips_like_the_loop(const std::u32string& text, unsigned width) {
    const std::u32string expected = reference_strip(text);
    std::uint32_t ored = 0;
    for (const char32_t c : expected) ored |= c;
    const Units units(text, width);
    std::vector<unsigned char> out(text.size() * width);
    const StrippedCodePoints kept = strip_codes_into(units.view(), out.data());
    ASSERT_EQ(kept.length, expected.size());
    std::u32string got(kept.length, U'\0');
    copy_code_points(out.data(), width, kept.length, got.data(), 4);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(kept.kept_bits, ored);
    EXPECT_EQ(count_visible_chars(units.view()), expected.size());

    const std::string utf8_text = utf8_of(text);
    EXPECT_EQ(decoded(strip_codes(utf8_text)), expected);
    EXPECT_EQ(count_visible_chars(utf8_text), expected.size());
}

std::string describe(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) out += c == kSign ? "S" : c < 0x80 ? std::string(1, static_cast<char>(c)) : "*";
    return out;
}

// The characters that fill the texts: one per width, and in UTF-8 one per length of a character.
class Filler : public ::testing::TestWithParam<char32_t> {};

TEST_P(Filler, OneOrTwoSignsAtEveryOffset) {
    const char32_t filler = GetParam();
    for (std::size_t length = 0; length <= kLongest; ++length) {
        for (std::size_t first = 0; first <= length; ++first) {  // `length`: no sign at all
            for (std::size_t second = first; second <= length; ++second) {  // == first: only one
                std::u32string text(length, filler);
                if (first < length) text[first] = kSign;
                if (second < length) text[second] = kSign;
                for (unsigned width = narrowest_width(text); width <= 4; width *= 2) {
                    SCOPED_TRACE(describe(text) + " in width " + std::to_string(width));
                    expect_strips_like_the_loop(text, width);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

TEST_P(Filler, FindsTheFirstSignFromEveryStart) {
    const char32_t filler = GetParam();
    for (std::size_t length = 0; length <= kLongest; ++length) {
        for (std::size_t sign = 0; sign <= length; ++sign) {
            std::u32string text(length, filler);
            if (sign < length) text[sign] = kSign;
            for (unsigned width = narrowest_width(text); width <= 4; width *= 2) {
                const Units units(text, width);
                for (std::size_t from = 0; from <= length + 1; ++from) {
                    const std::size_t found = with_units(units.view(), [&](auto view) { return scan::find_sign(view, from); });
                    ASSERT_EQ(found, reference_find(text, from)) << describe(text) << " width " << width << " from " << from;
                }
            }
        }
    }
}

// A code whose character is the only one that needs a wider form: what is kept fits a narrower
// one, wherever the code falls.
TEST_P(Filler, ACodeCharacterThatIsTheOnlyWideOneLeavesNoTraceInTheBits) {
    const char32_t wide = GetParam();
    for (std::size_t length = 2; length <= kLongest; ++length) {
        for (std::size_t sign = 0; sign + 1 < length; ++sign) {
            std::u32string text(length, U'a');
            text[sign] = kSign;
            text[sign + 1] = wide;
            for (unsigned width = narrowest_width(text); width <= 4; width *= 2) {
                SCOPED_TRACE(describe(text) + " in width " + std::to_string(width));
                const Units units(text, width);
                std::vector<unsigned char> out(text.size() * width);
                EXPECT_EQ(strip_codes_into(units.view(), out.data()).kept_bits, length > 2 ? U'a' : 0u);
                expect_strips_like_the_loop(text, width);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Characters, Filler, ::testing::Values(U'a', U'\u00E9', U'\u65E5', U'\U0001F525'),
                         [](const auto& info) { return "width" + std::to_string(narrowest_width({info.param})) +
                                                       "_utf8_" + std::to_string(utf8_of({info.param}).size()); });

TEST(StripCodes, RunsOfSignsPairUp) {
    for (std::size_t signs = 0; signs <= kLongest; ++signs) {
        for (const char32_t after : {U'x', U'\u00E9', U'\U0001F525'}) {
            std::u32string text = U"ab" + std::u32string(signs, kSign) + after + U"cd";
            SCOPED_TRACE(describe(text));
            for (unsigned width = narrowest_width(text); width <= 4; width *= 2) expect_strips_like_the_loop(text, width);
        }
    }
}

// Stripped a piece at a time, each piece starting `overrun` units past the previous one's end, a
// text gives what it gives whole: the code character of a sign that ends a piece is skipped once.
TEST(StripCodes, PiecesStitchedByTheOverrunGiveTheWhole) {
    std::u32string text;
    for (std::size_t i = 0; i < 300; ++i) text += i % 7 == 0 ? kSign : i % 11 == 0 ? U'\u00E9' : U'a' + static_cast<char32_t>(i % 26);
    text += U"\u00A7\u00A7\u00A7x\u00A7";
    for (unsigned width = 1; width <= 4; width *= 2) {
        const Units units(text, width);
        std::vector<unsigned char> whole(text.size() * width);
        const StrippedCodePoints all = strip_codes_into(units.view(), whole.data());
        for (std::size_t piece = 1; piece <= 70; ++piece) {
            std::vector<unsigned char> out(text.size() * width);
            std::size_t read = 0;
            std::size_t written = 0;
            std::uint32_t bits = 0;
            while (read < text.size()) {
                const std::size_t size = std::min(piece, text.size() - read);
                const CodePoints part{static_cast<const unsigned char*>(units.view().data) + read * width, size, width};
                const StrippedCodePoints kept = strip_codes_into(part, out.data() + written * width);
                read += size + kept.overrun;
                written += kept.length;
                bits |= kept.kept_bits;
            }
            ASSERT_EQ(written, all.length) << "pieces of " << piece << ", width " << width;
            EXPECT_EQ(bits, all.kept_bits);
            out.resize(written * width);
            whole.resize(all.length * width);
            EXPECT_EQ(out, whole) << "pieces of " << piece << ", width " << width;
            whole.resize(text.size() * width);
        }
    }
}

TEST(StripCodes, OverrunIsOneExactlyWhenTheLastSignStartsACode) {
    const struct {
        std::u32string text;
        std::size_t overrun;
    } cases[] = {{U"", 0}, {U"a", 0}, {U"\u00A7", 1}, {U"a\u00A7", 1}, {U"\u00A7\u00A7", 0}, {U"\u00A7\u00A7\u00A7", 1},
                 {U"\u00A7a", 0}, {std::u32string(100, U'a') + kSign, 1}, {std::u32string(100, kSign), 0}};
    for (const auto& c : cases) {
        for (unsigned width = 1; width <= 4; width *= 2) {
            const Units units(c.text, width);
            std::vector<unsigned char> out(c.text.size() * width);
            EXPECT_EQ(strip_codes_into(units.view(), out.data()).overrun, c.overrun) << describe(c.text) << " " << width;
        }
    }
}

// In UTF-8 the code character goes whole, whatever its length, also when it crosses a block; and
// a "§" split across two blocks is still found.
TEST(StripCodes, Utf8CodeCharactersOfEveryLengthAtEveryOffset) {
    for (const char32_t code : {U'x', U'\u00E9', U'\u65E5', U'\U0001F525', kSign}) {
        for (std::size_t before = 0; before <= kLongest; ++before) {
            const std::u32string text = std::u32string(before, U'a') + kSign + code + std::u32string(40, U'b');
            const std::string utf8_text = utf8_of(text);
            ASSERT_EQ(decoded(strip_codes(utf8_text)), reference_strip(text)) << describe(text);
            ASSERT_EQ(count_visible_chars(utf8_text), reference_strip(text).size()) << describe(text);
        }
    }
}

// The UTF-8 rules on bytes: "§" is C2 A7 wherever it starts, and the character after it is what
// utf8::decode reads there (one byte when malformed).
std::string reference_strip_utf8(std::string_view text, std::size_t& visible) {
    std::string out;
    std::string run;
    const auto end_run = [&] {
        visible += utf8::count(run);
        out += run;
        run.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 2) == "\xC2\xA7") {
            end_run();
            i += 2;
            if (i < text.size()) utf8::decode(text, i);
        } else {
            run += text[i++];
        }
    }
    end_run();
    return out;
}

// Malformed UTF-8, which the binding never hands over, is read as the unit-at-a-time rules read
// it: a lead byte cut short, a stray continuation byte, a "§" missing its second byte or followed
// by a broken character, each at every offset from a block's end.
TEST(StripCodes, MalformedUtf8ReadsAsByTheRules) {
    for (const std::string tail : {"\xC2", "\xE6\x97", "\x80\x80", "\xC2\xA7\xF0\x9F", "\xC2\xA7\xC2", "\xA7\xC2",
                                   "\xC2\xA7\xE6\x97\xC2\xA7", "\xC2\xA7\xFF\xC2\xA7\xA7"}) {
        for (std::size_t before = 0; before <= kLongest; ++before) {
            const std::string text = std::string(before, 'a') + tail + std::string(before % 7, 'b');
            std::size_t visible = 0;
            EXPECT_EQ(strip_codes(text), reference_strip_utf8(text, visible)) << before;
            EXPECT_EQ(count_visible_chars(text), visible) << before;
        }
    }
}

TEST(CopyCodePoints, NarrowsAndWidensEveryPair) {
    const std::u32string text = U"a\u00E9\u00FF\u0000z";
    for (unsigned from = 1; from <= 4; from *= 2) {
        for (unsigned to = 1; to <= 4; to *= 2) {
            const Units units(text, from);
            std::vector<unsigned char> out(text.size() * to);
            copy_code_points(units.view().data, from, text.size(), out.data(), to);
            std::u32string back(text.size(), U'\0');
            copy_code_points(out.data(), to, text.size(), back.data(), 4);
            EXPECT_EQ(back, text) << from << " -> " << to;
        }
    }
}

}  // namespace
}  // namespace quarnel
