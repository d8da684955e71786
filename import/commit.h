// Changing PCBoard's files all at once: every new content goes to a copy beside its target,
// flushed; the journal TALVORN.JNL beside USERS is the commit point; then each copy is renamed
// over its target in the order given (user information file, USERS, index files). A commit
// interrupted after the journal is finished at the next start.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/replace_file.h"

namespace talvorn {

inline constexpr const char* kJournalName = "TALVORN.JNL";
inline constexpr const char* kJournalCopyName = "TALVORN.JN~";

struct FileReplacement {
  std::string target;                     // host path of the real file (symbolic links resolved)
  std::string copy;                       // the copy beside it
  std::span<const std::uint8_t> content;  // held by the caller until the commit returns
  platform::ContentProducer produce{};    // instead of content, when set; called once over
};

// Before the journal is in place a failure removes the copies written so far and leaves every
// target as it was, then gives the run-time error report; after it, the next start finishes.
void CommitChanges(platform::FileSystem& files, const std::string& journal_directory,
                   const std::vector<FileReplacement>& changes);

enum RecoveryResult {
  RecoveryNone,            // no journal
  RecoveryFinished,        // a journal was found and its renames finished
  RecoveryJournalDamaged,  // a journal that cannot be read: nothing was touched
};

// Finishes a commit a journal records (a listed copy is renamed over its target when it holds
// exactly what the journal says), removes the journal, then removes every stale copy.
RecoveryResult RecoverInterruptedCommit(platform::FileSystem& files,
                                        const std::string& journal_directory,
                                        const std::vector<std::string>& stale_copies);

// The journal text and its reading, kept apart for the tests.
struct JournalEntry {
  std::string copy;
  std::string target;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const JournalEntry&) const = default;
};
std::string JournalText(const std::vector<JournalEntry>& entries);
bool ParseJournal(const std::string& text, std::vector<JournalEntry>* entries);
std::uint64_t ContentHash(std::span<const std::uint8_t> content);

}  // namespace talvorn
