// The DOS file types: the run-time error numbers and places, and CR LF text files.
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/runtime_error.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace platform {
namespace {

using testing::FaultyFileSystem;
using testing::MemoryFileSystem;

// The run-time error that f throws; code 0 when it throws none.
template <typename F>
RuntimeError ErrorOf(F f) {
  // Other exception types pass through and fail the test.
  try {
    f();
  } catch (const RuntimeError& e) {
    return e;
  }
  return RuntimeError{};
}

TEST(DosFiles, RecordsReadAndWriteAtTheirPositions) {
  MemoryFileSystem files;
  // Ten bytes in records of four: two whole records and the tail CC.
  files.PutFile("/d/USERS", std::string_view("AAAABBBBCC"));
  RecordFile users(files, 4);
  ASSERT_TRUE(users.Open("/d/USERS"));
  EXPECT_EQ(2u, users.SizeInRecords());  // the partial tail is not a record
  std::array<std::uint8_t, 4> record{};
  // Record 1 starts at byte 4; reading it moves the position to byte 8, which Position reports as
  // record 2.
  users.Seek(1);
  users.Read(record);
  EXPECT_EQ('B', record[0]);
  EXPECT_EQ(2u, users.Position());
  const std::array<std::uint8_t, 4> z{'Z', 'Z', 'Z', 'Z'};
  users.Seek(0);
  users.Write(z);
  users.Close();
  const std::vector<std::uint8_t> bytes = files.FileBytes("/d/USERS");
  // Only the first four bytes changed, and the partial tail survives.
  EXPECT_EQ("ZZZZBBBBCC", std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(users.Open("/d/MISSING"));  // the program answers a missing file itself
}

TEST(DosFiles, FailuresCarryTheDosNumberOperationFileAndOffset) {
  MemoryFileSystem memory;
  // Records of 11 bytes make seven whole ones, 77 bytes, and a tail of 3.
  memory.PutFile("/x/USERS.KVA", std::string(80, 'k'));
  FaultyFileSystem files(memory);
  struct FaultCase {
    const char* name;
    int code;
    const char* place;
    std::function<void(RecordFile&)> act;
  };
  const FaultCase kCases[] = {
      {"short read", 100, "read /x/USERS.KVA at byte 77",
       [](RecordFile& f) {
         // Byte 77 leaves 3 of the 11 bytes wanted. The report names where the read began, not
         // where the data ran out.
         f.Seek(7);
         std::array<std::uint8_t, 11> r{};
         f.Read(r);
       }},
      {"disk full", 101, "write /x/USERS.KVA at byte 22",
       [&](RecordFile& f) {
         f.Seek(2);
         // The failing call is chosen by count, so this is set right before the operation under
         // test. Record 2 starts at byte 22.
         files.fail_at = files.counted() + 1;
         files.error = ENOSPC;
         std::array<std::uint8_t, 11> r{};
         f.Write(r);
       }},
      {"read error", 100, "read /x/USERS.KVA at byte 0",
       [&](RecordFile& f) {
         files.fail_at = files.counted() + 1;
         files.error = EIO;
         std::array<std::uint8_t, 11> r{};
         f.Read(r);
       }},
      {"flush fails", 101, "flush /x/USERS.KVA",
       [&](RecordFile& f) {
         files.fail_at = files.counted() + 1;
         files.error = EIO;
         f.Flush();
       }},
      {"not open", 103, "read /x/USERS.KVA",
       [](RecordFile& f) {
         // The path outlives Close, so the report can still name the file; the open check comes
         // before the position is used, hence no byte offset.
         f.Close();
         std::array<std::uint8_t, 11> r{};
         f.Read(r);
       }},
      {"create denied", 5, "create /x/USERS.NEW",
       [&](RecordFile& f) {
         // With the file already closed, Create has no old handle to close, and its first file
         // system call belongs to the new open.
         f.Close();
         files.fail_at = files.counted() + 1;
         files.error = EACCES;
         f.Create("/x/USERS.NEW");
       }},
  };
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The file system is shared by all cases, so a fault left by the previous one must not hit
    // this open.
    files.fail_at = 0;
    RecordFile file(files, 11);
    ASSERT_TRUE(file.Open("/x/USERS.KVA"));
    const RuntimeError e = ErrorOf([&] { c.act(file); });
    EXPECT_EQ(c.code, e.code);
    EXPECT_EQ(c.place, e.place);
    EXPECT_FALSE(e.reason.empty());
  }
  EXPECT_EQ("Runtime error 100 at read /x/USERS.KVA at byte 77.",
            RuntimeErrorLine(RuntimeError{100, "read /x/USERS.KVA at byte 77", ""}));
}

TEST(DosFiles, TextLinesEndInCrLfOrLfAndCtrlZEndsTheText) {
  MemoryFileSystem files;
  files.PutFile("/PCBOARD.DAT", std::string_view("one\r\ntwo\nthree\r\n\r\nlast\x1agarbage"));
  TextFile text(files);
  ASSERT_TRUE(text.OpenRead("/PCBOARD.DAT"));
  std::vector<std::string> lines;
  for (std::string line; text.ReadLine(&line);) lines.push_back(line);
  // The empty line between two line ends counts as a line, and the last one needs no line end
  // before the ^Z.
  EXPECT_EQ((std::vector<std::string>{"one", "two", "three", "", "last"}), lines);
  EXPECT_FALSE(text.OpenRead("/MISSING"));
}

TEST(DosFiles, LongLinesAndLineEndsAcrossReadPiecesComeBackWholeAndCanBeSkipped) {
  // The file is read in 64 KB pieces: line ends, a CR LF split between two pieces, and lines
  // many pieces long must all come back as written.
  constexpr std::size_t kPiece = 64 * 1024;
  // 65,535 letters and the CR fill the first piece, so the LF opens the second. Taken as a line
  // end of its own, it would give an extra empty line.
  const std::string first(kPiece - 1, 'a');  // its CR is the last byte of the first piece
  const std::string longest(5 * kPiece + 17, 'b');
  const std::string skipped(3 * kPiece, 'c');
  MemoryFileSystem files;
  // The skipped line ends in a bare CR, which must end a line as well.
  files.PutFile("/PCBOARD.DAT", first + "\r\n" + longest + "\n" + skipped + "\r" + "tail");
  TextFile text(files);
  ASSERT_TRUE(text.OpenRead("/PCBOARD.DAT"));
  std::string line;
  ASSERT_TRUE(text.ReadLine(&line));
  EXPECT_EQ(first, line);
  ASSERT_TRUE(text.ReadLine(&line));
  EXPECT_EQ(longest, line);
  EXPECT_TRUE(text.SkipLine());
  // The tail has no line end but is still returned; only the call after it reports the end.
  ASSERT_TRUE(text.ReadLine(&line));
  EXPECT_EQ("tail", line);
  EXPECT_FALSE(text.ReadLine(&line));
  EXPECT_FALSE(text.SkipLine());
}

TEST(DosFiles, ANameThatIsNotARegularFileIsTheReportNotAMissingFile) {
  MemoryFileSystem files;
  files.PutSpecial("/PCB/PCBOARD.DAT");
  TextFile text(files);
  // A missing file would return false here; a special one throws.
  const RuntimeError e = ErrorOf([&] { text.OpenRead("/PCB/PCBOARD.DAT"); });
  EXPECT_EQ(5, e.code);
  EXPECT_EQ("open /PCB/PCBOARD.DAT", e.place);
  EXPECT_EQ("not a regular file", e.reason);
  ByteFile bytes(files);
  EXPECT_EQ(5, ErrorOf([&] { bytes.Open("/PCB/PCBOARD.DAT", OpenRead); }).code);
  // Create takes a different open path from Open, yet must give the same error number.
  EXPECT_EQ(5, ErrorOf([&] { bytes.Create("/PCB/PCBOARD.DAT"); }).code);
}

TEST(DosFiles, AppendWritesCrLfLinesAfterTheTextAndOverACtrlZ) {
  MemoryFileSystem files;
  files.PutFile("/TALVORN.LOG", std::string_view("old\r\n\x1a"));
  TextFile log(files);
  // The text ends in ^Z at byte 5. Writing has to start on that byte, or a reader would stop there
  // and miss the new line.
  ASSERT_TRUE(log.OpenAppend("/TALVORN.LOG"));
  log.WriteLine("new");
  log.Close();
  const std::vector<std::uint8_t> bytes = files.FileBytes("/TALVORN.LOG");
  EXPECT_EQ("old\r\nnew\r\n", std::string(bytes.begin(), bytes.end()));
  // Appending does not create a file: a missing one is refused with false.
  EXPECT_FALSE(log.OpenAppend("/MISSING.LOG"));
  ASSERT_TRUE(log.Create("/NEW.LOG"));
  log.WriteLine("first");
  log.Close();
  // Five letters plus CR and LF.
  EXPECT_EQ(7u, files.FileBytes("/NEW.LOG").size());
}

}  // namespace
}  // namespace platform
