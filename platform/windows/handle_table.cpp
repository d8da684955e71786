// The table of Windows handles; one lock guards it, since QUENTRIX reads on several threads.
#include "platform/windows/handle_table.h"

#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::mutex table_mutex;
std::vector<HandleSlot> table;

HandleSlot* SlotOf(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= table.size()) return nullptr;
  HandleSlot* slot = &table[static_cast<std::size_t>(handle)];
  return slot->handle == INVALID_HANDLE_VALUE ? nullptr : slot;
}

// The same file with other access rights; the old handle is closed once the new one is there.
bool Reopen(HandleSlot* slot, DWORD access) {
  HANDLE again = ReOpenFile(slot->handle, access, kShareAll, 0);
  if (again == INVALID_HANDLE_VALUE) return false;
  CloseHandle(slot->handle);
  slot->handle = again;
  slot->write_open = (access & GENERIC_WRITE) != 0;
  return true;
}

}  // namespace

int StoreHandle(HANDLE h, bool writable) {
  HandleSlot stored{h, writable, writable};
  // Where the system cannot reopen a handle, the write handle is kept as it is.
  if (writable) Reopen(&stored, GENERIC_READ);
  const std::lock_guard<std::mutex> hold(table_mutex);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].handle == INVALID_HANDLE_VALUE) {
      table[i] = stored;
      return static_cast<int>(i);
    }
  }
  table.push_back(stored);
  return static_cast<int>(table.size() - 1);
}

HandleSlot FindHandle(int handle) {
  const std::lock_guard<std::mutex> hold(table_mutex);
  const HandleSlot* slot = SlotOf(handle);
  return slot != nullptr ? *slot : HandleSlot{};
}

HANDLE WritingHandle(int handle, DWORD* error) {
  const std::lock_guard<std::mutex> hold(table_mutex);
  HandleSlot* slot = SlotOf(handle);
  if (slot == nullptr || !slot->writable) {
    *error = ERROR_INVALID_HANDLE;
    return INVALID_HANDLE_VALUE;
  }
  if (!slot->write_open && !Reopen(slot, GENERIC_READ | GENERIC_WRITE)) {
    *error = GetLastError();
    return INVALID_HANDLE_VALUE;
  }
  return slot->handle;
}

HANDLE ProbingHandle(int handle) {
  const std::lock_guard<std::mutex> hold(table_mutex);
  HandleSlot* slot = SlotOf(handle);
  if (slot == nullptr) return INVALID_HANDLE_VALUE;
  if (slot->write_open) Reopen(slot, GENERIC_READ);
  return slot->handle;
}

void ForgetHandle(int handle) {
  const std::lock_guard<std::mutex> hold(table_mutex);
  if (HandleSlot* slot = SlotOf(handle)) *slot = HandleSlot{};
}

}  // namespace platform
