// Reading the compact description.
#include "tools/kit_description.h"

#include <map>
#include <sstream>
#include <vector>

#include "common/dates.h"

namespace talvkit {
namespace {

// Words of a line; a double-quoted word may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  // A quote opens a quoted word only where a word starts: "password=A B" in quotes is one word
  // with its blank kept, while password="A B" splits at the blank into password="A and B".
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
    } else if (line[at] == '"') {
      const std::size_t end = line.find('"', at + 1);
      words.push_back(line.substr(at + 1, end == std::string::npos ? end : end - at - 1));
      at = end == std::string::npos ? line.size() : end + 1;
    } else {
      const std::size_t end = line.find_first_of(" \t", at);
      words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? line.size() : end;
    }
  }
  return words;
}

// Base 0 lets the prefix choose the base: "0x1F" is 31 and "010" is octal 8. Text that does not
// start with a number, or a number too large for long, makes std::stol throw, which
// ParseDescription turns into its error text.
long Number(const std::string& text) { return std::stol(text, nullptr, 0); }

// Ten characters with a dash at index 2 are taken as a date text. Anything else is a number for
// PackedDateInDays, so the default "+30" passes 30.
std::int32_t ExpiryDate(const std::string& text) {
  if (text.size() == 10 && text[2] == '-') return common::DateTextToPacked(text);
  return PackedDateInDays(static_cast<int>(Number(text)));
}

}  // namespace

// Applies each statement to *installation as soon as its line is read. On false, *error names the
// first bad line, and the statements before it are already stored, so the installation is only
// partly filled.
bool ParseDescription(const std::string& text, Installation* installation, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  // Declared outside the try block so that the handler can still name the line; it counts from 1,
  // blank and comment lines included.
  int number = 0;
  try {
    while (std::getline(lines, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t hash = line.find('#');
      // A # starts a comment unless a quote stands before it. With no quote, find gives npos,
      // which is greater than hash, so the line is cut.
      if (hash != std::string::npos && line.find('"') > hash) line.erase(hash);
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      std::map<std::string, std::string> options;
      for (std::size_t i = 1; i < words.size(); ++i) {
        // The first = ends the key, so a value may itself hold one, and a repeated key keeps its
        // last value. The scan starts at words[1] because statements such as defaults have no
        // leading argument.
        const std::size_t eq = words[i].find('=');
        if (eq != std::string::npos) options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
      }
      auto option = [&](const char* key, const std::string& fallback) {
        const auto it = options.find(key);
        return it == options.end() ? fallback : it->second;
      };
      ConfigSpec& config = installation->config;
      const std::string& what = words[0];
      const std::string arg = words.size() > 1 ? words[1] : "";
      if (what == "site") {
        config.site = static_cast<std::int16_t>(Number(arg));
      } else if (what == "basic") {
        config.basic_security = static_cast<std::uint8_t>(Number(arg));
      } else if (what == "paths") {
        installation->dos_paths = arg == "dos";
      } else if (what == "encrypted") {
        installation->encrypted = true;
      } else if (what == "logpath") {
        config.log_path = arg;
      } else if (what == "kovapath") {
        config.kova_path = arg;
      } else if (what == "announce") {
        installation->announced = static_cast<std::int32_t>(Number(arg));
      } else if (what == "defaults") {
        // Each defaults statement sets all six fields, so an option left out goes back to its
        // fallback here even when an earlier defaults line gave it.
        config.page_length = static_cast<std::uint8_t>(Number(option("page", "23")));
        config.user_flags = static_cast<std::uint8_t>(Number(option("flags", "0")));
        config.user_flags2 = static_cast<std::uint8_t>(Number(option("flags2", "0")));
        config.protocol = static_cast<std::uint8_t>(option("protocol", "Z")[0]);
        config.expert_mode = static_cast<std::uint8_t>(option("expert", "N")[0]);
        config.delete_flag = static_cast<std::uint8_t>(option("delete", "N")[0]);
      } else if (what == "info") {
        installation->info_entries = static_cast<std::uint16_t>(Number(option("entries", "2")));
        installation->info_block_size = static_cast<std::uint32_t>(Number(option("block", "128")));
        installation->extra_info_blocks = static_cast<std::uint32_t>(Number(option("extra", "0")));
        installation->info_partial_bytes =
            static_cast<std::uint32_t>(Number(option("partial", "0")));
      } else if (what == "user") {
        BoardUser user;
        user.name = arg;
        user.security = static_cast<std::uint8_t>(Number(option("security", "10")));
        user.expiry = option("expiry", "991231");
        user.delete_flag = option("delete", "N")[0];
        user.password = option("password", "SECRET");
        // Assigned only when given, so that BoardUser's own initial value stands for a user
        // without the option.
        if (options.count("info"))
          user.info_record = static_cast<std::uint32_t>(Number(options["info"]));
        installation->users.push_back(user);
      } else if (what == "kva") {
        KvaUser user;
        user.name = arg;
        user.number = static_cast<std::int32_t>(Number(option("number", "1000000")));
        user.security = static_cast<std::uint16_t>(Number(option("security", "10")));
        user.expiry = ExpiryDate(option("expiry", "+30"));
        user.status = static_cast<std::uint8_t>(Number(option("status", "1")));
        installation->transfer.push_back(user);
      } else {
        *error = "line " + std::to_string(number) + ": unknown statement \"" + what + "\"";
        return false;
      }
    }
  } catch (const std::exception&) {
    *error = "line " + std::to_string(number) + ": a number is not readable";
    return false;
  }
  return true;
}

}  // namespace talvkit
