// The in-memory file system answers as the host's does, for the cases the platform relies on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/host_file_system.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/run_program.h"
#include "platform/testing/wine.h"

namespace platform {
namespace {

using testing::MemoryFileSystem;

// Runs one set of typed tests against both MemoryFileSystem and HostFileSystem, so that the two
// answer alike. A Fixture specialisation gives a test its file system, a root folder and a way to
// plant a name that is not a regular file; FileSystemContract reaches these through fs() and P(),
// and Put() writes the small files the tests start from. Calls return 0 or an error code, and
// handles come back through a pointer. GoogleTest builds a new fixture for each test, so names
// like "A" start out unused. The plain TEST cases check how the host treats symbolic links.
template <typename FS>
struct Fixture;

template <>
struct Fixture<MemoryFileSystem> {
  MemoryFileSystem files;
  std::string root = "/t";
  // The root must be there before the first Put(): creating a file under a missing folder is
  // expected to fail with ENOENT.
  Fixture() { files.MakeDirectory(root); }
  static constexpr const char* kSpecial = "FIFO";
  void PutSpecial(const std::string& path) { files.PutSpecial(path); }
};

template <>
struct Fixture<HostFileSystem> {
  // Declared before root, whose initialiser reads dir.path(): members are initialised in the order
  // they are declared.
  platform::testing::TempDir dir;
  HostFileSystem files;
  std::string root = dir.path();
#ifdef _WIN32
  // A device name is in every folder on Windows.
  static constexpr const char* kSpecial = "NUL";
  void PutSpecial(const std::string&) {}
#else
  static constexpr const char* kSpecial = "FIFO";
  void PutSpecial(const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }
#endif
};

template <typename FS>
class FileSystemContract : public ::testing::Test {
 protected:
  Fixture<FS> f;
  // Returns the base interface, so the tests make the same calls whichever back end f holds.
  FileSystem& fs() { return f.files; }
  std::string P(const std::string& name) { return f.root + "/" + name; }
  // Opens with OpenCreate, so a file already at the name is emptied and rewritten, not replaced by
  // a new one. The first error of the open or the write is returned.
  int Put(const std::string& name, std::string_view text) {
    int h = -1;
    if (const int err = fs().Open(P(name), OpenCreate, &h)) return err;
    const int err =
        fs().Write(h, 0, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    fs().Close(h);
    return err;
  }
};

using FileSystems = ::testing::Types<MemoryFileSystem, HostFileSystem>;
TYPED_TEST_SUITE(FileSystemContract, FileSystems);

TYPED_TEST(FileSystemContract, ANameThatIsNotARegularFileIsNeverOpenedNorWaitedOn) {
  // The base class depends on the type parameter, so its members are found only through this->.
  const std::string special = this->P(this->f.kSpecial);
  this->f.PutSpecial(special);  // a FIFO without a writer: a blocking open would wait for ever
  for (const OpenMode mode : {OpenRead, OpenReadWrite, OpenCreate, OpenLockFile}) {
    SCOPED_TRACE(mode);
    int h = -1;
    // The host opens the FIFO without blocking, sees from fstat that it is not a regular file and
    // closes it again. For OpenCreate this error is not ENOENT, so no create is tried.
    EXPECT_EQ(kErrorNotRegular, this->fs().Open(special, mode, &h));
  }
  int h = -1;
  // Any error will do here, because an exclusive create may fail on the taken name before the kind
  // of file is looked at.
  EXPECT_NE(0, this->fs().Open(special, OpenCreateExclusive, &h));
  FileInfo info;
  ASSERT_EQ(0, this->fs().Stat(special, &info));
  EXPECT_FALSE(info.is_regular);
  EXPECT_FALSE(info.is_directory);
  EXPECT_EQ("not a regular file", FileErrorText(kErrorNotRegular));
}

TYPED_TEST(FileSystemContract, TheLockFileIsMadeWhenMissingAndKeptWhenThere) {
  int h = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("TALVORN.LCK"), OpenLockFile, &h));
  EXPECT_EQ(0, this->fs().Lock(h));
  FileInfo info;
  ASSERT_EQ(0, this->fs().Info(h, &info));
  EXPECT_TRUE(info.is_regular);
  EXPECT_EQ(0, this->fs().Close(h));
  ASSERT_EQ(0, this->Put("KEPT", "abc"));
  // The same mode now meets a file of 3 bytes. On the POSIX host it passes O_CREAT without O_EXCL
  // or O_TRUNC, which is why it serves both a missing and an existing file.
  ASSERT_EQ(0, this->fs().Open(this->P("KEPT"), OpenLockFile, &h));
  ASSERT_EQ(0, this->fs().Info(h, &info));
  EXPECT_EQ(3u, info.size);  // never emptied
  EXPECT_EQ(0, this->fs().Close(h));
}

#ifndef _WIN32  // making a symbolic link takes a privilege on Windows
TEST(HostFileSystem, ADanglingLinkIsNeverFollowedToMakeAFile) {
  platform::testing::TempDir dir;
  HostFileSystem files;
  const std::string link = dir / "TALVORN.LOG";
  const std::string target = dir / "elsewhere";
  ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
  for (const OpenMode mode : {OpenCreate, OpenLockFile}) {
    SCOPED_TRACE(mode);
    int h = -1;
    // The two modes fail differently. OpenCreate gets ENOENT through the link, then EEXIST from
    // the exclusive create, and after two rounds gives kErrorNotRegular; OpenLockFile does not
    // follow the link at all and gives ELOOP.
    EXPECT_NE(0, files.Open(link, mode, &h));
    EXPECT_FALSE(platform::testing::FileExists(target));
  }
  // Through a link to a regular file, emptying is still the file's own.
  platform::testing::WriteFileText(target, "old");
  int h = -1;
  ASSERT_EQ(0, files.Open(link, OpenCreate, &h));
  files.Close(h);
  EXPECT_TRUE(platform::testing::ReadFileBytes(target).empty());
}
#endif

TYPED_TEST(FileSystemContract, OpenModesAndTheirErrors) {
  int h = -1;
  EXPECT_EQ(ENOENT, this->fs().Open(this->P("NONE"), OpenRead, &h));
  // Here ENOENT is about the missing folder: OpenCreate would have made a missing file, but it
  // makes no folders.
  EXPECT_EQ(ENOENT, this->fs().Open(this->P("no/dir/FILE"), OpenCreate, &h));
  ASSERT_EQ(0, this->Put("A", "abc"));
  EXPECT_EQ(ENOTDIR, this->fs().Open(this->P("A/FILE"), OpenCreate, &h));  // A is no directory
  EXPECT_EQ(EEXIST, this->fs().Open(this->P("A"), OpenCreateExclusive, &h));
  // POSIX lets a folder be opened for reading, so the host back end finds it out with fstat and
  // returns EISDIR itself.
  EXPECT_EQ(EISDIR, this->fs().Open(this->f.root, OpenRead, &h));
  ASSERT_EQ(0, this->fs().Open(this->P("A"), OpenRead, &h));
  const std::uint8_t byte[] = {'x'};
  EXPECT_EQ(EBADF, this->fs().Write(h, 0, byte));  // opened to read only
  EXPECT_EQ(0, this->fs().Close(h));
  ASSERT_EQ(0, this->fs().Open(this->P("A"), OpenCreate, &h));  // empties
  // Starts at 9 so that the 0 expected below can only come from Size().
  std::uint64_t size = 9;
  EXPECT_EQ(0, this->fs().Size(h, &size));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(0, this->fs().Close(h));
}

TYPED_TEST(FileSystemContract, AppendOpenKeepsAFileAndMakesAPrivateOne) {
  ASSERT_EQ(0, this->Put("A", "abc"));
  int h = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("A"), OpenAppendNoFollow, &h));
  std::uint64_t size = 0;
  EXPECT_EQ(0, this->fs().Size(h, &size));
  EXPECT_EQ(3u, size);
  EXPECT_EQ(0, this->fs().Close(h));
  ASSERT_EQ(0, this->fs().Open(this->P("NEW"), OpenAppendNoFollow, &h));
  EXPECT_EQ(0, this->fs().Close(h));
  FileInfo info;
  ASSERT_EQ(0, this->fs().Stat(this->P("NEW"), &info));
  // 077 covers the group's and others' bits. The host creates with 0600, and a umask can only take
  // bits away, so this holds under any umask.
  EXPECT_EQ(0u, info.mode & 077);
}

TYPED_TEST(FileSystemContract, APrivateCreateIsTheOwnersOnlyAndNeverReplacesAName) {
  int h = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("JNL"), OpenCreatePrivate, &h));
  EXPECT_EQ(0, this->fs().Close(h));
  FileInfo info;
  ASSERT_EQ(0, this->fs().Stat(this->P("JNL"), &info));
  EXPECT_EQ(0u, info.mode & 077);
  EXPECT_EQ(EEXIST, this->fs().Open(this->P("JNL"), OpenCreatePrivate, &h));
}

TYPED_TEST(FileSystemContract, ReadsStopAtTheEndAndWritesExtend) {
  ASSERT_EQ(0, this->Put("A", "abcdef"));
  int h = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("A"), OpenReadWrite, &h));
  std::array<std::uint8_t, 4> buf{};
  std::size_t got = 0;
  // Four bytes are asked for at offset 4 of a 6-byte file: the 2 that are left come back, and a
  // short read is no error. Starting beyond the end gives 0 bytes, also without an error.
  EXPECT_EQ(0, this->fs().Read(h, 4, buf, &got));
  EXPECT_EQ(2u, got);
  EXPECT_EQ(0, this->fs().Read(h, 10, buf, &got));
  EXPECT_EQ(0u, got);
  const std::uint8_t z[] = {'z', 'z'};
  // Offset 8 lies past the 6 bytes there, so the write leaves a gap of two bytes and the size
  // becomes 8 + 2 = 10.
  EXPECT_EQ(0, this->fs().Write(h, 8, z));
  std::uint64_t size = 0;
  EXPECT_EQ(0, this->fs().Size(h, &size));
  EXPECT_EQ(10u, size);
  EXPECT_EQ(0, this->fs().Truncate(h, 3));
  EXPECT_EQ(0, this->fs().Size(h, &size));
  EXPECT_EQ(3u, size);
  EXPECT_EQ(0, this->fs().Sync(h));
  EXPECT_EQ(0, this->fs().Close(h));
}

TYPED_TEST(FileSystemContract, RenameReplacesAndAnOpenFileFollowsIt) {
  ASSERT_EQ(0, this->Put("NEW", "new"));
  ASSERT_EQ(0, this->Put("OLD", "old!"));
  int h = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("NEW"), OpenRead, &h));
  EXPECT_EQ(0, this->fs().Rename(this->P("NEW"), this->P("OLD")));
  EXPECT_EQ(ENOENT, this->fs().Rename(this->P("NEW"), this->P("OLD")));
  std::array<std::uint8_t, 8> buf{};
  std::size_t got = 0;
  // The lengths tell the files apart: "new" has 3 bytes and "old!" has 4, so 3 shows that the
  // handle still reads the file it opened.
  EXPECT_EQ(0, this->fs().Read(h, 0, buf, &got));
  EXPECT_EQ(3u, got);
  this->fs().Close(h);
  FileInfo info;
  EXPECT_EQ(0, this->fs().Stat(this->P("OLD"), &info));
  EXPECT_EQ(3u, info.size);
  EXPECT_FALSE(info.is_directory);
  EXPECT_EQ(ENOENT, this->fs().Stat(this->P("NEW"), &info));
  EXPECT_EQ(0, this->fs().Remove(this->P("OLD")));
  EXPECT_EQ(ENOENT, this->fs().Remove(this->P("OLD")));
}

TYPED_TEST(FileSystemContract, AFileKeepsItsDeviceAndInodeAndItsHandleItsPathWhenRenamed) {
  ASSERT_EQ(0, this->Put("A", "abc"));
  ASSERT_EQ(0, this->Put("B", "other"));
  FileInfo a, b, opened;
  ASSERT_EQ(0, this->fs().Stat(this->P("A"), &a));
  ASSERT_EQ(0, this->fs().Stat(this->P("B"), &b));
  EXPECT_FALSE(SameFile(a, b));
  int h = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("A"), OpenReadWriteOwnLinks, &h));
  ASSERT_EQ(0, this->fs().Info(h, &opened));
  EXPECT_TRUE(SameFile(a, opened));
  ASSERT_EQ(0, this->fs().Rename(this->P("A"), this->P("B")));
  std::string real_b, path;
  // PathOf() gives a path free of links, so it is compared with the resolved name and not with
  // P("B"), whose root may lie behind a link.
  ASSERT_EQ(0, this->fs().RealPath(this->P("B"), &real_b));
  EXPECT_EQ(0, this->fs().PathOf(h, &path));
  if (!platform::testing::RunningUnderWine()) {
    EXPECT_EQ(real_b, path);
  }
  // A FileInfo is a snapshot: b still describes the file that the rename replaced, so it has to be
  // read again.
  ASSERT_EQ(0, this->fs().Stat(this->P("B"), &b));
  EXPECT_TRUE(SameFile(a, b));
  ASSERT_EQ(0, this->Put("B", "emptied and rewritten"));
  ASSERT_EQ(0, this->fs().Stat(this->P("B"), &b));
  EXPECT_TRUE(SameFile(a, b));  // emptying is no new file
  const std::uint8_t byte[] = {'x'};
  // Wine names an open file, and reopens it for its first write, by the name it was opened at;
  // Windows itself follows the rename and the removal.
  if (!platform::testing::RunningUnderWine()) {
    EXPECT_EQ(0, this->fs().Write(h, 0, byte));
    ASSERT_EQ(0, this->fs().Remove(this->P("B")));
    EXPECT_EQ(ENOENT, this->fs().PathOf(h, &path));
  }
  this->fs().Close(h);
  ASSERT_EQ(0, this->Put("C", "c"));
  for (const OpenMode mode : {OpenReadNoFollow, OpenReadOwnLinks}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(0, this->fs().Open(this->P("C"), mode, &h));
    EXPECT_EQ(EBADF, this->fs().Write(h, 0, byte));
    this->fs().Close(h);
    EXPECT_EQ(ENOENT, this->fs().Open(this->P("NONE"), mode, &h));
  }
  EXPECT_EQ(ENOENT, this->fs().Open(this->P("NONE"), OpenReadWriteOwnLinks, &h));
}

#ifndef _WIN32  // accounts by number and symbolic links made at will are POSIX's
TEST(HostFileSystem, OnlyLinksOfRootOrTheRunningAccountAreFollowedToABoardFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another account";
  platform::testing::TempDir dir;
  HostFileSystem files;
  const std::string file = dir / "PCBNDX.Z";
  platform::testing::WriteFileText(file, "index");
  // A relative target counts from the link's own folder, while the next link has an absolute one,
  // so both ways of resolving a target are walked.
  ASSERT_EQ(0, ::symlink("PCBNDX.Z", (dir / "own").c_str()));
  ASSERT_EQ(0, ::symlink((dir / "own").c_str(), (dir / "own-of-own").c_str()));
  ASSERT_EQ(0, ::symlink("PCBNDX.Z", (dir / "foreign").c_str()));
  // lchown changes the link itself; chown would follow it and give away the file instead. The test
  // runs as root, so any owner other than 0 is foreign.
  ASSERT_EQ(0, ::lchown((dir / "foreign").c_str(), 4242, 4242));
  ASSERT_EQ(0, ::symlink("foreign", (dir / "own-of-foreign").c_str()));
  struct LinkCase {
    const char* name;
    int error;  // for every OwnLinks mode
  };
  constexpr LinkCase kCases[] = {
      {"own", 0},
      {"own-of-own", 0},
      {"foreign", kErrorForeignLink},
      {"own-of-foreign", kErrorForeignLink},  // a chain is refused at its first foreign link
  };
  std::string real;
  ASSERT_EQ(0, files.RealPath(file, &real));
  for (const LinkCase& c : kCases) {
    for (const OpenMode mode : {OpenReadOwnLinks, OpenReadWriteOwnLinks}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(mode));
      int h = -1;
      EXPECT_EQ(c.error, files.Open(dir / c.name, mode, &h));
      // h is -1 again in each round, so a refused open, which sets no handle, skips the path
      // check.
      if (h < 0) continue;
      std::string path;
      EXPECT_EQ(0, files.PathOf(h, &path));
      EXPECT_EQ(real, path);
      files.Close(h);
    }
  }
  int h = -1;
  // OpenReadNoFollow refuses even a link that the OwnLinks modes accept.
  EXPECT_EQ(ELOOP, files.Open(dir / "own", OpenReadNoFollow, &h));
  EXPECT_EQ("a symbolic link owned by another account", FileErrorText(kErrorForeignLink));
}
#endif

TYPED_TEST(FileSystemContract, DirectoriesListSyncAndResolve) {
  EXPECT_EQ(0, this->fs().MakeDirectory(this->P("Sub")));
  EXPECT_EQ(EEXIST, this->fs().MakeDirectory(this->P("Sub")));
  // Made in the order b, A, so the expected list shows that List() sorts; by byte value "A" comes
  // before "b".
  ASSERT_EQ(0, this->Put("Sub/b", ""));
  ASSERT_EQ(0, this->Put("Sub/A", ""));
  std::vector<std::string> names;
  EXPECT_EQ(0, this->fs().List(this->P("Sub"), &names));
  EXPECT_EQ((std::vector<std::string>{"A", "b"}), names);
  EXPECT_EQ(ENOENT, this->fs().List(this->P("None"), &names));
  EXPECT_EQ(0, this->fs().SyncDirectory(this->P("Sub")));
  std::string real;
  EXPECT_EQ(0, this->fs().RealPath(this->P("Sub/./A"), &real));
  EXPECT_EQ(this->P("Sub/A"), real);
  EXPECT_EQ(ENOENT, this->fs().RealPath(this->P("Sub/C"), &real));
}

TYPED_TEST(FileSystemContract, MetadataIsCopiedAndLocksExclude) {
  ASSERT_EQ(0, this->Put("A", "a"));
  FileInfo like;
  ASSERT_EQ(0, this->fs().Stat(this->P("A"), &like));
  like.mode = 0604;
  int h = -1, second = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("A"), OpenReadWrite, &h));
  // The owner and group in like are the file's own, so only the mode changes. It is set on the
  // open file and no umask applies, so 0604 comes back exactly.
  EXPECT_EQ(0, this->fs().CopyMetadata(h, like));
  FileInfo info;
  EXPECT_EQ(0, this->fs().Stat(this->P("A"), &info));
#ifndef _WIN32  // Windows files have rights lists, not mode bits
  EXPECT_EQ(0604u, info.mode);
#endif
  EXPECT_EQ(0, this->fs().Lock(h));
  ASSERT_EQ(0, this->fs().Open(this->P("A"), OpenReadWrite, &second));
  // A lock belongs to the open handle, not to the process, so a second open of the same file is
  // shut out. Lock() does not wait but returns EAGAIN, and closing the first handle releases its
  // lock.
  EXPECT_EQ(EAGAIN, this->fs().Lock(second));
  this->fs().Close(h);
  EXPECT_EQ(0, this->fs().Lock(second));
  this->fs().Close(second);
}

TYPED_TEST(FileSystemContract, SharedLocksGoTogetherAndKeepAnExclusiveOneOut) {
  ASSERT_EQ(0, this->Put("L", ""));
  int reader = -1, second_reader = -1, writer = -1;
  ASSERT_EQ(0, this->fs().Open(this->P("L"), OpenLockFile, &reader));
  ASSERT_EQ(0, this->fs().Open(this->P("L"), OpenLockFile, &second_reader));
  ASSERT_EQ(0, this->fs().Open(this->P("L"), OpenLockFile, &writer));
  EXPECT_EQ(0, this->fs().Lock(reader, LockShared));
  EXPECT_EQ(0, this->fs().Lock(second_reader, LockShared));
  // Without a kind, Lock() asks for an exclusive lock, which must wait until both readers are
  // closed.
  EXPECT_EQ(EAGAIN, this->fs().Lock(writer));
  this->fs().Close(reader);
  EXPECT_EQ(EAGAIN, this->fs().Lock(writer));  // while any reader is left
  this->fs().Close(second_reader);
  EXPECT_EQ(0, this->fs().Lock(writer));
  ASSERT_EQ(0, this->fs().Open(this->P("L"), OpenLockFile, &reader));
  EXPECT_EQ(EAGAIN, this->fs().Lock(reader, LockShared));
  this->fs().Close(writer);
  // The refusal above left the handle usable: the same one gets its lock once the writer is
  // closed.
  EXPECT_EQ(0, this->fs().Lock(reader, LockShared));
  this->fs().Close(reader);
}

}  // namespace
}  // namespace platform
