// Printing each kind of file.
#include "kit/kit_dump.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>

#include "common/codec.h"
#include "common/dates.h"
#include "common/kova_layout.h"
#include "common/little_endian.h"
#include "common/pcboard_layout.h"
#include "common/textfields.h"
#include "config/config_record.h"
#include "kit/installation_kit.h"
#include "platform/cp437.h"

namespace talvkit {
namespace {

using common::ReadLe16;
using common::ReadLe32;

// Cuts `width` bytes out at `at`, drops the field's padding through FieldToText, then converts to
// UTF-8. It checks no bounds: at + width must lie inside b, which the callers ensure by walking
// whole records only.
std::string Text(const Bytes& b, std::size_t at, std::size_t width) {
  return platform::Cp437TextToUtf8(common::FieldToText(std::span(b).subspan(at, width)));
}

std::string Shown(std::string_view cp437) { return platform::Cp437TextToUtf8(cp437); }

// Shows a one-byte flag as stored; a zero byte, which has no printable form, becomes a word.
std::string Char(std::uint8_t c) {
  if (c == 0) return "(none)";
  return Shown(std::string(1, static_cast<char>(c)));
}

// The values go through C varargs, so strings must be passed as c_str(). A result longer than 511
// bytes is cut to fit the buffer.
std::string Format(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// The last part of the path, upper-cased so that DumpKindOf can compare names whatever their case:
// "/tmp/users.kva" gives "USERS.KVA", and a path without a slash is taken whole.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return common::UpperCase(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string DumpUsersFile(const Bytes& b) {
  using namespace common::users_offset;
  constexpr std::size_t kSize = common::kUsersRecordSize;
  std::string out = Format("USERS: %zu records of %zu bytes", b.size() / kSize, kSize);
  // DumpFile is the one caller and lets SizeProblem refuse a partial record first, so this line
  // serves only if that check is ever loosened.
  if (b.size() % kSize) out += Format(", and a partial record of %zu bytes", b.size() % kSize);
  out += "\n";
  // The test asks for a whole record before any field is read. With 400-byte records, 1000 bytes
  // give r = 0 and 1 (ending at 400 and 800); r = 2 would end at 1200 and stops the loop.
  for (std::size_t r = 0; r * kSize + kSize <= b.size(); ++r) {
    const std::size_t at = r * kSize;
    // Records are numbered from 1, as the record numbers in the name index are. The expiry date is
    // text here and printed as stored, unlike the packed dates of the transfer and KOVA files.
    out += Format(
        "%5zu  %-25s level %3u  expires %-6s  expired level %3u  delete %s  info block "
        "%u  page %u  protocol %s  expert %s  flags %02X %02X\n",
        r + 1, Text(b, at + UserName, common::kUserNameWidth).c_str(), b[at + SecurityLevel],
        Text(b, at + ExpiryDate, common::kPcbDateWidth).c_str(), b[at + ExpiredSecurityLevel],
        Char(b[at + DeleteFlag]).c_str(), ReadLe32(b, at + InfoRecord), b[at + PageLength],
        Char(b[at + Protocol]).c_str(), Char(b[at + ExpertMode]).c_str(), b[at + PackedFlags],
        b[at + SecondFlags]);
  }
  return out;
}

std::string DumpInfoFile(const Bytes& b) {
  if (b.size() < common::kInfoHeaderSize) {
    return Format("user information file: shorter than its %zu-byte header\n",
                  common::kInfoHeaderSize);
  }
  // Both numbers come from the file and can be anything, so nothing is computed from `block` until
  // the test below has passed. The blocks begin after the header and its table.
  const std::size_t entries = ReadLe16(b, common::info_offset::EntryCount);
  const std::size_t block = ReadLe32(b, common::info_offset::BlockSize);
  const std::size_t start = common::kInfoHeaderSize + entries * common::kInfoEntrySize;
  std::string out =
      Format("user information file: %zu table entries, blocks of %zu bytes\n", entries, block);
  // Guards the next line twice: a size below `start` would wrap the unsigned subtraction, and a
  // block of 0 would divide by zero.
  if (b.size() < start || block == 0) return out + "  (the table or the block size is damaged)\n";
  // With no table entries, a 16-byte header and blocks of 128, a file of 400 bytes has (400 - 16)
  // / 128 = 3 whole blocks.
  const std::size_t whole = (b.size() - start) / block;
  out += Format("  %zu whole blocks", whole);
  if ((b.size() - start) % block)
    out += Format(", then %zu bytes of a partial block", (b.size() - start) % block);
  out += "\n";
  for (std::size_t k = 0; k < whole; ++k) {
    // A block opens with the user's name. The smaller of the two widths keeps the read inside the
    // block when the header gives blocks shorter than a name.
    out += Format("%5zu  %s\n", k + 1,
                  Text(b, start + k * block, std::min(common::kUserNameWidth, block)).c_str());
  }
  return out;
}

// `name` only heads the listing, to tell which of the index files this is. Entries are printed in
// file order and not sorted, so the order a lookup meets is what shows.
std::string DumpIndexFile(const std::string& name, const Bytes& b) {
  using namespace common::index_offset;
  constexpr std::size_t kSize = common::kIndexEntrySize;
  std::string out = Format("%s: %zu entries\n", name.c_str(), b.size() / kSize);
  // Steps by whole entries: at 27 bytes each, 60 bytes give two entries, at 0 and 27, and 6 bytes
  // left over.
  for (std::size_t at = 0; at + kSize <= b.size(); at += kSize) {
    out += Format("  record %5u  %s\n", ReadLe16(b, at + RecordNumber),
                  Text(b, at + Name, common::kUserNameWidth).c_str());
  }
  if (b.size() % kSize) out += Format("  and a partial entry of %zu bytes\n", b.size() % kSize);
  return out;
}

std::string DumpConfigFile(const Bytes& b) {
  if (b.size() < talvcfg::kConfigRecordSize) {
    return Format("TALVORN.CFG: %zu bytes, shorter than its record\n", b.size());
  }
  talvcfg::ConfigRecord::Bytes bytes;
  // Only the record's own length is copied, so a longer file is accepted and its tail ignored. The
  // size test above must come first, or copy_n would read past the end of b.
  std::copy_n(b.begin(), bytes.size(), bytes.begin());
  const talvcfg::ConfigRecord record(bytes);
  std::string out = "TALVORN.CFG\n";
  out += Format("  Site Number     %d%s\n", record.SiteNumber(),
                record.SiteEditable() ? "" : " (not editable)");
  out += Format("  Log Path        %s\n", Shown(record.LogPath()).c_str());
  out += Format("  KOVA Database   %s\n", Shown(record.KovaPath()).c_str());
  out += Format("  Basic Security  %u\n", record.BasicSecurity());
  out += Format("  Page Length     %u\n", record.PageLength());
  out += Format("  Protocol        %s\n", Char(record.Protocol()).c_str());
  out += Format("  Expert Mode     %s\n", Char(record.ExpertMode()).c_str());
  out += Format("  Delete Flag     %s\n", Char(record.DeleteFlag()).c_str());
  out += Format("  User flags      %02X, second flags %02X\n", record.UserFlags(),
                record.UserFlags2());
  // The identification is stored scrambled. It is unscrambled first and converted to UTF-8 after,
  // because the unscrambling works on the stored bytes.
  out +=
      Format("  Identification  %s\n", Shown(common::UnscrambleText(record.IdentString())).c_str());
  return out;
}

std::string DumpPcboardDatFile(const Bytes& b) {
  std::string out = "PCBOARD.DAT\n";
  using namespace common::pcboard_dat_line;
  // Lines count from 1, to match the line numbers in pcboard_dat_line.
  std::size_t number = 1;
  std::string line;
  for (std::size_t i = 0; i <= b.size(); ++i) {
    if (i < b.size() && b[i] != '\n') {
      // Carriage returns are dropped, or "-1\r" would fail the comparison with "-1" below.
      if (b[i] != '\r') line += static_cast<char>(b[i]);
      continue;
    }
    if (number == IndexDirectory) out += "  line  28, index directory:  " + Shown(line) + "\n";
    if (number == UsersFile) out += "  line  29, USERS:            " + Shown(line) + "\n";
    if (number == InfoFile) out += "  line 180, information file: " + Shown(line) + "\n";
    if (number == UsersEncrypted)
      out += "  line 219, USERS encrypted:  " + std::string(line == "-1" ? "yes" : "no") + "\n";
    line.clear();
    ++number;
  }
  return out;
}

// The result points to a string literal, so it can be handed straight to Format and never needs
// freeing. A status above 5 is shown as no action.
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

// A transfer file's records in turn: a count of texts, each a length byte and its bytes, then
// `fixed` bytes of the record's fixed block.
class TransferRecords {
 public:
  // Keeps a reference, not a copy: the bytes must outlive this reader.
  explicit TransferRecords(const Bytes& b) : b_(b) {}
  // Asked between records, this tells a file that ends cleanly from one cut inside a record, which
  // Next alone reports with the same false.
  bool AtEnd() const { return at_ >= b_.size(); }
  // False when the file ends inside the record.
  bool Next(std::size_t fixed, std::vector<std::string>* fields, Bytes* block) {
    if (at_ >= b_.size()) return false;
    const std::size_t count = b_[at_++];
    for (std::size_t i = 0; i < count; ++i) {
      // The first test keeps the subtraction from wrapping. What follows the length byte must hold
      // the text: with 10 bytes in all, at_ = 7 and a length of 3, only 10 - 7 - 1 = 2 remain, so
      // the record is cut.
      if (at_ >= b_.size() || b_.size() - at_ - 1 < b_[at_]) return false;
      const std::size_t n = b_[at_++];
      // Texts are appended, so the caller passes an empty vector for each record. After a false
      // return it may hold part of a record and at_ stands inside it, so reading must not go on.
      fields->emplace_back(b_.begin() + static_cast<std::ptrdiff_t>(at_),
                           b_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
      at_ += n;
    }
    // at_ is at most the size here, so this cannot wrap. Header records pass a `fixed` of 0 and
    // get an empty block.
    if (b_.size() - at_ < fixed) return false;
    block->assign(b_.begin() + static_cast<std::ptrdiff_t>(at_),
                  b_.begin() + static_cast<std::ptrdiff_t>(at_ + fixed));
    at_ += fixed;
    return true;
  }

 private:
  const Bytes& b_;
  std::size_t at_ = 0;
};

// The three header records' lines; false when the file ends inside them.
bool DumpTransferHeader(TransferRecords& records, std::string& out) {
  const char* headers[] = {"identification", "build date", "announced users"};
  for (int h = 0; h < 3; ++h) {
    std::vector<std::string> fields;
    Bytes block;
    if (!records.Next(0, &fields, &block)) return false;
    const std::string first = fields.empty() ? "" : fields[0];
    // Only the first text of each header record is shown. The first two records hold scrambled
    // text, the third plain text, hence h < 2.
    out += Format("%-16s %s\n", headers[h],
                  Shown(h < 2 ? common::UnscrambleText(first) : first).c_str());
  }
  return true;
}

// The line of user record n: its first text as the name, its fixed block's numbers unscrambled.
std::string TransferUserLine(std::size_t n, const std::vector<std::string>& fields,
                             const Bytes& f) {
  using namespace common::fixed_offset;
  const std::string name = fields.empty() ? "" : common::UnscrambleText(fields[0]);
  // The spans need the full fixed block, which Next has delivered by returning true. The cast to
  // signed makes a value with its top bit set print as negative, as %8d expects.
  const auto number = static_cast<std::int32_t>(
      common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(&f[UserNumber], 4)));
  const auto security =
      common::UnscrambleNumber<2>(std::span<const std::uint8_t, 2>(&f[SecurityLevel], 2));
  const auto expiry = static_cast<std::int32_t>(
      common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(&f[ExpiryDate], 4)));
  const auto status = common::UnscrambleNumber<1>(std::span<const std::uint8_t, 1>(&f[Status], 1));
  // Texts after the name are counted but not printed, which keeps a password out of the listing:
  // three texts give ", 2 more texts".
  return Format("%5zu  %-30s number %8d  security %5u  expires %s  status %u (%s)%s\n", n,
                Shown(name).c_str(), number, security, common::PackedToDateText(expiry).c_str(),
                status, StatusMeaning(status),
                fields.size() > 1 ? Format(", %zu more texts", fields.size() - 1).c_str() : "");
}

std::string DumpTransferFile(const Bytes& b) {
  TransferRecords records(b);
  std::string out;
  // A cut file is still dumped as far as it goes, with a note in the text; DumpFile returns status
  // 0 for it. The header must be read first, since the reader only moves forward.
  if (!DumpTransferHeader(records, out)) return out + "  (the file ends inside its header)\n";
  std::size_t n = 0;
  while (!records.AtEnd()) {
    std::vector<std::string> fields;
    Bytes f;
    // n counts the records already printed, so the cut one is n + 1.
    if (!records.Next(common::kFixedBlockSize, &fields, &f))
      return out + Format("  (the file ends inside user record %zu)\n", n + 1);
    out += TransferUserLine(++n, fields, f);
  }
  return out + Format("%zu user records\n", n);
}

std::string DumpKovaFile(const Bytes& b) {
  using namespace common::kova_offset;
  constexpr std::size_t kSize = common::kKovaRecordSize;
  std::string out = Format("KOVA database: %zu records of %zu bytes\n", b.size() / kSize, kSize);
  for (std::size_t at = 0; at + kSize <= b.size(); at += kSize) {
    // All the room the record has, also past the 25 characters a KOVA entry keeps.
    const std::size_t length = std::min<std::size_t>(b[at + NameLength], common::kKovaNameRoom);
    const std::string name(b.begin() + static_cast<std::ptrdiff_t>(at + NameChars),
                           b.begin() + static_cast<std::ptrdiff_t>(at + NameChars + length));
    // The user number is scrambled in this file, while the dates, security and status are plain.
    const auto number = static_cast<std::int32_t>(
        common::UnscrambleNumber<4>(std::span<const std::uint8_t, 4>(&b[at + UserNumber], 4)));
    const auto added = static_cast<std::int32_t>(ReadLe32(b, at + DateAdded));
    const auto expires = static_cast<std::int32_t>(ReadLe32(b, at + ExpiryDate));
    out += Format("  %-35s number %8d  added %s  expires %s  security %5u  status %u\n",
                  Shown(name).c_str(), number, common::PackedToDateText(added).c_str(),
                  common::PackedToDateText(expires).c_str(), ReadLe16(b, at + SecurityLevel),
                  b[at + Status]);
  }
  if (b.size() % kSize) out += Format("  and a partial record of %zu bytes\n", b.size() % kSize);
  return out;
}

// Why a file of this size can not be of the kind; empty when it can.
std::string SizeProblem(const Bytes& b, DumpKind kind) {
  // An empty file counts as whole, as 0 leaves no remainder, and is dumped with zero records.
  auto whole = [&b](std::size_t record, const char* what) {
    if (b.size() % record == 0) return std::string();
    return Format("%zu bytes are not whole %zu-byte %s", b.size(), record, what);
  };
  switch (kind) {
    case DumpUsers:
      return whole(common::kUsersRecordSize, "USERS records");
    case DumpIndex:
      return whole(common::kIndexEntrySize, "name index entries");
    case DumpKova:
      return whole(common::kKovaRecordSize, "KOVA database records");
    case DumpConfig:
      if (b.size() >= talvcfg::kConfigRecordSize) return "";
      return Format("%zu bytes are fewer than the %zu of TALVORN.CFG's record", b.size(),
                    talvcfg::kConfigRecordSize);
    case DumpInfo: {
      if (b.size() < common::kInfoHeaderSize) {
        return Format("%zu bytes are fewer than a %zu-byte header", b.size(),
                      common::kInfoHeaderSize);
      }
      // The same layout arithmetic as in DumpInfoFile; change the two together.
      const std::size_t start =
          common::kInfoHeaderSize +
          ReadLe16(b, common::info_offset::EntryCount) * common::kInfoEntrySize;
      const std::size_t block = ReadLe32(b, common::info_offset::BlockSize);
      // The order matters: block is tested before it divides, and the size before start is
      // subtracted. With no table and blocks of 128, 400 bytes pass (16 + 3 * 128) and 401 are
      // refused.
      if (block == 0 || b.size() < start || (b.size() - start) % block != 0) {
        return Format("%zu bytes are not a header, its table and whole blocks of %zu bytes",
                      b.size(), block);
      }
      return "";
    }
    case DumpTransfer:
      // Three header records of at least their field count each.
      return b.size() < 3 ? Format("%zu bytes are fewer than a transfer file's header", b.size())
                          : "";
    case DumpPcboardDat:
      return "";
  }
  // Reached only by a value outside the enumeration. Without a default label, a compiler can warn
  // when a new kind is missing from the switch.
  return "";
}

}  // namespace

std::optional<DumpKind> DumpKindOf(const std::string& path, const std::string& word) {
  // A kind word overrides the name. It must match exactly, in lower case, and an unknown one gives
  // nullopt instead of falling back to the name.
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
  // "PCBNDX." is 7 characters, so a size of 8 means exactly one character follows, as in PCBNDX.Q.
  if (name.size() == 8 && name.starts_with("PCBNDX.")) return DumpIndex;
  if (name.ends_with(".INF")) return DumpInfo;
  return DumpUsers;
}

Dump DumpFile(const std::string& path, DumpKind kind) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {{}, path + ": " + std::strerror(errno), 66};
  // Tested before opening, since opening a pipe could block until something writes to it. stat
  // follows links, so a link to a regular file passes.
  if (!S_ISREG(info.st_mode)) return {{}, path + ": not a regular file", 66};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, path + ": " + std::strerror(errno), 66};
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {{}, path + ": " + std::strerror(errno), 66};
  // Must come before the switch: it turns a wrong KIND into status 65 instead of a listing of
  // nonsense.
  if (const std::string problem = SizeProblem(b, kind); !problem.empty()) {
    return {{}, path + ": " + problem + " (another KIND may fit)", 65};
  }
  switch (kind) {
    case DumpUsers:
      return {DumpUsersFile(b), {}, 0};
    case DumpInfo:
      return {DumpInfoFile(b), {}, 0};
    case DumpIndex:
      return {DumpIndexFile(BaseName(path), b), {}, 0};
    case DumpConfig:
      return {DumpConfigFile(b), {}, 0};
    case DumpPcboardDat:
      return {DumpPcboardDatFile(b), {}, 0};
    case DumpTransfer:
      return {DumpTransferFile(b), {}, 0};
    case DumpKova:
      return {DumpKovaFile(b), {}, 0};
  }
  return {};
}

}  // namespace talvkit
