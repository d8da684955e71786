// Reading the compact description.
#include "kit/kit_description.h"

#include <map>
#include <sstream>
#include <vector>

#include "common/dates.h"

namespace talvkit {
namespace {

// Words of a line; a double-quoted word may hold blanks.
std::vector<std::string> Words(const std::string& line) {
  // A quote opens a quoted word only where a word begins; inside key=value it is an ordinary
  // character and a blank still ends the word. "" gives an empty word.
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
    } else if (line[at] == '"') {
      const std::size_t end = line.find('"', at + 1);
      // Without a closing quote the word takes the rest of the line.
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

// Base 0 accepts 0x12 as 18 and reads a leading 0 as octal, so 010 is 8. Signs are allowed, and
// text after the digits is ignored.
long Number(const std::string& text) { return std::stol(text, nullptr, 0); }

std::int32_t ExpiryDate(const std::string& text) {
  // Ten characters with a dash in third place are a date, MM-DD-YYYY; anything else is a number of
  // days from today, such as +30, 0 or -5.
  if (text.size() == 10 && text[2] == '-') return common::DateTextToPacked(text);
  return PackedDateInDays(static_cast<int>(Number(text)));
}

// The line without its line end and comment; a "#" after a quote is part of a name.
std::string Statement(std::string line) {
  // getline removes only the line feed, so a file with DOS line ends leaves the carriage return
  // here.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::size_t hash = line.find('#');
  // With no quote, find gives npos, which is above any position, so the comment is cut. After a
  // quote nothing is cut: in user "A#1" # note, the last two words remain and go unused for lack
  // of a "=".
  if (hash != std::string::npos && line.find('"') > hash) line.erase(hash);
  return line;
}

// The key=value words after a statement's name; a later key wins.
class Options {
 public:
  explicit Options(const std::vector<std::string>& words) {
    // Starts right after the statement's name because "defaults" and "info" have no argument
    // before their options. Words without "=" are skipped, and only the first "=" splits, so a=b=c
    // gives a the value b=c.
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::size_t eq = words[i].find('=');
      if (eq != std::string::npos) values_[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
  }
  // The fallback is for a missing key only. "security=" gives an empty text, which Number then
  // rejects.
  std::string Get(const char* key, const std::string& fallback) const {
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
  }
  bool Has(const char* key) const { return values_.count(key) != 0; }

 private:
  std::map<std::string, std::string> values_;
};

// Sets all six fields each time. A key left out gets the value given here, not the one in
// ConfigSpec: flags become 0, not 0x12, and a second "defaults" line undoes what the first one
// set.
void ReadDefaults(const Options& options, ConfigSpec& config) {
  config.page_length = static_cast<std::uint8_t>(Number(options.Get("page", "23")));
  config.user_flags = static_cast<std::uint8_t>(Number(options.Get("flags", "0")));
  config.user_flags2 = static_cast<std::uint8_t>(Number(options.Get("flags2", "0")));
  config.protocol = static_cast<std::uint8_t>(options.Get("protocol", "Z")[0]);
  config.expert_mode = static_cast<std::uint8_t>(options.Get("expert", "N")[0]);
  config.delete_flag = static_cast<std::uint8_t>(options.Get("delete", "N")[0]);
}

// Like ReadDefaults, puts every field whose key is missing back to the value shown here.
void ReadInfo(const Options& options, Installation* installation) {
  installation->info_entries = static_cast<std::uint16_t>(Number(options.Get("entries", "2")));
  installation->info_block_size = static_cast<std::uint32_t>(Number(options.Get("block", "128")));
  installation->extra_info_blocks = static_cast<std::uint32_t>(Number(options.Get("extra", "0")));
  installation->info_partial_bytes =
      static_cast<std::uint32_t>(Number(options.Get("partial", "0")));
}

BoardUser ReadBoardUser(const std::string& name, const Options& options) {
  BoardUser user;
  user.name = name;
  user.security = static_cast<std::uint8_t>(Number(options.Get("security", "10")));
  user.expiry = options.Get("expiry", "991231");
  user.delete_flag = options.Get("delete", "N")[0];
  user.password = options.Get("password", "SECRET");
  // No fallback is possible: without the key the number must stay unset, so that the user's
  // position decides the block. info=0 is a different case and is kept as 0.
  if (options.Has("info"))
    user.info_record = static_cast<std::uint32_t>(Number(options.Get("info", "")));
  return user;
}

KvaUser ReadKvaUser(const std::string& name, const Options& options) {
  KvaUser user;
  user.name = name;
  user.number = static_cast<std::int32_t>(Number(options.Get("number", "1000000")));
  user.security = static_cast<std::uint16_t>(Number(options.Get("security", "10")));
  user.expiry = ExpiryDate(options.Get("expiry", "+30"));
  user.status = static_cast<std::uint8_t>(Number(options.Get("status", "1")));
  return user;
}

// One statement into the installation; false when its name is not one of ours. A number that
// does not read throws std::invalid_argument or std::out_of_range.
bool ReadStatement(const std::vector<std::string>& words, Installation* installation) {
  ConfigSpec& config = installation->config;
  const std::string& what = words[0];
  // A missing argument becomes an empty text. Statements that want a number then throw, while
  // "user" and "kva" take it as an empty name.
  const std::string arg = words.size() > 1 ? words[1] : "";
  const Options options(words);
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
    ReadDefaults(options, config);
  } else if (what == "info") {
    ReadInfo(options, installation);
  } else if (what == "user") {
    // The order of the "user" lines sets the record numbers in USERS and the default information
    // blocks.
    installation->users.push_back(ReadBoardUser(arg, options));
  } else if (what == "kva") {
    installation->transfer.push_back(ReadKvaUser(arg, options));
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The installation is filled as the lines are read, so after a failure it holds the statements
// before the bad line. The error text is written only on failure.
bool ParseDescription(const std::string& text, Installation* installation, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  try {
    while (std::getline(lines, line)) {
      // Blank and comment lines count as well, so the number matches the line in the description.
      ++number;
      const std::vector<std::string> words = Words(Statement(line));
      // The empty test must come first, because ReadStatement reads words[0].
      if (words.empty() || ReadStatement(words, installation)) continue;
      *error = "line " + std::to_string(number) + ": unknown statement \"" + words[0] + "\"";
      return false;
    }
  } catch (const std::exception&) {
    *error = "line " + std::to_string(number) + ": a number is not readable";
    return false;
  }
  return true;
}

}  // namespace talvkit
