// Text scramble: a key character k + 94, then each plain character shifted by k and its
// position; every character of the result, the key included, is then rotated right by its own
// position (mod 8). Unscramble undoes the two steps in reverse.
#include "common/codec.h"

#include <cassert>

#include "common/short_string.h"

namespace common {

std::string ScrambleText(std::string_view plain, Random& random) {
  return ScrambleTextWithKey(plain, random.Draw(9) + 1);
}

std::string ScrambleTextWithKey(std::string_view plain, int key) {
  assert(key >= 1 && key <= 9);
  // The key character takes one place, so a 255-character text loses its last character.
  const std::string_view kept = plain.substr(0, kShortStringMax - 1);
  std::string scrambled(kept.size() + 1, '\0');
  scrambled[0] = static_cast<char>(key + 94);
  for (std::size_t i = 1; i <= kept.size(); ++i) {
    const unsigned code = static_cast<std::uint8_t>(kept[i - 1]);
    scrambled[i] = static_cast<char>((static_cast<unsigned>(key) + code + i) & 0xFF);
  }
  for (std::size_t j = 1; j <= scrambled.size(); ++j) {
    const auto b = static_cast<std::uint8_t>(scrambled[j - 1]);
    scrambled[j - 1] = static_cast<char>(RotateRight8(b, static_cast<unsigned>(j)));
  }
  return scrambled;
}

std::string UnscrambleText(std::string_view scrambled) {
  if (scrambled.empty()) return {};
  const std::string_view kept = scrambled.substr(0, kShortStringMax);
  auto unrotated = [&](std::size_t j) {  // j counts from 1
    return RotateLeft8(static_cast<std::uint8_t>(kept[j - 1]), static_cast<unsigned>(j));
  };
  // Any key character is accepted; a corrupt one only yields a wrong text.
  const unsigned key = (unrotated(1) + 256u - 94u) & 0xFF;
  std::string plain(kept.size() - 1, '\0');
  for (std::size_t i = 1; i <= plain.size(); ++i) {
    plain[i - 1] = static_cast<char>((unrotated(i + 1) + 512u - key - (i & 0xFF)) & 0xFF);
  }
  return plain;
}

}  // namespace common
