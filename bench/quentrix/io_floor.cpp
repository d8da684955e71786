// The I/O floor of an export: read USERS.KDB and USERS whole in 1 MiB pieces, write as many bytes
// as USERS.NEW holds from one reused 1 MiB buffer into a file that did not exist, and flush it to
// disk. Nothing a program that does the export could skip, and nothing more.
//   quentrix_io_floor <output bytes>   (in the directory of the inputs; FLOOR.OUT must not exist)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

void ReadAll(const char* path, std::vector<char>& buffer) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return;
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quentrix_io_floor <output bytes>\n");
    return 2;
  }
  std::vector<char> buffer(kPiece, 'x');
  ReadAll("USERS.KDB", buffer);
  ReadAll("USERS", buffer);
  std::fill(buffer.begin(), buffer.end(), 'x');
  const int fd = ::open("FLOOR.OUT", O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return 1;
  std::size_t left = std::strtoull(argv[1], nullptr, 10);
  while (left > 0) {
    const ssize_t n = ::write(fd, buffer.data(), std::min(left, buffer.size()));
    if (n <= 0) return 1;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return 1;
  ::close(fd);
  return 0;
}
