// Printing each kind of file.
#include "tools/kit_dump.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <span>

#include "common/codec.h"
#include "common/dates.h"
#include "common/textfields.h"
#include "platform/cp437.h"
#include "tools/kit.h"

namespace talvkit {
namespace {

// Little-endian: the hex bytes 80 01 00 00 give 384. The top byte is widened before its shift
// because a value of 80 hex or more would not fit a signed int. Neither this nor Le16 checks
// bounds; the callers compare the file's length first.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::string Text(const Bytes& b, std::size_t at, std::size_t width) {
  return platform::Cp437TextToUtf8(common::FieldToText(std::span(b).subspan(at, width)));
}

std::string Shown(std::string_view cp437) { return platform::Cp437TextToUtf8(cp437); }

std::string Char(std::uint8_t c) {
  if (c == 0) return "(none)";
  return Shown(std::string(1, static_cast<char>(c)));
}

// The buffer cuts the output at 511 characters. Strings are passed as c_str(), and the temporaries
// behind them live until the caller's full expression ends.
std::string Format(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return common::UpperCase(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string DumpUsersFile(const Bytes& b) {
  std::string out = Format("USERS: %zu records of 400 bytes", b.size() / 400);
  if (b.size() % 400) out += Format(", and a partial record of %zu bytes", b.size() % 400);
  out += "\n";
  // Only whole records are printed, numbered from 1: a file of 850 bytes gives records 1 and 2,
  // and the heading above reports the other 50 bytes.
  for (std::size_t r = 0; r * 400 + 400 <= b.size(); ++r) {
    const std::size_t at = r * 400;
    out += Format(
        "%5zu  %-25s level %3u  expires %-6s  expired level %3u  delete %s  info block "
        "%u  page %u  protocol %s  expert %s  flags %02X %02X\n",
        r + 1, Text(b, at, 25).c_str(), b[at + 107], Text(b, at + 185, 6).c_str(), b[at + 191],
        Char(b[at + 224]).c_str(), Le32(b, at + 385), b[at + 110], Char(b[at + 99]).c_str(),
        Char(b[at + 98]).c_str(), b[at + 100], b[at + 389]);
  }
  return out;
}

std::string DumpInfoFile(const Bytes& b) {
  if (b.size() < 16) return "user information file: shorter than its 16-byte header\n";
  const std::size_t entries = Le16(b, 10);
  const std::size_t block = Le32(b, 12);
  // The blocks begin after the 16-byte header and 34 bytes for each table entry: with 2 entries,
  // at 16 + 2 * 34 = 84.
  const std::size_t start = 16 + entries * 34;
  std::string out =
      Format("user information file: %zu table entries, blocks of %zu bytes\n", entries, block);
  // Keeps the subtraction below from wrapping around when the table runs past the file's end, and
  // the division from a zero block size.
  if (b.size() < start || block == 0) return out + "  (the table or the block size is damaged)\n";
  const std::size_t whole = (b.size() - start) / block;
  out += Format("  %zu whole blocks", whole);
  if ((b.size() - start) % block)
    out += Format(", then %zu bytes of a partial block", (b.size() - start) % block);
  out += "\n";
  for (std::size_t k = 0; k < whole; ++k) {
    out += Format("%5zu  %s\n", k + 1,
                  Text(b, start + k * block, std::min<std::size_t>(25, block)).c_str());
  }
  return out;
}

std::string DumpIndexFile(const std::string& name, const Bytes& b) {
  std::string out = Format("%s: %zu entries\n", name.c_str(), b.size() / 27);
  // An entry is a 2-byte record number and 25 bytes of name.
  for (std::size_t at = 0; at + 27 <= b.size(); at += 27) {
    out += Format("  record %5u  %s\n", Le16(b, at), Text(b, at + 2, 25).c_str());
  }
  if (b.size() % 27) out += Format("  and a partial entry of %zu bytes\n", b.size() % 27);
  return out;
}

// A length byte followed by the text. The length is capped at the field's capacity, so a damaged
// length of 200 in a 39-character field yields 39 characters and does not run into the next field.
std::string ShortString(const Bytes& b, std::size_t at, std::size_t capacity) {
  const std::size_t n = std::min<std::size_t>(b[at], capacity);
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     b.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
}

std::string DumpConfigFile(const Bytes& b) {
  // The highest offset used below is 111, so this test bounds every read that follows; a longer
  // file is accepted and its tail left unread.
  if (b.size() < 112) return Format("TALVORN.CFG: %zu bytes, shorter than its record\n", b.size());
  std::string out = "TALVORN.CFG\n";
  out += Format("  Site Number     %d%s\n", static_cast<std::int16_t>(Le16(b, 91)),
                b[111] ? "" : " (not editable)");
  out += Format("  Log Path        %s\n", Shown(ShortString(b, 4, 39)).c_str());
  out += Format("  KOVA Database   %s\n", Shown(ShortString(b, 44, 39)).c_str());
  out += Format("  Basic Security  %u\n", b[87]);
  out += Format("  Page Length     %u\n", b[84]);
  out += Format("  Protocol        %s\n", Char(b[88]).c_str());
  out += Format("  Expert Mode     %s\n", Char(b[89]).c_str());
  out += Format("  Delete Flag     %s\n", Char(b[90]).c_str());
  out += Format("  User flags      %02X, second flags %02X\n", b[85], b[86]);
  out += Format("  Identification  %s\n",
                Shown(common::UnscrambleText(ShortString(b, 102, 8))).c_str());
  return out;
}

std::string DumpPcboardDatFile(const Bytes& b) {
  std::string out = "PCBOARD.DAT\n";
  std::size_t number = 1;
  std::string line;
  // Runs one step past the last byte, so that a final line without a newline is also closed and
  // looked at. Lines count from 1, and a file too short to reach one of the wanted lines just
  // omits it.
  for (std::size_t i = 0; i <= b.size(); ++i) {
    if (i < b.size() && b[i] != '\n') {
      if (b[i] != '\r') line += static_cast<char>(b[i]);
      continue;
    }
    if (number == 28) out += "  line  28, index directory:  " + Shown(line) + "\n";
    if (number == 29) out += "  line  29, USERS:            " + Shown(line) + "\n";
    if (number == 180) out += "  line 180, information file: " + Shown(line) + "\n";
    if (number == 219)
      out += "  line 219, USERS encrypted:  " + std::string(line == "-1" ? "yes" : "no") + "\n";
    line.clear();
    ++number;
  }
  return out;
}

const char* StatusMeaning(unsigned status) {
  switch (status) {
    case 0:
      return "ignored";
    case 1:
      return "refresh, site password";
    case 2:
      return "refresh";
    case 3:
      return "reset, site password";
    case 4:
      return "reset";
    case 5:
      return "delete";
    default:
      return "no action";
  }
}

std::string DumpTransferFile(const Bytes& b) {
  std::string out;
  std::size_t at = 0;
  // Reads one record at `at`: a count byte, that many length-prefixed texts, then `fixed` bytes.
  // With one text of 3 letters and 11 fixed bytes it moves on by 1 + 1 + 3 + 11 = 16. It returns
  // false when the file ends first; `fields` may then be partly filled, and both callers stop
  // there.
  auto record = [&](std::size_t fixed, std::vector<std::string>* fields, Bytes* block) {
    if (at >= b.size()) return false;
    const std::size_t count = b[at++];
    for (std::size_t i = 0; i < count; ++i) {
      // The first test keeps `at` below b.size(), so the unsigned subtraction in the second cannot
      // wrap.
      if (at >= b.size() || b.size() - at - 1 < b[at]) return false;
      const std::size_t n = b[at++];
      fields->emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at),
                           b.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    if (b.size() - at < fixed) return false;
    block->assign(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(at + fixed));
    at += fixed;
    return true;
  };
  const char* headers[] = {"identification", "build date", "announced users"};
  // The three header records carry no fixed bytes. The first two hold scrambled text; the
  // announced count is plain and is not compared with the number of records found.
  for (int h = 0; h < 3; ++h) {
    std::vector<std::string> fields;
    Bytes block;
    if (!record(0, &fields, &block)) return out + "  (the file ends inside its header)\n";
    const std::string first = fields.empty() ? "" : fields[0];
    out += Format("%-16s %s\n", headers[h],
                  Shown(h < 2 ? common::UnscrambleText(first) : first).c_str());
  }
  std::size_t n = 0;
  // A complete record takes at least 12 bytes, the count byte and the 11 fixed ones, so the loop
  // always moves on. A cut record ends the dump with the users read so far and no total.
  while (at < b.size()) {
    std::vector<std::string> fields;
    Bytes f;
    if (!record(11, &fields, &f))
      return out + Format("  (the file ends inside user record %zu)\n", n + 1);
    ++n;
    const std::string name = fields.empty() ? "" : common::UnscrambleText(fields[0]);
    // The 11 fixed bytes are number 0-3, security 4-5, expiry 6-9 and status 10, each unscrambled
    // by itself.
    const auto number = static_cast<std::int32_t>(
        common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(&f[0], 4)));
    const auto security = common::UnscrambleNumber<2>(std::span<const std::uint8_t, 2>(&f[4], 2));
    const auto expiry = static_cast<std::int32_t>(
        common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(&f[6], 4)));
    const auto status = common::UnscrambleNumber<1>(std::span<const std::uint8_t, 1>(&f[10], 1));
    out += Format("%5zu  %-30s number %8d  security %5u  expires %s  status %u (%s)%s\n", n,
                  Shown(name).c_str(), number, security, common::PackedToDateText(expiry).c_str(),
                  status, StatusMeaning(status),
                  fields.size() > 1 ? Format(", %zu more texts", fields.size() - 1).c_str() : "");
  }
  return out + Format("%zu user records\n", n);
}

std::string DumpKovaFile(const Bytes& b) {
  std::string out = Format("KOVA database: %zu records of 51 bytes\n", b.size() / 51);
  // The 51 bytes are a length byte and 35 of name, then from offset 36 the date added, the expiry,
  // the number, the security and the status. Unlike in the transfer file, only the number is
  // unscrambled; the rest is read as it stands.
  for (std::size_t at = 0; at + 51 <= b.size(); at += 51) {
    const std::size_t length = std::min<std::size_t>(b[at], 35);
    const std::string name(b.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           b.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
    const auto number = static_cast<std::int32_t>(
        common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(&b[at + 44], 4)));
    out += Format("  %-35s number %8d  added %s  expires %s  security %5u  status %u\n",
                  Shown(name).c_str(), number,
                  common::PackedToDateText(static_cast<std::int32_t>(Le32(b, at + 36))).c_str(),
                  common::PackedToDateText(static_cast<std::int32_t>(Le32(b, at + 40))).c_str(),
                  Le16(b, at + 48), b[at + 50]);
  }
  if (b.size() % 51) out += Format("  and a partial record of %zu bytes\n", b.size() % 51);
  return out;
}

}  // namespace

std::optional<DumpKind> DumpKindOf(const std::string& path, const std::string& word) {
  // A given word decides alone: an unknown one yields nullopt and the name is not consulted.
  // Without a word there is always a kind, on which main relies when it prints argv[3] in its
  // error.
  if (!word.empty()) {
    const std::pair<const char*, DumpKind> words[] = {
        {"users", DumpUsers},    {"info", DumpInfo},    {"index", DumpIndex}, {"cfg", DumpConfig},
        {"dat", DumpPcboardDat}, {"kva", DumpTransfer}, {"kdb", DumpKova}};
    for (const auto& [w, kind] : words) {
      if (word == w) return kind;
    }
    return std::nullopt;
  }
  const std::string name = BaseName(path);
  if (name == "TALVORN.CFG") return DumpConfig;
  if (name == "PCBOARD.DAT") return DumpPcboardDat;
  if (name.ends_with(".KVA")) return DumpTransfer;
  if (name == "USERS.KDB" || name == "USERS.NEW" || name.ends_with(".KDB")) return DumpKova;
  if (name.size() == 8 && name.starts_with("PCBNDX.")) return DumpIndex;
  if (name.ends_with(".INF")) return DumpInfo;
  return DumpUsers;
}

std::string DumpFile(const std::string& path, DumpKind kind) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path + "\n";
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  switch (kind) {
    case DumpUsers:
      return DumpUsersFile(b);
    case DumpInfo:
      return DumpInfoFile(b);
    case DumpIndex:
      return DumpIndexFile(BaseName(path), b);
    case DumpConfig:
      return DumpConfigFile(b);
    case DumpPcboardDat:
      return DumpPcboardDatFile(b);
    case DumpTransfer:
      return DumpTransferFile(b);
    case DumpKova:
      return DumpKovaFile(b);
  }
  return {};
}

}  // namespace talvkit
