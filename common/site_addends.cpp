// Reading the operator's TALVORN.ADD: exactly 80 lines, each a decimal number 0..4294967295
// (digits only, blanks or tabs around it allowed), lines ending in LF or CR LF, the last line's
// end optional. The file is refused whole when anything else is in it, when users other than its
// owner may read or write it, when another account owns it or may change its folder, or when it
// is a link to nothing or not a regular file; a refused file is never half-used.
#include "common/site_addends.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "common/settings_trust.h"

namespace common {

// Builds a table from values the loader has checked.
struct SiteAddendLoader {
  static SiteAddendTable Make(const std::array<std::uint32_t, kSiteCount>& values) {
    SiteAddendTable table;
    table.values_ = values;
    return table;
  }
};

namespace {

// Far more than 80 numbers of 10 digits need; a larger file is not an addend file.
constexpr std::size_t kMaxFileBytes = 16 * 1024;

constexpr std::size_t kCount = kSiteCount;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line without its line end: a number 0..4294967295, blanks around it allowed.
bool ParseLine(std::string_view line, std::uint32_t* value) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.empty()) return false;
  std::uint64_t number = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > 0xFFFFFFFFull) return false;
  }
  *value = static_cast<std::uint32_t>(number);
  return true;
}

bool ParseTable(std::string_view text, std::array<std::uint32_t, kSiteCount>* values) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);  // the last line's end
  std::size_t count = 0;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::uint32_t value = 0;
    if (count == kCount || !ParseLine(line, &value)) return false;
    (*values)[count++] = value;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return count == kCount;
}

// Bytes read from an open file, at most kMaxFileBytes + 1; the errno of a read that failed.
int ReadUpTo(platform::FileSystem& files, int handle, std::string* text) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  while (bytes.size() <= kMaxFileBytes) {
    std::size_t got = 0;
    if (const int error = files.Read(handle, bytes.size(), buffer, &got)) return error;
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  text->assign(bytes.begin(), bytes.end());
  return 0;
}

// A refusal: the built-in table stands in, and is never used.
SiteAddends Refused(SiteAddendSource source, int error = 0, std::string problem = {}) {
  SiteAddends refused;
  refused.source = source;
  refused.error = error;
  refused.problem = std::move(problem);
  return refused;
}

}  // namespace

std::optional<std::uint32_t> SiteAddendTable::Addend(int site) const {
  if (site < 1 || site > kSiteCount) return std::nullopt;
  return values_[static_cast<std::size_t>(site - 1)];
}

SiteAddends LoadSiteAddends(platform::FileSystem& files, const std::string& path,
                            std::uint32_t user) {
  platform::FileInfo name;
  const int name_error = files.LinkStat(path, &name);
  if (name_error == ENOENT) return {};
  if (name_error != 0) return Refused(AddendsUnreadable, name_error);
  int handle = -1;
  if (const int error = files.Open(path, platform::OpenRead, &handle)) {
    if (error == ENOENT && name.is_link) return Refused(AddendsDangling);
    if (error == platform::kErrorNotRegular) return Refused(AddendsNotRegular);
    return Refused(AddendsUnreadable, error);
  }
  platform::FileInfo info;
  std::string text;
  SiteAddendSource refusal = AddendsFromFile;
  std::string problem;
  SettingsCheck trust;
  int error = files.Info(handle, &info);
  if (error != 0) {
    refusal = AddendsUnreadable;
  } else if (info.uid != 0 && info.uid != user) {
    refusal = AddendsForeign;
    problem = "owned by user " + std::to_string(info.uid);
  } else if ((info.mode & 066) != 0) {
    refusal = AddendsExposed;
  } else if (trust = CheckSettingsFile(files, path, info, user); trust.trust != SettingsTrusted) {
    refusal = AddendsOpenFolder;
    problem = trust.problem;
  } else if ((error = ReadUpTo(files, handle, &text)) != 0) {
    refusal = AddendsUnreadable;
  }
  if (const int close_error = files.Close(handle); close_error != 0 && refusal == AddendsFromFile) {
    refusal = AddendsUnreadable;
    error = close_error;
  }
  if (refusal != AddendsFromFile) return Refused(refusal, error, problem);
  std::array<std::uint32_t, kSiteCount> values{};
  if (text.size() > kMaxFileBytes || !ParseTable(text, &values)) return Refused(AddendsMalformed);
  SiteAddends loaded;
  loaded.source = AddendsFromFile;
  loaded.table = SiteAddendLoader::Make(values);
  return loaded;
}

}  // namespace common
