// The I/O floor of an export: read USERS.KDB and USERS whole, write a file of the given size and
// flush it to disk. Nothing a program that does the export could skip.
//   quentrix_io_floor <output bytes>   (in the directory of the inputs)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void ReadAll(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buffer(1 << 20);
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
  ReadAll("USERS.KDB");
  ReadAll("USERS");
  const std::vector<char> content(std::strtoull(argv[1], nullptr, 10), 'x');
  const int fd = ::open("FLOOR.OUT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return 1;
  ::close(fd);
  return 0;
}
