// DOS path texts -> host paths. A drive letter names a host directory through DOS_DRIVE_X; a
// path starting with a backslash starts at the root of drive C, the drive DOS starts from
// (DOS_DRIVE_C, or the host's "/" when that is not set); a path starting with "/" is already a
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

std::optional<std::string> DriveDirectory(char letter, System& system) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::optional<std::string> dir = system.Environment(std::string("DOS_DRIVE_") + upper);
  if (!dir || dir->empty()) return std::nullopt;
  while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
  return dir;
}

}  // namespace

std::optional<std::string> ResolveDosPath(std::string_view dos_path, System& system,
                                          FileSystem& files) {
  std::string text(dos_path);
  const bool dos_root = !text.empty() && text[0] == '\\';
  std::replace(text.begin(), text.end(), '\\', '/');

  std::string base;  // empty: relative to the current directory
  std::string rest = text;
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    const std::optional<std::string> drive = DriveDirectory(text[0], system);
    if (!drive) return std::nullopt;
    base = *drive;
    rest = text.substr(2);
  } else if (dos_root) {
    base = DriveDirectory('C', system).value_or("/");
  } else if (!text.empty() && text[0] == '/') {
    base = "/";
  }

  std::string path = base;
  bool matching = true;
  std::vector<std::string> names;
  for (const std::string& part : Components(rest)) {
    if (part == "." || part == "..") {
      path = Join(path, part);
      continue;
    }
    const std::string exact = Join(path, part);
    FileInfo info;
    if (!matching || files.Stat(exact, &info) == 0) {
      path = exact;
      continue;
    }
    std::string found;
    if (files.List(path.empty() ? "." : path, &names) == 0) {
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (SameIgnoringCase(name, part)) {
          found = name;
          break;
        }
      }
    }
    if (found.empty()) {
      matching = false;  // nothing below a missing component exists either
      path = exact;
    } else {
      path = Join(path, found);
    }
  }
  return path;
}

}  // namespace platform
