// What a name on the host's disk is, for tests that compare a tree before and after a run: its
// type, owner, group, mode and bytes, links not followed; and numbers no account uses.
#pragma once

#include <ostream>
#include <string>

namespace hardening {

struct Entry {
  char type = '?';  // f regular, l link, p FIFO, c device, d directory
  unsigned uid = 0;
  unsigned gid = 0;
  unsigned mode = 0;
  std::string content;  // a file's bytes, a link's target, a device's numbers
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out);
// A missing name gives the default entry.
Entry EntryOf(const std::string& path);
// A number no account (or group) of the system uses, from base up.
unsigned FreeId(unsigned base, bool group);

}  // namespace hardening
