// The journal commit and its recovery.
#include "import/commit.h"

#include <charconv>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/replace_file.h"

namespace talvorn {
namespace {

// Replaces a set of files so that an interrupted change can be completed or dropped as a whole.
// CommitChanges records each finished copy by size and hash in a journal, and renames that journal
// into place before any copy goes over its target. RecoverInterruptedCommit reads the journal at a
// later start and repeats the renames whose copies still match. Both rely on JournalText and
// ParseJournal agreeing on the format, and on ContentHash giving equal bytes equal values.
constexpr std::string_view kJournalHeader = "TALVORN journal 1\n";
constexpr std::string_view kJournalEnd = "end\n";

// Removes this run's copies unless the commit point has passed.
class CopiesGuard {
 public:
  explicit CopiesGuard(platform::FileSystem& files) : files_(files) {}
  ~CopiesGuard() {
    if (committed_) return;
    for (const std::string& copy : copies_) files_.Remove(copy);
  }
  void Add(const std::string& copy) { copies_.push_back(copy); }
  void Committed() { committed_ = true; }

 private:
  platform::FileSystem& files_;
  std::vector<std::string> copies_;
  bool committed_ = false;
};

bool Exists(platform::FileSystem& files, const std::string& path) {
  platform::FileInfo info;
  return files.Stat(path, &info) == 0;
}

// A file that can not be opened reads as empty. For a journal, ParseJournal then finds no header
// and recovery reports it damaged.
std::vector<std::uint8_t> ReadWhole(platform::FileSystem& files, const std::string& path) {
  platform::ByteFile file(files);
  if (!file.Open(path, platform::OpenRead)) return {};
  std::vector<std::uint8_t> bytes(file.Size());
  file.Read(bytes);
  file.Close();
  return bytes;
}

// The length comes first, so a path may itself hold a colon or a newline: "abc" is written as
// "3:abc" and a newline.
void PutField(std::string& text, std::string_view field) {
  text += std::to_string(field.size());
  text += ':';
  text += field;
  text += '\n';
}

// Reads digits up to the given end character and moves past it: with ':' the text "3:abc" gives 3
// and leaves "abc". Overflow, no digits or another end character fails, and rest then stays as it
// was.
bool TakeNumber(std::string_view& rest, char end, std::uint64_t* value) {
  const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), *value);
  if (error != std::errc() || next == rest.data() + rest.size() || *next != end) return false;
  rest.remove_prefix(static_cast<std::size_t>(next - rest.data()) + 1);
  return true;
}

bool TakeField(std::string_view& rest, std::string* field) {
  std::uint64_t length = 0;
  if (!TakeNumber(rest, ':', &length) || rest.size() < length + 1 || rest[length] != '\n') {
    return false;
  }
  field->assign(rest.substr(0, length));
  rest.remove_prefix(length + 1);
  return true;
}

}  // namespace

// Eight bytes a step: the check must cost little beside writing the bytes.
std::uint64_t ContentHash(std::span<const std::uint8_t> content) {
  std::uint64_t hash = 14695981039346656037ull ^ content.size();
  std::size_t at = 0;
  // Twenty bytes make two steps, at 0 and 8; the last four bytes go in singly below.
  for (; at + 8 <= content.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, content.data() + at, 8);
    hash = (hash ^ word) * 0x100000001B3ull;
    // Multiplication carries a difference only towards the higher bits; the shift brings it down
    // again.
    hash ^= hash >> 29;
  }
  for (; at < content.size(); ++at) hash = (hash ^ content[at]) * 0x100000001B3ull;
  return hash;
}

std::string JournalText(const std::vector<JournalEntry>& entries) {
  std::string text(kJournalHeader);
  text += std::to_string(entries.size()) + "\n";
  for (const JournalEntry& entry : entries) {
    PutField(text, entry.copy);
    PutField(text, entry.target);
    text += std::to_string(entry.size) + " " + std::to_string(entry.hash) + "\n";
  }
  text += kJournalEnd;
  return text;
}

// On false, entries may hold the part read so far and must not be used.
bool ParseJournal(const std::string& text, std::vector<JournalEntry>* entries) {
  std::string_view rest = text;
  if (!rest.starts_with(kJournalHeader)) return false;
  rest.remove_prefix(kJournalHeader.size());
  std::uint64_t count = 0;
  if (!TakeNumber(rest, '\n', &count) || count > 1000) return false;
  entries->clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    JournalEntry entry;
    if (!TakeField(rest, &entry.copy) || !TakeField(rest, &entry.target) ||
        !TakeNumber(rest, ' ', &entry.size) || !TakeNumber(rest, '\n', &entry.hash)) {
      return false;
    }
    entries->push_back(std::move(entry));
  }
  // Text cut short, or going on after the end line, is refused here.
  return rest == kJournalEnd;
}

void CommitChanges(platform::FileSystem& files, const std::string& journal_directory,
                   const std::vector<FileReplacement>& changes) {
  if (changes.empty()) return;
  const std::string journal = journal_directory + "/" + kJournalName;
  const std::string journal_copy = journal_directory + "/" + kJournalCopyName;
  CopiesGuard guard(files);
  std::vector<JournalEntry> entries;
  for (const FileReplacement& change : changes) {
    // Added before the write, so that a copy left half written is removed as well.
    guard.Add(change.copy);
    if (change.produce) {
      platform::WriteDurableCopy(files, change.copy, change.produce, change.target);
      // A producer leaves no content in memory, so size and hash are taken from the written copy.
      const std::vector<std::uint8_t> content = ReadWhole(files, change.copy);
      entries.push_back({change.copy, change.target, content.size(), ContentHash(content)});
      continue;
    }
    platform::WriteDurableCopy(files, change.copy, change.content, change.target);
    entries.push_back(
        {change.copy, change.target, change.content.size(), ContentHash(change.content)});
  }
  const std::string text = JournalText(entries);
  guard.Add(journal_copy);
  // Written under another name first, so that a half-written text does not appear under the
  // journal's name.
  platform::WriteDurableCopy(
      files, journal_copy,
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
      changes.front().target);
  platform::RenameDurably(files, journal_copy, journal);
  // From here on recovery needs the copies, so a failure in the renames below must not delete
  // them.
  guard.Committed();

  for (const FileReplacement& change : changes) {
    platform::RenameDurably(files, change.copy, change.target);
  }
  // A journal left behind is harmless: its copies are gone or no longer match it.
  files.Remove(journal);
  files.SyncDirectory(journal_directory);
}

RecoveryResult RecoverInterruptedCommit(platform::FileSystem& files,
                                        const std::string& journal_directory,
                                        const std::vector<std::string>& stale_copies) {
  const std::string journal = journal_directory + "/" + kJournalName;
  RecoveryResult result = RecoveryNone;
  if (Exists(files, journal)) {
    const std::vector<std::uint8_t> bytes = ReadWhole(files, journal);
    std::vector<JournalEntry> entries;
    // Returning here also skips the removal of stale copies below, which may hold the only new
    // content.
    if (!ParseJournal(std::string(bytes.begin(), bytes.end()), &entries)) {
      return RecoveryJournalDamaged;
    }
    for (const JournalEntry& entry : entries) {
      // A copy already renamed is gone, so a list finished in part can be run through again.
      if (!Exists(files, entry.copy)) continue;
      const std::vector<std::uint8_t> content = ReadWhole(files, entry.copy);
      if (content.size() != entry.size || ContentHash(content) != entry.hash) continue;
      platform::RenameDurably(files, entry.copy, entry.target);
    }
    // Removed only after the loop: a stop during the renames leaves the journal for the next
    // start.
    files.Remove(journal);
    files.SyncDirectory(journal_directory);
    result = RecoveryFinished;
  }
  bool removed = false;
  for (const std::string& copy : stale_copies) {
    if (Exists(files, copy) && files.Remove(copy) == 0) removed = true;
  }
  if (Exists(files, journal_directory + "/" + kJournalCopyName)) {
    // Remove stands first in the condition so that it runs even when removed is already true.
    removed = files.Remove(journal_directory + "/" + kJournalCopyName) == 0 || removed;
  }
  if (removed) files.SyncDirectory(journal_directory);
  return result;
}

}  // namespace talvorn
