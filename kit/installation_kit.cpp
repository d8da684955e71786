// Building the files of a test installation byte by byte, and writing them under a directory.
#include "kit/installation_kit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/banner.h"
#include "common/codec.h"
#include "common/dates.h"
#include "common/kova_layout.h"
#include "common/little_endian.h"
#include "common/pcboard_layout.h"
#include "common/random.h"
#include "common/textfields.h"
#include "config/config_record.h"

namespace talvkit {
namespace {

using common::kUserNameWidth;
using common::kUsersRecordSize;

// The field must lie wholly inside bytes; subspan does not check this.
void PutField(Bytes& bytes, std::size_t at, std::size_t width, std::string_view text) {
  common::TextToField(text, std::span(bytes).subspan(at, width));
}

// Every byte differs from its neighbours and from the same byte of the next record.
std::uint8_t Pattern(std::size_t record, std::size_t offset) {
  // The values run from 1 to 251, so a zero byte never comes from the pattern. Record 0 starts 12,
  // 19, 26 and record 1 starts with 49: a step of 7 along the record and of 37 between records,
  // before the remainder.
  return static_cast<std::uint8_t>((record * 37 + offset * 7 + 11) % 251 + 1);
}

// The cut comes before the trim, because cutting at 25 can leave a blank at the end: 24 letters, a
// blank and a second word become just the 24 letters.
std::string IndexName(const std::string& name) {
  std::string_view text = name;
  text = text.substr(0, kUserNameWidth);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return common::UpperCase(text);
}

// Codes below "A", such as digits and blanks, go to file A and codes above "Z" to file Z. This
// keeps the subscript in MakeIndex within 0 to 25.
char IndexLetterOf(std::uint8_t c) {
  if (c <= 'A') return 'A';
  if (c >= 'Z') return 'Z';
  return static_cast<char>(c);
}

// Positions count from 0 and blocks from 1, so the first user gets block 1 by default. A number
// given explicitly is used as it is, even 0 or one that another user has.
std::uint32_t InfoRecordOf(const BoardUser& user, std::size_t position) {
  return user.info_record.value_or(static_cast<std::uint32_t>(position + 1));
}

// The length is stored in one byte, so a text may have at most 255 bytes.
void PutText(Bytes& out, std::string_view text) {
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

#ifdef _WIN32
void MakeDirectory(const std::string& path) { ::mkdir(path.c_str()); }
#else
void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0755); }
#endif

// Makes each parent before its child, "a" before "a/b". Results are ignored because a directory
// that already exists is normal; if one really could not be made, WriteBytes throws later. Only
// "/" separates names here.
void MakeDirectories(const std::string& path) {
  // Starting at 1 keeps a leading "/" from producing an empty name.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') MakeDirectory(path.substr(0, at));
  }
}

}  // namespace

std::string BuildIdentWord() { return std::string(common::BuiltInIdentWord()); }

std::string BuildDateText() {
  common::Random random(1);
  const common::Banner banner =
      common::UnscrambleBanner(common::BuiltInBannerBlock(), false, random);
  return common::UnscrambleText(banner.build_date);
}

// Calendar days are counted from the local date, not seconds from the present time, so the hour of
// the run and clock changes do not shift the result. Negative days lie in the past.
std::int32_t PackedDateInDays(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  using namespace std::chrono;
  // std::tm counts years from 1900 and months from 0, hence the two corrections.
  const year_month_day today{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)},
                             day{unsigned(local.tm_mday)}};
  // Going through sys_days carries over month and year ends: December 31 plus 1 gives January 1 of
  // the next year.
  const year_month_day then{sys_days{today} + std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", unsigned{then.month()}, unsigned{then.day()},
                int{then.year()});
  return common::DateTextToPacked(text);
}

// Built from PackedDateInDays, so a board date and a transfer date with the same offset mean the
// same day.
std::string PcbDateInDays(int days) {
  return common::DateTextToPcbDate(common::PackedToDateText(PackedDateInDays(days)));
}

Bytes MakeUsers(const std::vector<BoardUser>& users) {
  Bytes bytes(users.size() * kUsersRecordSize);
  for (std::size_t i = 0; i < users.size(); ++i) {
    const BoardUser& user = users[i];
    const std::size_t at = i * kUsersRecordSize;
    // The pattern fills the whole record first and the named fields then overwrite their parts;
    // the other way round it would wipe them out.
    for (std::size_t j = 0; j < kUsersRecordSize; ++j) bytes[at + j] = Pattern(i, j);
    using namespace common::users_offset;
    PutField(bytes, at + UserName, kUserNameWidth, user.name);
    PutField(bytes, at + Password, common::kPasswordWidth, user.password);
    bytes[at + SecurityLevel] = user.security;
    PutField(bytes, at + ExpiryDate, common::kPcbDateWidth, user.expiry);
    bytes[at + ExpiredSecurityLevel] = user.expired_security;
    bytes[at + DeleteFlag] = static_cast<std::uint8_t>(user.delete_flag);
    common::WriteLe32(bytes, at + InfoRecord, InfoRecordOf(user, i));
  }
  return bytes;
}

Bytes MakeInfo(const Installation& installation) {
  const std::size_t block = installation.info_block_size;
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < installation.users.size(); ++i) {
    // The file must reach the highest block a user names, which need not be the number of users:
    // two users naming blocks 1 and 9 need nine blocks.
    highest = std::max(highest, InfoRecordOf(installation.users[i], i));
  }
  const std::size_t blocks = std::size_t{highest} + installation.extra_info_blocks;
  // User blocks begin after the header and the entry table. With three users, default numbers and
  // 128-byte blocks, 384 bytes follow from here, plus any extra and partial ones.
  const std::size_t start =
      common::kInfoHeaderSize + std::size_t{installation.info_entries} * common::kInfoEntrySize;
  Bytes bytes(start + blocks * block + installation.info_partial_bytes);
  // The pattern's record changes every 97 bytes instead of at block borders, so neighbouring
  // 128-byte blocks differ. The header fields and names are written over it afterwards.
  for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = Pattern(j / 97, j % 97);
  common::WriteLe16(bytes, common::info_offset::EntryCount, installation.info_entries);
  common::WriteLe32(bytes, common::info_offset::BlockSize, installation.info_block_size);
  for (std::size_t i = 0; i < installation.users.size(); ++i) {
    const std::size_t k = InfoRecordOf(installation.users[i], i);
    // Block 0 would make k - 1 wrap around, and a block shorter than a name would let the name run
    // into the next one. Such users get no name here, and their bytes keep the pattern.
    if (k < 1 || k > blocks || block < kUserNameWidth) continue;
    PutField(bytes, start + (k - 1) * block, kUserNameWidth, IndexName(installation.users[i].name));
  }
  return bytes;
}

// Each entry is 27 bytes: a two-byte record number counted from 1, then the 25-byte name. The
// number limits a consistent index to 65535 users.
std::array<Bytes, 26> MakeIndex(const std::vector<BoardUser>& users) {
  struct Entry {
    std::uint16_t record;
    std::array<std::uint8_t, kUserNameWidth> name;
  };
  std::array<std::vector<Entry>, 26> files;
  for (std::size_t i = 0; i < users.size(); ++i) {
    Entry entry{static_cast<std::uint16_t>(i + 1), {}};
    common::TextToField(IndexName(users[i].name), entry.name);
    // The letter is taken from the padded field, so an empty name has a blank to read and goes to
    // file A.
    files[static_cast<std::size_t>(IndexLetterOf(entry.name[0]) - 'A')].push_back(entry);
  }
  std::array<Bytes, 26> index;
  for (std::size_t f = 0; f < files.size(); ++f) {
    // Names compare as whole padded fields, byte by byte. The stable sort leaves equal names in
    // record order, so the output is the same each time.
    std::stable_sort(files[f].begin(), files[f].end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : files[f]) {
      common::AppendLe16(index[f], entry.record);
      index[f].insert(index[f].end(), entry.name.begin(), entry.name.end());
    }
  }
  return index;
}

Bytes MakeConfig(const ConfigSpec& config) {
  // A fixed seed makes equal specifications give equal bytes.
  common::Random random(7);
  talvcfg::ConfigRecord record = talvcfg::ConfigRecord::Defaults(
      common::ScrambleText(config.ident_word.value_or(BuildIdentWord()), random));
  record.SetSiteNumber(config.site);
  record.SetBasicSecurity(config.basic_security);
  record.SetPageLength(config.page_length);
  record.SetUserFlags(config.user_flags);
  record.SetUserFlags2(config.user_flags2);
  record.SetProtocol(config.protocol);
  record.SetExpertMode(config.expert_mode);
  record.SetDeleteFlag(config.delete_flag);
  record.SetLogPath(config.log_path);
  record.SetKovaPath(config.kova_path);
  return Bytes(record.bytes().begin(), record.bytes().end());
}

// A record is a count of texts, then each text behind its length byte. Three one-text records
// lead: identification word, build date and user count. User records add a fixed block after their
// texts. One generator serves all the texts, so adding or reordering a ScrambleText call changes
// the bytes after it.
Bytes MakeTransfer(const Installation& installation) {
  common::Random random(installation.seed);
  Bytes out;
  const std::string word = installation.config.ident_word.value_or(BuildIdentWord());
  out.push_back(1);
  PutText(out, common::ScrambleText(word, random));
  out.push_back(1);
  PutText(out, common::ScrambleText(installation.build_date.value_or(BuildDateText()), random));
  out.push_back(1);
  // The count is written as plain digits and may be set apart from the real number of users, for a
  // file that contradicts itself.
  PutText(out, std::to_string(installation.announced.value_or(
                   static_cast<int>(installation.transfer.size()))));
  for (const KvaUser& user : installation.transfer) {
    // The name counts too: two extra fields give 3.
    out.push_back(static_cast<std::uint8_t>(1 + user.extra_fields.size()));
    PutText(out, common::ScrambleText(user.name, random));
    for (const std::string& field : user.extra_fields) PutText(out, field);
    const auto number = common::ScrambleNumber<4>(static_cast<std::uint32_t>(user.number));
    const auto security = common::ScrambleNumber<2>(user.security);
    const auto expiry = common::ScrambleNumber<4>(static_cast<std::uint32_t>(user.expiry));
    const auto status = common::ScrambleNumber<1>(user.status);
    // Bytes of the block that no field below covers stay zero.
    std::array<std::uint8_t, common::kFixedBlockSize> fixed{};
    std::copy(number.begin(), number.end(), fixed.begin() + common::fixed_offset::UserNumber);
    std::copy(security.begin(), security.end(),
              fixed.begin() + common::fixed_offset::SecurityLevel);
    std::copy(expiry.begin(), expiry.end(), fixed.begin() + common::fixed_offset::ExpiryDate);
    std::copy(status.begin(), status.end(), fixed.begin() + common::fixed_offset::Status);
    out.insert(out.end(), fixed.begin(), fixed.end());
  }
  return out;
}

std::string MakePcboardDat(const std::string& index_directory, const std::string& users,
                           const std::string& info, bool encrypted) {
  std::string text;
  using namespace common::pcboard_dat_line;
  for (int line = 1; line <= UsersEncrypted; ++line) {
    if (line == IndexDirectory) {
      text += index_directory;
    } else if (line == UsersFile) {
      text += users;
    } else if (line == InfoFile) {
      text += info;
    } else if (line == UsersEncrypted) {
      text += encrypted ? "-1" : "0";
    } else if (line == 1) {
      text += "*** PCBoard Version 15.22 data file";
    } else {
      text += std::to_string(line % 7 == 0 ? 0 : line);
    }
    text += "\r\n";
  }
  return text;
}

// Only builds the contents in memory. Keys are host paths in either path style, and paths may be
// null when the caller doesn't need them.
std::map<std::string, Bytes> InstallationFiles(const Installation& installation,
                                               const std::string& root, InstalledPaths* paths) {
  InstalledPaths where;
  where.root = root;
  where.pcb = root + "/PCB";
  const std::string main = where.pcb + "/MAIN";
  where.users = main + "/USERS";
  where.info = main + "/USERS.INF";
  where.index_directory = main + "/";
  where.transfer = root + "/USERS.KVA";
  where.config = root + "/TALVORN.CFG";
  std::string dat;
  // Only the text of PCBOARD.DAT and the environment change to DOS style. DOS_DRIVE_C makes C:\PCB
  // lead back to root/PCB, where the files really are.
  if (installation.dos_paths) {
    where.env["DOS_DRIVE_C"] = root;
    where.env["PCB"] = "C:\\PCB";
    dat = MakePcboardDat("C:\\PCB\\MAIN\\", "C:\\PCB\\MAIN\\USERS", "C:\\PCB\\MAIN\\USERS.INF",
                         installation.encrypted);
  } else {
    where.env["PCB"] = where.pcb;
    dat = MakePcboardDat(where.index_directory, where.users, where.info, installation.encrypted);
  }
  std::map<std::string, Bytes> files;
  files[where.pcb + "/PCBOARD.DAT"] = Bytes(dat.begin(), dat.end());
  files[where.users] = MakeUsers(installation.users);
  files[where.info] = MakeInfo(installation);
  const std::array<Bytes, 26> index = MakeIndex(installation.users);
  // A letter without users still gets its file, with no bytes in it.
  for (std::size_t f = 0; f < index.size(); ++f) {
    files[where.index_directory + "PCBNDX." + static_cast<char>('A' + f)] = index[f];
  }
  files[where.config] = MakeConfig(installation.config);
  files[where.transfer] = MakeTransfer(installation);
  if (paths) *paths = where;
  return files;
}

InstalledPaths WriteInstallation(const Installation& installation, const std::string& root) {
  InstalledPaths paths;
  MakeDirectories(root);
  // The root is made absolute so that the returned paths hold from any current directory, and
  // generic_string gives the "/" that MakeDirectories splits at.
  const std::map<std::string, Bytes> files = InstallationFiles(
      installation, std::filesystem::absolute(root).lexically_normal().generic_string(), &paths);
  // The index directory is the deepest one, so making it also makes PCB, and each file then has
  // its directory.
  MakeDirectories(paths.index_directory);
  for (const auto& [path, bytes] : files) WriteBytes(path, bytes);
  return paths;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": " + std::strerror(errno));
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the test has to follow it; a full disk may show
  // only then.
  out.close();
  if (!out) throw std::runtime_error(path + ": " + std::strerror(errno));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

}  // namespace talvkit
