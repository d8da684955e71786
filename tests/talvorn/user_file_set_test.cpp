// PCBoard's user files of a real board loaded as a run loads them: each index file mapped (no
// copy) when the image first uses it, where the file system offers it, read where it does not,
// the same image either way; an index file cut short while mapped, or before its first use, is
// the run-time error report before anything is written from it.
#include "pcboard/user_file_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/pcboard_layout.h"
#include "kit/installation_kit.h"
#include "platform/host_file_system.h"
#include "platform/runtime_error.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/scratch_dir.h"

namespace pcboard {
namespace {

// A user for every index file, so that all 26 are mapped: "AL BERG", "BL BERG", ...
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string(1, c) + "L BERG");
  names.push_back("SUE SMITH");
  return names;
}

talvkit::Installation Board() {
  talvkit::Installation installation;
  for (const std::string& name : Names()) {
    installation.users.push_back({.name = name, .security = 20});
  }
  return installation;
}

UserFilePaths PathsOf(const talvkit::InstalledPaths& installed) {
  UserFilePaths paths;
  paths.users = installed.users;
  paths.info = installed.info;
  for (int i = 0; i < kIndexFileCount; ++i) {
    paths.index[static_cast<std::size_t>(i)] =
        installed.index_directory + "PCBNDX." + static_cast<char>('A' + i);
  }
  return paths;
}

// Every user found at its record, one added, and the changes as bytes.
std::vector<std::uint8_t> FindAllAndAdd(PcboardImage& image) {
  std::uint32_t record = 1;
  for (const std::string& name : Names()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(record++, image.FindUser(name));
  }
  UserRecord added{};
  SetUserName(added, "SID SMITH");
  EXPECT_EQ(AddDone, image.AddUser(added));
  EXPECT_EQ(record, image.FindUser("SID SMITH"));
  return image.IndexBytes('S' - 'A');
}

// Opens and loads the board's files through `files`: the image the run would make of them.
PcboardImage OpenAndLoad(OpenedUserFiles& files, const UserFilePaths& paths) {
  EXPECT_TRUE(files.Open(paths));
  BoardHead head;
  EXPECT_EQ(LoadOk, files.Load(&head).result);
  return PcboardImage(std::move(head));
}

// The board's files copied into an in-memory file system, which offers no mapping.
void CopyBoard(const UserFilePaths& paths, platform::testing::MemoryFileSystem& memory) {
  for (const std::optional<std::string>& path : paths.index) {
    memory.PutFile(*path, platform::testing::ReadFileBytes(*path));
  }
  memory.PutFile(*paths.users, platform::testing::ReadFileBytes(*paths.users));
  memory.PutFile(*paths.info, platform::testing::ReadFileBytes(*paths.info));
}

// `step` ends in the run-time error report that names PCBNDX.S.
template <typename Step>
void ExpectCutPcbndxS(Step step) {
  try {
    step();
    ADD_FAILURE() << "a cut index file passed its check";
  } catch (const platform::RuntimeError& error) {
    EXPECT_NE(std::string::npos, error.place.find("PCBNDX.S")) << error.place;
  }
}

TEST(UserFileSet, MappedIndexFilesGiveTheImageTheReadOnesGive) {
  platform::testing::TempDir dir;
  const UserFilePaths paths = PathsOf(talvkit::WriteInstallation(Board(), dir.path()));
  platform::HostFileSystem host;
  OpenedUserFiles mapped(host);
  ASSERT_TRUE(mapped.Open(paths));
  BoardHead mapped_head;
  ASSERT_EQ(LoadOk, mapped.Load(&mapped_head).result);
  for (int i = 0; i < kIndexFileCount; ++i) {
    EXPECT_FALSE(mapped.index_mapped(i)) << i;  // none before its first use
    EXPECT_TRUE(mapped_head.index[static_cast<std::size_t>(i)].empty()) << i;
  }
  PcboardImage mapped_image(std::move(mapped_head));
  EXPECT_EQ(std::optional<std::uint32_t>(2), mapped_image.FindUser("BL BERG"));
  EXPECT_TRUE(mapped.index_mapped('B' - 'A'));
  EXPECT_FALSE(mapped.index_mapped('C' - 'A'));

  // The in-memory file system offers no mapping: the files are read.
  platform::testing::MemoryFileSystem memory;
  CopyBoard(paths, memory);
  OpenedUserFiles read(memory);
  ASSERT_TRUE(read.Open(paths));
  BoardHead read_head;
  ASSERT_EQ(LoadOk, read.Load(&read_head).result);
  PcboardImage read_image(std::move(read_head));

  EXPECT_EQ(FindAllAndAdd(read_image), FindAllAndAdd(mapped_image));
  for (int i = 0; i < kIndexFileCount; ++i) {
    EXPECT_TRUE(mapped.index_mapped(i)) << i;
    EXPECT_FALSE(read.index_mapped(i)) << i;
  }
  mapped.ReleaseIndexViews();
  mapped.Close();
  read.Close();
}

// Cut while mapped, or before the image first looks into it (mapped then at its size as loaded,
// the file reads as zeros past its new end): caught the same way, before anything is written.
TEST(UserFileSet, AnIndexFileCutWhileMappedOrBeforeItsFirstUseIsTheRunTimeError) {
  for (const bool used_first : {true, false}) {
    SCOPED_TRACE(used_first ? "cut while mapped" : "cut before its first use");
    platform::testing::TempDir dir;
    const UserFilePaths paths = PathsOf(talvkit::WriteInstallation(Board(), dir.path()));
    platform::HostFileSystem host;
    OpenedUserFiles files(host);
    PcboardImage image = OpenAndLoad(files, paths);
    if (used_first) {
      EXPECT_EQ(std::optional<std::uint32_t>(27), image.FindUser("SUE SMITH"));
    }
    // Another program (a PCBoard node, say) empties PCBNDX.S: its page reads as zeros.
    ASSERT_EQ(0, ::truncate(paths.index['S' - 'A']->c_str(), 0));
    EXPECT_EQ(std::nullopt, image.FindUser("SUE SMITH"));
    ExpectCutPcbndxS([&] { files.ReleaseIndexViews(); });
    files.Close();
  }
}

// Where the file system offers no mapping the file is read at its first use: cut since the load,
// it is the same run-time error, not a shorter index that the commit would then write.
TEST(UserFileSet, AnIndexFileReadAfterItWasCutIsTheRunTimeError) {
  platform::testing::TempDir dir;
  const UserFilePaths paths = PathsOf(talvkit::WriteInstallation(Board(), dir.path()));
  platform::testing::MemoryFileSystem memory;
  CopyBoard(paths, memory);
  OpenedUserFiles files(memory);
  PcboardImage image = OpenAndLoad(files, paths);
  int other = -1;
  ASSERT_EQ(0, memory.Open(*paths.index['S' - 'A'], platform::OpenReadWrite, &other));
  ASSERT_EQ(0, memory.Truncate(other, common::kIndexEntrySize));  // one entry of two left
  ASSERT_EQ(0, memory.Close(other));
  ExpectCutPcbndxS([&] { image.FindUser("SUE SMITH"); });
  EXPECT_EQ(std::optional<std::uint32_t>(2), image.FindUser("BL BERG"));  // an uncut one
  files.Close();
}

}  // namespace
}  // namespace pcboard
