// How long PCBOARD.DAT takes to read when one line TALVORN does not use is very long, against
// reading the same file with plain read(2) calls: the line is passed over in time linear in its
// length, so the ratio stays the same however long it grows.
//   build/release/bench/talvorn/pcboard_dat_bench [--tiny] [scratch dir]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/tiny_mode.h"
#include "kit/installation_kit.h"
#include "pcboard/pcboard_dat.h"
#include "platform/host_file_system.h"
#include "platform/testing/fake_system.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The I/O floor: the file read once in 64 KB pieces.
double ReadFloor(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(64 * 1024);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Size size = bench::TakeSize(argc, argv);
  const std::string dir =
      argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const std::string path = dir + "/PCBOARD.DAT";
  if (size.tiny) std::printf("tiny sizes, kilobytes for megabytes: the figures mean nothing\n");
  std::printf("%-10s %10s %10s %8s\n", "line", "read (s)", "floor (s)", "ratio");
  for (const std::size_t megabytes : {4u, 50u, 200u}) {
    std::string text =
        talvkit::MakePcboardDat("C:\\PCB\\MAIN\\", "C:\\PCB\\MAIN\\USERS", "C:\\INF", false);
    text.insert(text.find("\r\n") + 2, std::string(megabytes << (size.tiny ? 10 : 20), 'x'));
    talvkit::WriteText(path, text);
    text.clear();
    text.shrink_to_fit();
    platform::HostFileSystem files;
    platform::testing::FakeSystem system;
    system.environment["PCB"] = dir;
    const double floor = ReadFloor(path);
    const auto start = std::chrono::steady_clock::now();
    const auto dat = pcboard::ReadPcboardDat(system, files);
    const double took = Seconds(start);
    if (!dat) {
      std::fprintf(stderr, "PCBOARD.DAT was not read\n");
      return 1;
    }
    std::printf("%7zu MB %10.3f %10.3f %8.1f\n", megabytes, took, floor, took / floor);
  }
  ::unlink(path.c_str());
  return 0;
}
