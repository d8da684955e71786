/*
 * Holds the number and text scrambles to known bytes and to round trips. The fixed byte patterns
 * matter beside the round trips, since a change made alike to both directions would still
 * round-trip but could no longer read fields already written. Text cases run over the keys 1 to 9
 * and the lengths up to the 255-character limit, where the key costs the text its last place.
 */
#include "common/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common {
namespace {

// Codes are appended one at a time, so a 0 is kept as a character and does not end the text.
std::string Bytes(std::initializer_list<unsigned> codes) {
  std::string text;
  for (const unsigned c : codes) text.push_back(static_cast<char>(c));
  return text;
}

// Every byte value appears, 0 and codes above 127 included.
std::string CountingText(std::size_t length, unsigned start) {
  std::string text;
  // The step 7 is odd, so no byte value repeats within 256 characters and a misplaced character
  // shows up.
  for (std::size_t i = 0; i < length; ++i)
    text.push_back(static_cast<char>((start + i * 7) & 0xFF));
  return text;
}

TEST(Codec, NumberScrambleGivesTheKnownFields) {
  // 1234567 is 00 12 D6 87 in hex, and each byte rotates right by 3 on its own: 12 -> 42, D6 ->
  // DA, 87 -> F0.
  EXPECT_EQ((std::array<std::uint8_t, 4>{0x00, 0x42, 0xDA, 0xF0}), ScrambleNumber<4>(1234567));
  EXPECT_EQ((std::array<std::uint8_t, 2>{0x20, 0x85}), ScrambleNumber<2>(300));
  EXPECT_EQ((std::array<std::uint8_t, 1>{0xA0}), ScrambleNumber<1>(5));
}

TEST(Codec, NumberUnscrambleReadsTheKnownFields) {
  const std::array<std::uint8_t, 4> four{0x00, 0x42, 0xDA, 0xF0};
  const std::array<std::uint8_t, 2> two{0x20, 0x85};
  const std::array<std::uint8_t, 1> one{0xA0};
  EXPECT_EQ(1234567u, UnscrambleNumber<4>(four));
  EXPECT_EQ(300u, UnscrambleNumber<2>(two));
  EXPECT_EQ(5u, UnscrambleNumber<1>(one));
}

TEST(Codec, NarrowNumberFieldsNeverSetTheUpperBytes) {
  // Rotation leaves FF as it is, so the result shows the field's width alone.
  const std::array<std::uint8_t, 2> two{0xFF, 0xFF};
  const std::array<std::uint8_t, 1> one{0xFF};
  EXPECT_EQ(0xFFFFu, UnscrambleNumber<2>(two));
  EXPECT_EQ(0xFFu, UnscrambleNumber<1>(one));
}

TEST(Codec, NumberScrambleRoundTripsForEveryWidth) {
  for (const std::uint32_t value :
       {0u, 1u, 0x7Fu, 0x80u, 0xFFu, 0x1234u, 0xFFFFu, 1234567u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(value, UnscrambleNumber<4>(ScrambleNumber<4>(value)));
    // The narrower fields keep the low bytes only: 1234567 comes back from two bytes as 0xD687,
    // which is 54919.
    EXPECT_EQ(value & 0xFFFF, UnscrambleNumber<2>(ScrambleNumber<2>(value)));
    EXPECT_EQ(value & 0xFF, UnscrambleNumber<1>(ScrambleNumber<1>(value)));
  }
}

TEST(Codec, OnlyWidthsOneTwoAndFourExist) {
  // These are checked while compiling; a wrong width rule stops the build before any test runs.
  static_assert(NumberFieldWidth<1> && NumberFieldWidth<2> && NumberFieldWidth<4>);
  static_assert(!NumberFieldWidth<0> && !NumberFieldWidth<3> && !NumberFieldWidth<5> &&
                !NumberFieldWidth<8>);
}

TEST(Codec, TextScrambleWithKeyOneGivesTheKnownBytes) {
  // The key character is 1 + 94 = 5F, rotated right by 1 to AF. Then 'a' is 97 + 1 + 1 = 63 in
  // hex, rotated right by 2 to D8.
  EXPECT_EQ(Bytes({0xAF, 0xD8, 0xAC, 0x76}), ScrambleTextWithKey("abc", 1));
}

TEST(Codec, EmptyTextScramblesToTheKeyCharacterAlone) {
  for (int key = 1; key <= 9; ++key) {
    const std::string scrambled = ScrambleTextWithKey("", key);
    ASSERT_EQ(1u, scrambled.size());
    EXPECT_EQ(RotateRight8(static_cast<std::uint8_t>(key + 94), 1),
              static_cast<std::uint8_t>(scrambled[0]));
    EXPECT_EQ("", UnscrambleText(scrambled));
  }
  // Without a key character there is nothing to decode; UnscrambleText returns early, before it
  // takes 1 from the length.
  EXPECT_EQ("", UnscrambleText(""));
}

TEST(Codec, EveryTextUpTo254CharactersRoundTripsForEveryKey) {
  for (int key = 1; key <= 9; ++key) {
    // Long texts push key + code + position past 255, so the wrap modulo 256 is covered as well as
    // the eight rotation amounts.
    for (std::size_t length = 0; length <= 254; ++length) {
      const std::string plain = CountingText(length, static_cast<unsigned>(key * 31 + length));
      const std::string scrambled = ScrambleTextWithKey(plain, key);
      ASSERT_EQ(length + 1, scrambled.size()) << "key " << key;
      ASSERT_EQ(plain, UnscrambleText(scrambled)) << "key " << key << " length " << length;
    }
  }
}

TEST(Codec, A255CharacterTextLosesItsLastCharacter) {
  const std::string plain = CountingText(255, 3);
  const std::string scrambled = ScrambleTextWithKey(plain, 4);
  EXPECT_EQ(255u, scrambled.size());
  EXPECT_EQ(plain.substr(0, 254), UnscrambleText(scrambled));
}

TEST(Codec, DrawnKeysDifferButUnscrambleAlike) {
  Random random(42);
  const std::string plain = Bytes({0, 'K', 'V', 'A', 200, 255});
  std::vector<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string scrambled = ScrambleText(plain, random);
    EXPECT_EQ(plain, UnscrambleText(scrambled));
    // Undoes the first character's rotation and offset as UnscrambleText does: AF -> 5F = 95, less
    // 94 gives key 1.
    const unsigned key = (RotateLeft8(static_cast<std::uint8_t>(scrambled[0]), 1) - 94u) & 0xFF;
    EXPECT_GE(key, 1u);
    EXPECT_LE(key, 9u);
    seen.push_back(scrambled);
  }
  // The plain text is fixed, so twenty equal results would mean that one key was drawn every time.
  EXPECT_NE(std::count(seen.begin(), seen.end(), seen.front()), 20);
}

TEST(Codec, AnyFirstCharacterIsAcceptedAsKey) {
  // A key outside 1..9 only yields some text of the right length.
  EXPECT_EQ(3u, UnscrambleText(Bytes({0x00, 0x12, 0xFF, 0x80})).size());
}

}  // namespace
}  // namespace common
