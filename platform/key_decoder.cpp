// Terminal bytes -> PC keys. Escape sequences are parsed by their shape (CSI parameters,
// intermediates and a final byte; SS3 and one final byte), then looked up in two tables: the
// number before "~", and the final letter. A key sent with a Ctrl, Alt or Shift modifier ("1;5A"
// Ctrl-Up, "1;2Q" Shift-F2, SS3 "5P") names no PC key the programs use and is swallowed, Shift-Tab
// alone kept. A well-formed sequence that names no key is swallowed whole.
#include "platform/key_decoder.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr std::uint8_t kEscByte = 0x1B;
constexpr std::size_t kLongestSequence = 32;  // longer runs without a final byte are garbage
constexpr int kNoModifier = 1;  // xterm's modifier parameter: 1 + Shift 1, Alt 2, Ctrl 4
constexpr int kShiftModifier = 2;

struct NumberKey {
  int number;  // CSI number ~
  std::uint8_t scan;
};
constexpr NumberKey kTildeKeys[] = {
    {1, key::kHome},     {2, key::kInsert}, {3, key::kDel},  {4, key::kEnd},  {5, key::kPageUp},
    {6, key::kPageDown}, {7, key::kHome},   {8, key::kEnd},  {11, key::kF1},  {12, key::kF2},
    {13, key::kF3},      {14, key::kF4},    {15, key::kF5},  {17, key::kF6},  {18, key::kF7},
    {19, key::kF8},      {20, key::kF9},    {21, key::kF10}, {23, key::kF11}, {24, key::kF12},
};

struct LetterKey {
  std::uint8_t final;  // CSI or SS3 final byte
  std::uint8_t scan;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', key::kUp},   {'B', key::kDown}, {'C', key::kRight},    {'D', key::kLeft},
    {'H', key::kHome}, {'F', key::kEnd},  {'P', key::kF1},       {'Q', key::kF2},
    {'R', key::kF3},   {'S', key::kF4},   {'Z', key::kShiftTab},
};
// The Linux console's F1..F5: CSI [ A..E.
constexpr std::uint8_t kLinuxFunctionKeys[] = {key::kF1, key::kF2, key::kF3, key::kF4, key::kF5};

DecodedKey Extended(std::size_t consumed, std::uint8_t scan) {
  return DecodedKey{consumed, ExtendedKey(scan)};
}
DecodedKey Swallowed(std::size_t consumed) { return DecodedKey{consumed, std::nullopt}; }
DecodedKey WaitForMore() { return DecodedKey{0, std::nullopt}; }
// A sequence the bytes so far leave unfinished: more may be on the way, unless the input is
// idle, when what came is swallowed.
DecodedKey Unfinished(std::span<const std::uint8_t> bytes, bool idle) {
  return idle ? Swallowed(bytes.size()) : WaitForMore();
}

// modifier is the xterm parameter; -1 when absent. Shift-Tab carries its own Shift.
DecodedKey ByLetter(std::size_t consumed, std::uint8_t final, int modifier) {
  const bool plain = modifier < 0 || modifier == kNoModifier;
  const bool shift_tab = final == 'Z' && (plain || modifier == kShiftModifier);
  if (!plain && !shift_tab) return Swallowed(consumed);
  for (const LetterKey& k : kLetterKeys) {
    if (k.final == final) return Extended(consumed, k.scan);
  }
  return Swallowed(consumed);
}

// CSI number ~, modifier as for ByLetter: a key sent with a modifier is swallowed.
DecodedKey ByNumber(std::size_t consumed, int number, int modifier) {
  if (modifier >= 0 && modifier != kNoModifier) return Swallowed(consumed);
  for (const NumberKey& k : kTildeKeys) {
    if (k.number == number) return Extended(consumed, k.scan);
  }
  return Swallowed(consumed);
}

// bytes starts with ESC [ [: the Linux console's F1..F5, or a sequence of its shape that names no
// key.
DecodedKey DecodeLinuxFunctionKey(std::span<const std::uint8_t> bytes, bool idle) {
  if (bytes.size() < 4) return Unfinished(bytes, idle);
  const std::uint8_t f = bytes[3];
  if (f >= 'A' && f <= 'E') return Extended(4, kLinuxFunctionKeys[f - 'A']);
  return Swallowed(4);
}

// A CSI sequence's parameters as far as they are read: "1;5" is key number 1, modifier 5.
struct CsiParameters {
  int values[2] = {-1, -1};     // the key number and the modifier; -1 when absent
  std::size_t parameter = 0;    // which one the digits go to; 2 and on are not kept
  bool sub_parameter = false;   // after ":" (kitty's event type), until the next ";"
  bool private_marker = false;  // a private or intermediate byte: the sequence is no key

  // b is a parameter byte, 0x30..0x3F.
  void Take(std::uint8_t b) {
    if (b >= '0' && b <= '9') {
      if (parameter < 2 && !sub_parameter) {
        int& p = values[parameter];
        p = std::min((p < 0 ? 0 : p * 10) + (b - '0'), 9999);
      }
    } else if (b == ';') {
      ++parameter;
      sub_parameter = false;
    } else if (b == ':') {
      sub_parameter = true;
    } else {
      private_marker = true;  // "<", "=", ">", "?": mouse reports and answers, not keys
    }
  }
};

// The key a whole CSI sequence names by its parameters and final byte.
DecodedKey ByFinalByte(std::size_t consumed, std::uint8_t final, const CsiParameters& p) {
  if (p.private_marker) return Swallowed(consumed);
  if (final == '~') return ByNumber(consumed, p.values[0], p.values[1]);
  return ByLetter(consumed, final, p.values[1]);
}

// bytes starts with ESC [.
DecodedKey DecodeCsi(std::span<const std::uint8_t> bytes, bool idle) {
  if (bytes.size() >= 3 && bytes[2] == '[') return DecodeLinuxFunctionKey(bytes, idle);
  CsiParameters parameters;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= 0x30 && b <= 0x3F) {  // parameter bytes
      parameters.Take(b);
    } else if (b >= 0x20 && b <= 0x2F) {  // intermediate bytes
      parameters.private_marker = true;
    } else if (b >= 0x40 && b <= 0x7E) {  // the final byte
      return ByFinalByte(i + 1, b, parameters);
    } else {
      return Swallowed(i);  // broken off by a control byte, which is read on its own
    }
    if (i + 1 >= kLongestSequence) return Swallowed(i + 1);
  }
  return Unfinished(bytes, idle);
}

// bytes starts with ESC O; digits before the final byte are modifiers (old xterm's ESC O 5 P).
DecodedKey DecodeSs3(std::span<const std::uint8_t> bytes, bool idle) {
  std::size_t i = 2;
  int modifier = -1;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
    modifier = std::min((modifier < 0 ? 0 : modifier * 10) + (bytes[i] - '0'), 9999);
    ++i;
  }
  if (i >= bytes.size()) return Unfinished(bytes, idle);
  const std::uint8_t b = bytes[i];
  if (b < 0x40 || b > 0x7E) return Swallowed(i);
  if (b == 'M' && modifier < 0) return DecodedKey{i + 1, PlainKey(key::kEnter)};  // keypad Enter
  return ByLetter(i + 1, b, modifier);
}

// A UTF-8 sequence starting with lead byte bytes[0] (>= 0x80).
DecodedKey DecodeUtf8(std::span<const std::uint8_t> bytes, bool idle) {
  const std::uint8_t lead = bytes[0];
  std::size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    // Not a UTF-8 lead byte: a terminal set to a single-byte code page sent it; take it as the
    // code-page-437 code it is.
    return DecodedKey{1, PlainKey(lead)};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return Unfinished(bytes, idle);
    if ((bytes[i] & 0xC0) != 0x80) return Swallowed(i);
    c = (c << 6) | (bytes[i] & 0x3F);
  }
  const std::optional<std::uint8_t> code = UnicodeToCp437(c);
  if (!code) return Swallowed(length);
  return DecodedKey{length, PlainKey(*code)};
}

// bytes starts with ESC and a byte that begins no escape sequence: Alt and the key after the
// ESC, swallowed whole. ESC ESC is Alt with an escape sequence (ESC ESC [ A, Alt-Up), or Esc
// pressed twice, which reads as two Escs.
DecodedKey DecodeAltKey(std::span<const std::uint8_t> bytes, bool idle) {
  const std::span<const std::uint8_t> rest = bytes.subspan(1);
  if (rest[0] == kEscByte) {
    if (rest.size() == 1 && !idle) return WaitForMore();
    if (rest.size() == 1 || (rest[1] != '[' && rest[1] != 'O')) {
      return DecodedKey{1, PlainKey(key::kEsc)};
    }
  }
  const DecodedKey inner = DecodeKey(rest, idle, /*alt_prefix=*/false);
  if (inner.consumed == 0) return WaitForMore();
  return Swallowed(inner.consumed + 1);
}

}  // namespace

DecodedKey DecodeKey(std::span<const std::uint8_t> bytes, bool idle, bool alt_prefix) {
  if (bytes.empty()) return WaitForMore();
  const std::uint8_t b = bytes[0];
  if (b == kEscByte) {
    if (bytes.size() == 1) return idle ? DecodedKey{1, PlainKey(key::kEsc)} : WaitForMore();
    if (bytes[1] == '[') return DecodeCsi(bytes, idle);
    if (bytes[1] == 'O') return DecodeSs3(bytes, idle);
    if (alt_prefix) return DecodeAltKey(bytes, idle);
    // ESC before anything else (another ESC, Enter, a letter) is an Esc of its own.
    return DecodedKey{1, PlainKey(key::kEsc)};
  }
  if (b == 0x7F || b == 0x08) return DecodedKey{1, PlainKey(key::kBackspace)};
  if (b == '\r' || b == '\n') return DecodedKey{1, PlainKey(key::kEnter)};
  if (b == 0) return Swallowed(1);  // Ctrl-Space: a zero would read as an extended key
  if (b < 0x80) return DecodedKey{1, PlainKey(b)};
  return DecodeUtf8(bytes, idle);
}

std::optional<Key> TakeKey(std::vector<std::uint8_t>& pending, bool ended, bool alt_prefix) {
  while (!pending.empty()) {
    const DecodedKey decoded = DecodeKey(pending, ended, alt_prefix);
    if (decoded.consumed == 0) return std::nullopt;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(decoded.consumed));
    if (decoded.key) return decoded.key;
  }
  if (ended) return PlainKey(key::kEsc);
  return std::nullopt;
}

}  // namespace platform
