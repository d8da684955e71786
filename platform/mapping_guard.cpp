// The SIGBUS guard of mapped input files. The handler only reads the slot table and maps one
// anonymous page, both safe inside a signal handler; slots are set and cleared outside it.
#include "platform/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

struct Slot {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> cut{false};
};

// A program maps its inputs at most: QUENTRIX two or three, TALVORN USERS and its 26 index files.
constexpr int kSlots = 32;
Slot slots[kSlots];
std::uintptr_t page_size = 4096;
struct sigaction previous;
std::atomic<bool> installed{false};

void PassOn(int signal, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
      previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  // Not ours and nobody else's: the faulting access repeats and ends the process as it would.
  ::signal(SIGBUS, SIG_DFL);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t start = slot.start.load();
    if (start == 0 || address < start || address - start >= slot.size.load()) continue;
    void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
    if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED) {
      break;
    }
    slot.cut.store(true);
    return;
  }
  PassOn(signal, info, context);
}

void Install() {
  if (installed.exchange(true)) return;
  page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
}

Slot* Find(const std::uint8_t* view) {
  const auto start = reinterpret_cast<std::uintptr_t>(view);
  for (Slot& slot : slots) {
    if (slot.start.load() == start) return &slot;
  }
  return nullptr;
}

}  // namespace

bool GuardMapping(const std::uint8_t* view, std::size_t size) {
  Install();
  Slot* slot = Find(nullptr);
  if (slot == nullptr || view == nullptr) return false;
  slot->cut.store(false);
  slot->size.store(size);
  slot->start.store(reinterpret_cast<std::uintptr_t>(view));
  return true;
}

void ReleaseMapping(const std::uint8_t* view) {
  if (Slot* slot = Find(view); slot != nullptr && view != nullptr) {
    slot->start.store(0);
    slot->size.store(0);
    slot->cut.store(false);
  }
}

bool MappingWasCut(const std::uint8_t* view) {
  const Slot* slot = view == nullptr ? nullptr : Find(view);
  return slot != nullptr && slot->cut.load();
}

}  // namespace platform
