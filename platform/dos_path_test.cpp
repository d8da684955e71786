// DOS paths to host paths over the in-memory file system.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_system.h"
#include "platform/testing/memory_file_system.h"

namespace platform {
namespace {

using testing::FakeSystem;
using testing::MemoryFileSystem;

TEST(DosPath, DrivesCaseAndMissingComponents) {
  MemoryFileSystem files;
  files.PutFile("/srv/bbs/c/pcb/Main/users", std::string_view(""));
  files.PutFile("/srv/bbs/c/pcb/Main/PCBOARD.DAT", std::string_view(""));
  files.PutFile("/srv/bbs/c/pcb/MAIN/OTHER", std::string_view(""));
  files.PutFile(
      "/"
      "root/pcb/users",
      std::string_view(""));
  FakeSystem system;
  system.environment["DOS_DRIVE_C"] = "/srv/bbs/c/";

  struct PathCase {
    const char* dos;
    const char* host;  // nullptr: no such path
  };
  constexpr PathCase kCases[] = {
      {"C:\\PCB\\MAIN\\USERS", "/srv/bbs/c/pcb/MAIN/USERS"},  // MAIN exists as given
      {"C:\\PCB\\Main\\users", "/srv/bbs/c/pcb/Main/users"},  // exact names
      {"c:\\pcb\\mAiN\\other", "/srv/bbs/c/pcb/MAIN/OTHER"},  // two matches: the first by name
      {"C:\\PCB\\Main\\pcboard.dat", "/srv/bbs/c/pcb/Main/PCBOARD.DAT"},
      {"C:\\PCB\\NEW\\USERS.NEW", "/srv/bbs/c/pcb/NEW/USERS.NEW"},  // missing: kept as given
      {"C:\\PCB\\MAIN\\USERS.~", "/srv/bbs/c/pcb/MAIN/USERS.~"},
#ifdef _WIN32
      {"D:\\PCB\\USERS", "D:/PCB/USERS"},  // DOS_DRIVE_D not set: Windows's own drive D:
#else
      {"D:\\PCB\\USERS", nullptr},  // DOS_DRIVE_D not set
#endif
      {"\\PCB\\MAIN", "/srv/bbs/c/pcb/MAIN"},  // the root of drive C
      {"/root/PCB/USERS", "/root/pcb/users"},  // already a host path
      {"pcb\\Users", "pcb/Users"},             // relative to the current directory; not found there
      {"C:\\PCB\\.\\main\\..\\Main\\USERS", "/srv/bbs/c/pcb/./MAIN/../Main/users"},  // dots kept
      {"C:\\NEW\\..\\PCB\\MAIN", "/srv/bbs/c/NEW/../PCB/MAIN"},  // none matched below NEW
  };
  // One path at a time, and all of them through one resolver, which keeps what it matched.
  DosPathResolver resolver(system, files);
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(c.dos);
    for (const std::optional<std::string>& host :
         {ResolveDosPath(c.dos, system, files), resolver.Resolve(c.dos)}) {
      if (c.host == nullptr) {
        EXPECT_FALSE(host.has_value());
      } else {
        EXPECT_EQ(c.host, host.value_or("?"));
      }
    }
  }
}

TEST(DosPath, AResolverMatchesASharedDirectoryOnce) {
  MemoryFileSystem files;
  files.PutFile("/srv/c/pcb/main/PCBNDX.A", std::string_view(""));
  files.PutFile("/srv/c/pcb/main/PCBNDX.B", std::string_view(""));
  FakeSystem system;
  system.environment["DOS_DRIVE_C"] = "/srv/c";
  DosPathResolver resolver(system, files);
  EXPECT_EQ("/srv/c/pcb/main/PCBNDX.A", resolver.Resolve("C:\\PCB\\MAIN\\PCBNDX.A").value_or("?"));
  const std::uint64_t before = files.operation_count();
  EXPECT_EQ("/srv/c/pcb/main/PCBNDX.B", resolver.Resolve("C:\\PCB\\MAIN\\PCBNDX.B").value_or("?"));
  EXPECT_EQ(1u, files.operation_count() - before);  // the file's own look, none for pcb or main
}

TEST(DosPath, LongPathsAreNeverCut) {
  MemoryFileSystem files;
  FakeSystem system;
  const std::string deep = "/" + std::string(70, 'd') + "/" + std::string(70, 'e') + "/USERS";
  files.PutFile(deep, std::string_view(""));
  system.environment["DOS_DRIVE_E"] = "/";
  const std::string dos = "E:\\" + std::string(70, 'D') + "\\" + std::string(70, 'E') + "\\users";
  EXPECT_EQ(deep, ResolveDosPath(dos, system, files).value_or("?"));
}

}  // namespace
}  // namespace platform
