// DOS path texts -> host paths. A drive letter names a host directory through DOS_DRIVE_X (on
// Windows, when that is not set, the drive itself); a path starting with a backslash starts at
// the root of drive C, the drive DOS starts from (DOS_DRIVE_C, or the host's "/" when that is not
// set, which on Windows is the current drive's root); a path starting with "/" is already a
// host path. Each component that exists is then matched, exact name first, else without regard
// to letter case; from the first one that does not exist on, the rest stays as given.
#include "platform/dos_path.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// native: a drive without a setting is the host's own drive of that letter, where the host has
// drives (Windows).
std::optional<std::string> DriveDirectory(char letter, System& system, bool native) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::optional<std::string> dir = system.Environment(std::string("DOS_DRIVE_") + upper);
#ifdef _WIN32
  if ((!dir || dir->empty()) && native) return std::string(1, upper) + ":/";
#else
  (void)native;
#endif
  if (!dir || dir->empty()) return std::nullopt;
  while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
  return dir;
}

// Where a DOS path starts on the host, and the slashed path that follows from there.
struct PathStart {
  std::string base;  // empty: relative to the current directory
  std::string rest;
};

// "C:\PCB" -> DOS_DRIVE_C's directory and "/PCB"; "\PCB" starts at the root of drive C, "/srv"
// at the host's "/", "PCB" in the current directory. nullopt when the drive names no directory.
std::optional<PathStart> StartOf(std::string_view dos_path, System& system) {
  std::string text(dos_path);
  const bool dos_root = !text.empty() && text[0] == '\\';
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    const std::optional<std::string> drive = DriveDirectory(text[0], system, /*native=*/true);
    if (!drive) return std::nullopt;
    return PathStart{*drive, text.substr(2)};
  }
  if (dos_root) return PathStart{DriveDirectory('C', system, /*native=*/false).value_or("/"), text};
  if (!text.empty() && text[0] == '/') return PathStart{"/", text};
  return PathStart{"", text};
}

// The name of part in the directory path: the exact name when it exists, else the first name in
// byte order that differs only in letter case; nullopt when there is neither.
std::optional<std::string> ExistingName(const std::string& path, const std::string& part,
                                        FileSystem& files) {
  FileInfo info;
  if (files.Stat(Join(path, part), &info) == 0) return part;
  std::vector<std::string> names;
  if (files.List(path.empty() ? "." : path, &names) != 0) return std::nullopt;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (SameIgnoringCase(name, part)) return name;
  }
  return std::nullopt;
}

}  // namespace

// Each component of rest under base, matched while it exists; "." and ".." as given.
std::string DosPathResolver::MatchComponents(const std::string& base, const std::string& rest) {
  std::string path = base;
  bool matching = true;
  for (const std::string& part : Components(rest)) {
    std::optional<std::string> name;
    if (matching && part != "." && part != "..") {
      const std::string key = Join(path, part);
      auto found = matched_.find(key);
      if (found == matched_.end()) {
        found = matched_.emplace(key, ExistingName(path, part, files_)).first;
      }
      name = found->second;
      matching = name.has_value();  // nothing below a missing component exists either
    }
    path = Join(path, name.value_or(part));
  }
  return path;
}

std::optional<std::string> DosPathResolver::Resolve(std::string_view dos_path) {
  const std::optional<PathStart> start = StartOf(dos_path, system_);
  if (!start) return std::nullopt;
  return MatchComponents(start->base, start->rest);
}

std::optional<std::string> ResolveDosPath(std::string_view dos_path, System& system,
                                          FileSystem& files) {
  return DosPathResolver(system, files).Resolve(dos_path);
}

}  // namespace platform
