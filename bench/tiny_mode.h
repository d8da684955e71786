// The benchmarks' tiny mode: "--tiny" before the scratch directory runs every case at a sliver
// of its size, once, without flushing the host's disk between runs, so that the test command
// keeps each benchmark building and running. Its figures mean nothing.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace bench {

struct Size {
  bool tiny = false;
  // n, or n / 1000 but at least 1 in the tiny mode: 65535 -> 65.
  int operator()(int n) const { return tiny ? std::max(1, n / 1000) : n; }
  int Repeats(int n) const { return tiny ? 1 : n; }
  // Between measured runs: what a run wrote is on disk before the next is timed.
  void Settle() const {
    if (!tiny) ::sync();
  }
};

// Takes a leading "--tiny" off the arguments.
inline Size TakeSize(int& argc, char**& argv) {
  Size size;
  if (argc > 1 && std::string_view(argv[1]) == "--tiny") {
    size.tiny = true;
    --argc;
    ++argv;
  }
  return size;
}

}  // namespace bench
