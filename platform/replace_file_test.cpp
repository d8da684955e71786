// Replacing a file: whatever operation fails, the target holds all of the old content or all of
// the new one, and no copy is left behind.
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/host_file_system.h"
#include "platform/runtime_error.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/run_program.h"

namespace platform {
namespace {

using testing::FaultyFileSystem;
using testing::MemoryFileSystem;

// The two contents differ in both length and fill byte, so a truncated, mixed or half-written
// target equals neither of them.
const std::vector<std::uint8_t> kOld(1000, 'o');
const std::vector<std::uint8_t> kNew(3000, 'n');

// The new content handed over whole, or made in pieces of 700 bytes by a producer.
void ReplaceWithNew(FileSystem& files, bool produced) {
  // 3000 bytes are under the 1 MiB write chunk, so the whole content goes out in a single write.
  if (!produced) return ReplaceFile(files, "/bbs/USERS", kNew);
  // The producer is called once per piece, so its position has to live outside the lambda.
  std::size_t done = 0;
  ReplaceFile(files, "/bbs/USERS", [&done](std::span<std::uint8_t> chunk) {
    // The last bound ends the content: four calls give 700 bytes, the fifth gives the remaining
    // 200, and the sixth gives 0, which stops the writing.
    const std::size_t n = std::min({std::size_t{700}, chunk.size(), kNew.size() - done});
    std::copy_n(kNew.begin() + static_cast<std::ptrdiff_t>(done), n, chunk.begin());
    done += n;
    return n;
  });
}

TEST(ReplaceFile, EveryFailingOperationLeavesTheOldFileWholeAndNoCopy) {
  for (const bool produced : {false, true}) {
    SCOPED_TRACE(produced ? "produced in pieces" : "whole");
    // Count the operations of a clean run, then fail each one in turn.
    std::uint64_t operations = 0;
    {
      MemoryFileSystem memory;
      memory.PutFile("/bbs/USERS", kOld);
      FaultyFileSystem files(memory);
      ReplaceWithNew(files, produced);
      // Taken from a real run rather than written down, so the loop below also reaches steps added
      // to ReplaceFile later.
      operations = files.counted();
      EXPECT_EQ(kNew, memory.FileBytes("/bbs/USERS"));
    }
    // Guards against an empty proof: with a count of zero the loop below would pass without
    // failing a single operation.
    ASSERT_GT(operations, produced ? 9u : 5u);  // five writes when produced
    for (std::uint64_t n = 1; n <= operations; ++n) {
      SCOPED_TRACE(n);
      // Each round starts from fresh files, since a target already replaced or a copy left by an
      // earlier round would change what this one shows.
      MemoryFileSystem memory;
      memory.PutFile("/bbs/USERS", kOld);
      FaultyFileSystem files(memory);
      files.fail_at = n;
      files.error = ENOSPC;
      bool failed = false;
      try {
        ReplaceWithNew(files, produced);
      } catch (const RuntimeError& e) {
        failed = true;
        // Each step that throws passes its errno through DosErrorFromErrno, so a full disk gives
        // the same code wherever it strikes.
        EXPECT_EQ(101, e.code);
      }
      const std::vector<std::uint8_t> now = memory.FileBytes("/bbs/USERS");
      EXPECT_TRUE(now == kOld || now == kNew);
      // A failed RealPath falls back to the name as given, and a failed Stat only means no
      // metadata is copied; both runs go on to the rename and must end with the new content.
      EXPECT_TRUE(failed || now == kNew);  // a failure of a look-up step may be survived
      // Only the directory flush comes after the rename; before it the copy is gone on failure.
      if (now == kOld) {
        EXPECT_FALSE(memory.Exists("/bbs/USERS.~"));
      }
    }
  }
}

TEST(ReplaceFile, AProducedPieceThatFailsIsReportedAtItsOffset) {
  MemoryFileSystem memory;
  memory.PutFile("/bbs/USERS", kOld);
  FaultyFileSystem files(memory);
  files.fail_at = 7;  // 1 real path, 2 stat, 3 open, 4 metadata, 5.. writes: the third piece
  files.error = ENOSPC;
  try {
    ReplaceWithNew(files, true);
    // Without this, a run that throws nothing would skip the catch block and its check.
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    // The offset grows only after a write succeeds, so it names the start of the failed piece: 700
    // + 700 = 1400.
    EXPECT_EQ("write /bbs/USERS.~ at byte 1400", e.place);
  }
  EXPECT_EQ(kOld, memory.FileBytes("/bbs/USERS"));
  EXPECT_FALSE(memory.Exists("/bbs/USERS.~"));
}

// Modes, symbolic links and FIFOs are the POSIX host's; Windows has none of them as such.
#ifndef _WIN32
TEST(ReplaceFile, HostFileKeepsItsModeAndASymbolicLinkStays) {
  platform::testing::TempDir dir;
  HostFileSystem files;
  const std::string real = dir / "USERS";
  platform::testing::WriteFileBytes(real, {kOld.begin(), kOld.end()});
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(0, ::symlink(real.c_str(), (dir / "link").c_str()));

  // The link is resolved first, so both the copy and the rename work on the real path. Renaming
  // onto the link's own name would have replaced the link with a file.
  ReplaceFile(files, dir / "link", kNew);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  const std::vector<unsigned char> bytes = platform::testing::ReadFileBytes(real);
  EXPECT_EQ(kNew, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  struct stat st;
  ASSERT_EQ(0, ::stat(real.c_str(), &st));
  // The mask drops the file type bits from st_mode and keeps the permission bits, which were
  // copied from the old file before the rename.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_FALSE(platform::testing::FileExists(real + ".~"));
}

TEST(ReplaceFile, ReplacingTheNameReplacesALinkThereAndNeverWhatItLeadsTo) {
  platform::testing::TempDir dir;
  HostFileSystem files;
  const std::string outside = dir / "elsewhere";
  platform::testing::WriteFileText(outside, "not ours");
  ::chmod(outside.c_str(), 0600);
  const std::string kept = dir / "KDB";
  platform::testing::WriteFileText(kept, "the database");
  struct Planted {
    const char* what;
    // One signature for all cases, so that lambdas without captures convert to it; each ignores
    // the paths it has no use for.
    void (*plant)(const std::string& at, const std::string& outside, const std::string& kept);
  };
  const Planted planted[] = {
      {"symbolic link", [](const std::string& at, const std::string& o,
                           const std::string&) { ASSERT_EQ(0, ::symlink(o.c_str(), at.c_str())); }},
      {"dangling link",
       [](const std::string& at, const std::string& o, const std::string&) {
         // Nothing exists behind this link, so Stat fails, the check for special files does not
         // apply and the replacement goes ahead.
         ASSERT_EQ(0, ::symlink((o + ".none").c_str(), at.c_str()));
       }},
      {"hard link", [](const std::string& at, const std::string&,
                       const std::string& k) { ASSERT_EQ(0, ::link(k.c_str(), at.c_str())); }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    const std::string target = dir / "USERS.NEW";
    // Removes the name left by the previous round, as symlink and link fail on an existing name.
    // On the first round there is nothing to remove, which is no error.
    std::filesystem::remove(target);
    p.plant(target, outside, kept);
    // For the hard link, the rename moves the name to a new file, while the old content stays
    // reachable under the other name.
    ReplaceFile(files, target, kNew, ".~", ReplaceName);
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    const std::vector<unsigned char> bytes = platform::testing::ReadFileBytes(target);
    EXPECT_EQ(kNew, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    const auto outside_bytes = platform::testing::ReadFileBytes(outside);
    EXPECT_EQ("not ours", std::string(outside_bytes.begin(), outside_bytes.end()));
    const auto kept_bytes = platform::testing::ReadFileBytes(kept);
    EXPECT_EQ("the database", std::string(kept_bytes.begin(), kept_bytes.end()));
    // Creating a file through the dangling link would have made this one appear.
    EXPECT_FALSE(std::filesystem::exists(outside + ".none"));
  }
}

TEST(ReplaceFile, ATargetThatIsNotARegularFileIsRefusedAndNothingIsWritten) {
  platform::testing::TempDir dir;
  HostFileSystem files;
  const std::string fifo = dir / "FIFO";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, ::symlink(fifo.c_str(), (dir / "LINK").c_str()));
  // The refusal comes from two places: a link under ReplaceName is caught before the copy is
  // named, the other three combinations when WritePieces looks at the file whose metadata it would
  // take.
  for (const ReplaceWhat what : {ReplaceLinkedFile, ReplaceName}) {
    for (const std::string& target : {fifo, dir / "LINK"}) {
      SCOPED_TRACE(target);
      try {
        ReplaceFile(files, target, kNew, ".~", what);
        ADD_FAILURE() << "no error";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(5, e.code);
        EXPECT_EQ("not a regular file", e.reason);
      }
      EXPECT_TRUE(std::filesystem::is_fifo(fifo));
      EXPECT_FALSE(std::filesystem::exists(fifo + ".~"));
      // The copy is named after the resolved path under ReplaceLinkedFile but after the link under
      // ReplaceName, so both possible names are checked.
      EXPECT_FALSE(std::filesystem::exists(dir / "LINK.~"));
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK"));
}
#endif  // _WIN32

TEST(ReplaceFile, HostWriteFlushOrRenameFailureKeepsTheTarget) {
  platform::testing::TempDir dir;
  HostFileSystem host;
  const std::string target = dir / "USERS";
  // Operation numbers of a clean run: 1 real path, 2 stat, 3 open, 4 metadata, 5 write,
  // 6 sync, 7 close, 8 rename.
  for (std::uint64_t n : {5u, 6u, 8u}) {
    SCOPED_TRACE(n);
    platform::testing::WriteFileBytes(target, {kOld.begin(), kOld.end()});
    // A new wrapper each round starts its count again from the first operation.
    FaultyFileSystem files(host);
    files.fail_at = n;
    // The directory flush, which follows the rename, is left out of the list because the target
    // would already hold the new content by then.
    EXPECT_THROW(ReplaceFile(files, target, kNew), RuntimeError);
    const std::vector<unsigned char> bytes = platform::testing::ReadFileBytes(target);
    EXPECT_EQ(kOld, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_FALSE(platform::testing::FileExists(target + ".~"));
  }
}

TEST(ReplaceFile, AnExistingCopyIsNeitherUsedNorRemoved) {
  MemoryFileSystem files;
  files.PutFile("/USERS", kOld);
  files.PutFile("/USERS.~", std::string_view("stale"));
  // The exclusive open fails on the existing name and throws directly, without the clean-up that
  // removes the copy in later failures.
  EXPECT_THROW(ReplaceFile(files, "/USERS", kNew), RuntimeError);
  EXPECT_EQ(kOld, files.FileBytes("/USERS"));
  // Five bytes are the length of "stale": the file found there was neither overwritten nor
  // deleted.
  EXPECT_EQ(5u, files.FileBytes("/USERS.~").size());
}

}  // namespace
}  // namespace platform
