// A System for tests: a clock set to any date, an environment, an executable path, a
// free-memory figure, a pause that only counts and accounts, all plain members; what a run asked
// of its accounts is kept in order (asked), so a test can tell what came before the change of
// account.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/system.h"

namespace platform::testing {

class FakeSystem : public System {
 public:
  DateTime now;
  std::map<std::string, std::string> environment;
  std::string executable_path = "/opt/talvorn/talvorn";
  std::int64_t free_memory = 64 * 1024 * 1024;
  bool kept_out_of_core_dumps = false;  // set by KeepOutOfCoreDumps
  std::int64_t address_space_room = std::numeric_limits<std::int64_t>::max();
  int processors = 1;
  std::uint32_t effective_user = 1000;           // not root: a run takes no account
  std::map<std::string, NameOwner> name_owners;  // by path; a path not here gives ENOENT
  // By name and by number ("bbs", "500"); AccountOf falls back to {uid, gid, {gid}}.
  std::map<std::string, platform::Account> accounts;
  int take_error = 0;  // what TakeAccount answers
  // "owner of PATH", "take UID:GID GROUPS", "not dumpable", in the order asked; each also goes
  // to on_ask when set.
  std::vector<std::string> asked;
  std::function<void(const std::string&)> on_ask;
  int windows_version = 0;

  DateTime Now() override { return now; }
  std::optional<std::string> Environment(const std::string& name) override;
  std::string ExecutablePath() override { return executable_path; }
  std::int64_t FreeMemory() override { return free_memory; }
  void KeepOutOfCoreDumps() override;
  std::int64_t AddressSpaceRoom() override { return address_space_room; }
  int Processors() override { return processors; }
  // Returns at once: adds to slept_ms, then calls on_sleep when set (a test's other process).
  void Sleep(int milliseconds) override;
  std::int64_t slept_ms = 0;
  std::function<void()> on_sleep;
  std::uint32_t EffectiveUser() override { return effective_user; }
  int OwnerOfName(const std::string& path, NameOwner* owner) override;
  std::optional<platform::Account> FindAccount(const std::string& name_or_number) override;
  platform::Account AccountOf(std::uint32_t uid, std::uint32_t gid) override;
  // Recorded; on success the fake runs as the account's user from then on.
  int TakeAccount(const platform::Account& account) override;

 private:
  void Ask(const std::string& what);
  int WindowsVersion() override { return windows_version; }
};

}  // namespace platform::testing
