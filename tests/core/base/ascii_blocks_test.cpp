// The UTF-8 form of a str's code points, written a block of ASCII at a time, against utf8::put a
// code point at a time: each code point at the edge of a UTF-8 length, and a surrogate, at every
// offset around the block boundaries of each width.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/ascii_blocks.hpp"
#include "core/base/utf8.hpp"

namespace quarnel {
namespace {

// Longer than two of the widest blocks (sixteen bytes), so that every offset of the odd code point
// relative to a block boundary, and the hand-over to the tail, is reached.
constexpr std::size_t kLongest = 2 * 16 + 10;

template <class Unit>
void check_every_offset(std::uint32_t odd) {
    for (std::size_t length = 1; length <= kLongest; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::vector<Unit> units(length, Unit{'a'});
            units[at] = static_cast<Unit>(odd);
            std::string expected;
            for (const Unit unit : units) utf8::append(expected, unit);  // a surrogate as U+FFFD
            std::string out(units.size() * kMaxUtf8PerUnit<Unit>, '\0');
            bool surrogates = false;
            out.resize(static_cast<std::size_t>(put_utf8<Unit>(units, out.data(), surrogates) - out.data()));
            SCOPED_TRACE(testing::Message() << "width " << sizeof(Unit) << " U+" << std::hex << odd << std::dec
                                            << " at " << at << " of " << length);
            EXPECT_EQ(out, expected);
            EXPECT_EQ(surrogates, odd >= 0xD800 && odd <= 0xDFFF);
            EXPECT_EQ(utf8_size<Unit>(units), expected.size());
        }
    }
}

TEST(AsciiBlocks, EveryLengthEdgeAtEveryOffsetIsWrittenAsUtf8) {
    for (const std::uint32_t odd : {0x00u, 0x7Fu, 0x80u, 0xA7u, 0xFFu}) check_every_offset<std::uint8_t>(odd);
    for (const std::uint32_t odd : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD800u, 0xDFFFu, 0xFFFFu}) check_every_offset<std::uint16_t>(odd);
    for (const std::uint32_t odd : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xDC00u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        check_every_offset<std::uint32_t>(odd);
    }
}

}  // namespace
}  // namespace quarnel
