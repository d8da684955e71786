// The test System's environment lookup, its pause and its accounts.
#include "platform/testing/fake_system.h"

#include <cerrno>

namespace platform::testing {

std::optional<std::string> FakeSystem::Environment(const std::string& name) {
  const auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

void FakeSystem::Sleep(int milliseconds) {
  // The total goes up before the hook runs, so on_sleep already sees this pause in slept_ms.
  slept_ms += milliseconds;
  if (on_sleep) on_sleep();
}

void FakeSystem::Ask(const std::string& what) {
  // Recorded before the hook, so on_ask finds its own entry last in asked.
  asked.push_back(what);
  if (on_ask) on_ask(what);
}

void FakeSystem::KeepOutOfCoreDumps() {
  kept_out_of_core_dumps = true;
  Ask("not dumpable");
}

int FakeSystem::OwnerOfName(const std::string& path, NameOwner* owner) {
  // Recorded before the lookup, so a path that ends in ENOENT shows in asked too; *owner is then
  // left as it was.
  Ask("owner of " + path);
  const auto it = name_owners.find(path);
  if (it == name_owners.end()) return ENOENT;
  *owner = it->second;
  return 0;
}

std::optional<platform::Account> FakeSystem::FindAccount(const std::string& name_or_number) {
  const auto it = accounts.find(name_or_number);
  if (it == accounts.end()) return std::nullopt;
  return it->second;
}

platform::Account FakeSystem::AccountOf(std::uint32_t uid, std::uint32_t gid) {
  Ask("account of " + std::to_string(uid));
  // Looked up by the uid in decimal: an account stored just under "bbs" is not found here and gets
  // the fallback.
  const auto it = accounts.find(std::to_string(uid));
  if (it == accounts.end()) return {uid, gid, {gid}};
  return it->second;
}

int FakeSystem::TakeAccount(const platform::Account& account) {
  std::string groups;
  for (const std::uint32_t group : account.groups) {
    groups += (groups.empty() ? "" : ",") + std::to_string(group);
  }
  Ask("take " + std::to_string(account.uid) + ":" + std::to_string(account.gid) + " " + groups);
  // A refused change is still in asked, but effective_user keeps its value, so EffectiveUser goes
  // on answering with the old user.
  if (take_error != 0) return take_error;
  effective_user = account.uid;
  return 0;
}

}  // namespace platform::testing
