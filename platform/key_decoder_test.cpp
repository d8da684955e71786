// The key decoder as a table: terminal bytes in, PC keys out.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Decodes all of bytes as a terminal would deliver them, with no more to come.
std::vector<Key> DecodeAll(std::string_view bytes, bool alt_prefix = false) {
  // Each turn of the loop takes one decoded item off the front of rest. Swallowed sequences add
  // nothing to keys, so a case shows where one ended by putting a plain letter right behind it.
  std::vector<Key> keys;
  std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
  while (!rest.empty()) {
    DecodedKey d = DecodeKey(rest, false, alt_prefix);
    // Idle is tried only once the decoder asks for more, so whole sequences are decoded as if
    // input were still coming. For "ab" and a lone ESC, a and b decode at once, the ESC first
    // consumes 0, and this second call turns it into Esc.
    if (d.consumed == 0) d = DecodeKey(rest, true, alt_prefix);
    // Without this, a decoder that consumed nothing even when idle would loop here for ever.
    if (d.consumed == 0) break;
    if (d.key) keys.push_back(*d.key);
    rest = rest.subspan(d.consumed);
  }
  return keys;
}

constexpr Key X(std::uint8_t scan) { return ExtendedKey(scan); }
constexpr Key P(std::uint8_t code) { return PlainKey(code); }

struct KeyCase {
  const char* name;
  // Built from a literal, the view ends at the first zero byte, so a case written this way cannot
  // contain one.
  std::string_view bytes;
  std::vector<Key> keys;
};

// These cases run without alt_prefix, so ESC ESC [ B is Esc followed by Down (80), not a swallowed
// Alt-Down. ESC O 2 M counts as a modified key: its digit keeps it from being read as keypad
// Enter.
TEST(KeyDecoder, TerminalFormsGiveThePcCodes) {
  const KeyCase kCases[] = {
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(72), X(80), X(77), X(75)}},
      {"arrows SS3", "\x1bOA\x1bOD", {X(72), X(75)}},
      {"home forms", "\x1b[1~\x1b[7~\x1b[H\x1bOH", {X(71), X(71), X(71), X(71)}},
      {"end forms", "\x1b[4~\x1b[8~\x1b[F\x1bOF", {X(79), X(79), X(79), X(79)}},
      {"del insert pages", "\x1b[3~\x1b[2~\x1b[5~\x1b[6~", {X(83), X(82), X(73), X(81)}},
      {"F1 forms", "\x1bOP\x1b[11~\x1b[[A", {X(59), X(59), X(59)}},
      {"F2 forms", "\x1bOQ\x1b[12~\x1b[[B", {X(60), X(60), X(60)}},
      {"F3 F4 F5", "\x1bOR\x1b[14~\x1b[15~", {X(61), X(62), X(63)}},
      {"F6..F12", "\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {X(64), X(68), X(133), X(134)}},
      {"shift tab", "\x1b[Z", {X(15)}},
      {"modified keys swallowed",
       "\x1b[1;5Aa\x1b[3;2~b\x1b[1;2Pc\x1bO5Qd\x1b[1;3Be\x1b[1;5:1Cf\x1bO2M",
       {P('a'), P('b'), P('c'), P('d'), P('e'), P('f')}},
      {"modifier 1 is no modifier", "\x1b[1;1A\x1b[3;1~", {X(72), X(83)}},
      {"shift tab keeps its shift", "\x1b[1;2Z\x1b[1;5Z", {X(15)}},
      {"unknown sequences swallowed",
       "\x1b[99~a\x1b[?1;2cb\x1b[<0;3;4Mc\x1bOxd",
       {P('a'), P('b'), P('c'), P('d')}},
      {"backspace enter tab", "\x7f\x08\r\n\t", {P(8), P(8), P(13), P(13), P(9)}},
      {"esc before other bytes", "\x1b\x1b[B\x1b\rq", {P(27), X(80), P(27), P(13), P('q')}},
      {"lone esc at the end", "ab\x1b", {P('a'), P('b'), P(27)}},
      {"utf-8 to code page 437", "\xc3\xa9\xe2\x96\x88\xe2\x94\x80", {P(130), P(219), P(196)}},
      {"unknown code point swallowed", "\xe2\x82\xac!", {P('!')}},
      {"single-byte code page passes", "\x82", {P(130)}},
  };
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.keys, DecodeAll(c.bytes));
  }
}

// In ESC [ 3:1;5~ the 1 after the colon is dropped, the semicolon ends the sub-parameter, and 5
// becomes the modifier, so the key is swallowed. The overlong run is given up after 32 bytes, ESC
// and [ included, which leaves the A to be read as a letter.
TEST(KeyDecoder, CsiSequencesEndWhereTheirBytesSay) {
  const KeyCase kCases[] = {
      {"a control byte breaks one off", "\x1b[1\r", {P(13)}},
      {"an intermediate byte makes no key", "\x1b[ Aa", {P('a')}},
      {"a private marker makes no key", "\x1b[?Ab", {P('b')}},
      {"a third parameter is not kept", "\x1b[1;1;5A", {X(72)}},
      {"a sub-parameter lasts until the next ;", "\x1b[1;1:3A\x1b[3:1;5~a", {X(72), P('a')}},
      {"linux console form naming no key", "\x1b[[Xa", {P('a')}},
      {"32 bytes without a final byte", "\x1b[111111111111111111111111111111A", {P('A')}},
  };
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.keys, DecodeAll(c.bytes));
  }
}

TEST(KeyDecoder, FromAKeyboardEscWithAKeyIsAltAndSwallowed) {
  // Some literals are split before "a" because a hex escape takes every hex digit that follows:
  // "\x7fa" would be a single escape.
  const KeyCase kCases[] = {
      {"alt letter", "\x1bxa", {P('a')}},
      {"alt enter and backspace",
       "\x1b\r\x1b\x7f"
       "a",
       {P('a')}},
      {"alt utf-8",
       "\x1b\xc3\xa9"
       "a",
       {P('a')}},
      {"alt arrow as esc esc", "\x1b\x1b[Aa\x1b\x1bOQb", {P('a'), P('b')}},
      {"esc twice", "\x1b\x1b", {P(27), P(27)}},
      {"escape sequences stay", "\x1b[A\x1bOQ", {X(72), X(60)}},
  };
  for (const KeyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.keys, DecodeAll(c.bytes, /*alt_prefix=*/true));
  }
  // In a key script the ESC stands alone.
  EXPECT_EQ((std::vector<Key>{P(27), P('x')}), DecodeAll("\x1bx"));
}

TEST(KeyDecoder, IncompleteInputWaitsUntilIdle) {
  for (std::string_view bytes : {"\x1b", "\x1b[", "\x1b[1;5", "\x1b[[", "\x1bO", "\xe2\x96"}) {
    // The ESC or lead byte is left out of the trace to keep it printable at its start; for the
    // lone ESC the trace is empty.
    SCOPED_TRACE(std::string(bytes.substr(1)));
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    EXPECT_EQ(0u, DecodeKey(span, false).consumed);
    const DecodedKey idle = DecodeKey(span, true);
    EXPECT_EQ(bytes.size(), idle.consumed);  // a lone ESC is Esc; a broken sequence goes whole
    // Both sides are true for the lone ESC only; the other prefixes are swallowed, and an empty
    // key never equals Esc.
    EXPECT_EQ(bytes == "\x1b", idle.key == PlainKey(27));
  }
}

TEST(KeyDecoder, TakeKeySkipsSwallowedSequencesWaitsForMoreAndGivesEscOnceInputEnded) {
  // An unknown CSI sequence is swallowed whole before the key behind it.
  std::vector<std::uint8_t> pending = {0x1b, '[', '9', '9', 'q', 'a', 0x1b};
  EXPECT_EQ(PlainKey('a'), TakeKey(pending, false, false));
  // A lone Esc may still start a sequence: wait while the input goes on.
  EXPECT_EQ(std::nullopt, TakeKey(pending, false, false));
  // Waiting must leave the ESC in the buffer, since the next bytes may complete a sequence with
  // it.
  EXPECT_EQ(1u, pending.size());
  EXPECT_EQ(PlainKey(key::kEsc), TakeKey(pending, true, false));
  EXPECT_TRUE(pending.empty());
  // Nothing is pending now, yet ended input still yields Esc, on this and every later call.
  EXPECT_EQ(PlainKey(key::kEsc), TakeKey(pending, true, false));
}

}  // namespace
}  // namespace platform
