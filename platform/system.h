// Clock, environment, the program's own path, free memory and a pause: the rest of what DOS gave a
// program, behind one interface that tests replace (platform/testing/fake_system.h); and the
// account a run acts as, which a run started as root takes from the board's owner.
#pragma once

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An account by number: user, group and supplementary groups.
struct Account {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::vector<std::uint32_t> groups;
  bool operator==(const Account&) const = default;
};

// Who controls a name: the user and group that the account rule answers with.
struct NameOwner {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

struct DateTime {
  int year = 1980;
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int day_of_week = 2;  // 0 = Sunday, as DOS reports it
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class System {
 public:
  virtual ~System() = default;
  virtual DateTime Now() = 0;
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // Host path of the running executable, symbolic links resolved.
  virtual std::string ExecutablePath() = 0;
  // Bytes this process can still allocate: what the system reports as available, within the
  // memory limit of its control group when one is set.
  virtual std::int64_t FreeMemory() = 0;
  // From now on no core dump of this process is written (and no other account may inspect its
  // memory): called once a secret such as the site addends is in memory.
  virtual void KeepOutOfCoreDumps() {}
  // Bytes of address space this process can still map (its address-space limit less what it has
  // mapped), for deciding whether a file may be mapped; unlimited where there is no limit.
  virtual std::int64_t AddressSpaceRoom() { return std::numeric_limits<std::int64_t>::max(); }
  // The cores this process may run on (at least 1), for work that can be spread over threads.
  virtual int Processors() { return 1; }
  // Waits about that long, for a run that polls something another process holds.
  virtual void Sleep(int milliseconds) = 0;

  // The effective user this process runs as (0: root). A system that knows no accounts answers
  // kNoUser and can take none (every call below fails).
  static constexpr std::uint32_t kNoUser = 0xFFFFFFFF;
  virtual std::uint32_t EffectiveUser() { return kNoUser; }
  // Whose name path is, without following a link another account made: a symbolic link on the
  // way that an account other than root owns answers with its own owner (whatever it leads to,
  // its maker may open it); else the file's owner, or when root owns it, the owner of the last
  // folder on the way that is not root's (who may put anything at the name). A name that does
  // not exist answers for the nearest folder above it that does. 0, or an errno.
  virtual int OwnerOfName(const std::string& /*path*/, NameOwner* /*owner*/) { return ENOSYS; }
  // The account of this name or number in the account database; nullopt when it names none.
  virtual std::optional<Account> FindAccount(const std::string& /*name_or_number*/) {
    return std::nullopt;
  }
  // The account of user uid with its group and groups from the account database; a user it does
  // not list keeps the group gid (the group the user gave its file) and no other.
  virtual Account AccountOf(std::uint32_t uid, std::uint32_t gid) { return {uid, gid, {gid}}; }
  // Takes the account for good: groups, then group, then user, real, effective and saved alike;
  // 0, or the errno of the call that failed (EPERM when root could still be taken back).
  virtual int TakeAccount(const Account& /*account*/) { return ENOSYS; }
  // The Windows version the program runs under, as the DOS multiplex check gave it: major in
  // the low byte, minor in the high byte (Windows 10: 0x000A); 0 on any other system.
  virtual int WindowsVersion() { return 0; }
};

}  // namespace platform
