// Runs a fuzz target's entry point over every file of the directories it is given (its seed
// corpus and the inputs that once crashed it), so that the normal test builds, with or without
// the sanitizers, replay them all. A missing directory holds nothing to replay.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The same bound on one allocation as the fuzz runs have: an input that makes a reader ask for
// gigabytes is reported at once instead of filling the machine's memory.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=2048"; }

int main(int argc, char** argv) {
#ifndef __SANITIZE_ADDRESS__
  // Without the sanitizer the bound is the address space: a huge request fails as heap
  // exhaustion, the programs' own report, and the test machine keeps its memory.
  const rlim_t bound = static_cast<rlim_t>(4) << 30;
  const rlimit limit{bound, bound};
  setrlimit(RLIMIT_AS, &limit);
#endif
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path given(argv[i]);
    if (std::filesystem::is_regular_file(given)) {
      inputs.push_back(given);
    } else if (std::filesystem::is_directory(given)) {
      for (const auto& entry : std::filesystem::directory_iterator(given)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const std::filesystem::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    // A copy of exactly the input's size, so that the address sanitizer sees a read past its end.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
