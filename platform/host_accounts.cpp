// The host's accounts: who controls a name (walked with lstat, following only root's links), the
// account database, and taking an account for good.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/host_system.h"

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own walk

// "/a/b/c" -> {"c", "b", "a"}: taken from the back.
void PushReversed(const std::string& path, std::vector<std::string>* pending) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending->insert(pending->end(), names.rbegin(), names.rend());
}

std::vector<std::uint32_t> GroupsOf(const passwd& entry) {
  int count = 16;
  std::vector<gid_t> groups;
  while (true) {
    groups.resize(static_cast<std::size_t>(count));
    const int wanted = count;
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) break;
    if (count <= wanted) count = wanted * 2;
  }
  groups.resize(static_cast<std::size_t>(count));
  return {groups.begin(), groups.end()};
}

Account AccountOfEntry(const passwd& entry) {
  return {entry.pw_uid, entry.pw_gid, GroupsOf(entry)};
}

}  // namespace

std::uint32_t HostSystem::EffectiveUser() { return ::geteuid(); }

int HostSystem::OwnerOfName(const std::string& path, NameOwner* owner) {
  std::string whole = path;
  if (!path.starts_with('/')) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return errno;
    whole = std::string(cwd) + "/" + path;
  }
  std::vector<std::string> pending;
  PushReversed(whole, &pending);
  std::string at;                   // walked so far, free of links; empty for "/"
  std::optional<NameOwner> folder;  // the last folder on the way that is not root's
  int links = 0;
  struct stat st {};
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      at.erase(at.empty() ? 0 : at.find_last_of('/'));
      continue;
    }
    const std::string next = at + "/" + name;
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno == ENOENT) break;  // the nearest folder that exists answers
      return errno;
    }
    if (S_ISLNK(st.st_mode)) {
      // Its maker may open whatever it leads to: the run gets no more than that.
      if (st.st_uid != 0) {
        *owner = {st.st_uid, st.st_gid};
        return 0;
      }
      if (++links > kMaxLinks) return ELOOP;
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
      if (length < 0) return errno;
      target.resize(static_cast<std::size_t>(length));
      if (target.starts_with('/')) at.clear();
      PushReversed(target, &pending);
      continue;
    }
    if (S_ISDIR(st.st_mode) && st.st_uid != 0) folder = NameOwner{st.st_uid, st.st_gid};
    at = next;
  }
  if (::lstat(at.empty() ? "/" : at.c_str(), &st) != 0) return errno;
  // A folder its owner may change holds whatever that owner puts at the name.
  if (st.st_uid == 0 && folder) {
    *owner = *folder;
  } else {
    *owner = {st.st_uid, st.st_gid};
  }
  return 0;
}

std::optional<Account> HostSystem::FindAccount(const std::string& name_or_number) {
  if (name_or_number.empty()) return std::nullopt;
  const passwd* entry = nullptr;
  if (name_or_number.find_first_not_of("0123456789") == std::string::npos) {
    errno = 0;
    const unsigned long number = std::strtoul(name_or_number.c_str(), nullptr, 10);
    if (errno != 0 || number > UINT32_MAX) return std::nullopt;
    entry = ::getpwuid(static_cast<uid_t>(number));
  } else {
    entry = ::getpwnam(name_or_number.c_str());
  }
  if (entry == nullptr) return std::nullopt;
  return AccountOfEntry(*entry);
}

Account HostSystem::AccountOf(std::uint32_t uid, std::uint32_t gid) {
  const passwd* entry = ::getpwuid(uid);
  if (entry == nullptr) return {uid, gid, {gid}};
  return AccountOfEntry(*entry);
}

int HostSystem::TakeAccount(const Account& account) {
  const std::vector<gid_t> groups(account.groups.begin(), account.groups.end());
  if (::setgroups(groups.size(), groups.data()) != 0) return errno;
  if (::setresgid(account.gid, account.gid, account.gid) != 0) return errno;
  if (::setresuid(account.uid, account.uid, account.uid) != 0) return errno;
  uid_t real = 0, effective = 0, saved = 0;
  gid_t real_group = 0, effective_group = 0, saved_group = 0;
  if (::getresuid(&real, &effective, &saved) != 0 ||
      ::getresgid(&real_group, &effective_group, &saved_group) != 0) {
    return errno;
  }
  const bool everywhere = real == account.uid && effective == account.uid && saved == account.uid &&
                          real_group == account.gid && effective_group == account.gid &&
                          saved_group == account.gid;
  if (!everywhere) return EPERM;
  // For good: root must not be reachable again.
  if (account.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) return EPERM;
  return 0;
}

}  // namespace platform
