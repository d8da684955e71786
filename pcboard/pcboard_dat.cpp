// Reading the four lines of PCBOARD.DAT that the import needs.
#include "pcboard/pcboard_dat.h"

#include "common/pcboard_layout.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"

namespace pcboard {
namespace {

bool IsMinusOne(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line == "-1";
}

}  // namespace

std::optional<PcboardDat> ReadPcboardDat(platform::System& system, platform::FileSystem& files,
                                         PcboardDatMiss* miss) {
  PcboardDatMiss unused;
  if (miss == nullptr) miss = &unused;
  miss->pcb = system.Environment("PCB");
  if (miss->pcb && miss->pcb->empty()) miss->pcb.reset();  // "SET PCB=" unsets it, as in DOS
  const std::string name = miss->pcb.value_or("") + "\\PCBOARD.DAT";
  miss->path = platform::ResolveDosPath(name, system, files);
  if (!miss->path) return std::nullopt;
  platform::TextFile text(files);
  if (!text.OpenRead(*miss->path)) {
    miss->error = text.open_error();
    return std::nullopt;
  }
  PcboardDat dat;
  std::string line;
  using namespace common::pcboard_dat_line;
  for (int number = 1; number <= UsersEncrypted; ++number) {
    // The lines TALVORN does not use are passed over unkept, however long they are.
    const bool used = number == IndexDirectory || number == UsersFile || number == InfoFile ||
                      number == UsersEncrypted;
    if (!(used ? text.ReadLine(&line) : text.SkipLine())) break;
    if (number == IndexDirectory) dat.index_directory = line;
    if (number == UsersFile) dat.users_file = line;
    if (number == InfoFile) dat.info_file = line;
    if (number == UsersEncrypted) dat.users_encrypted = IsMinusOne(line);
  }
  text.Close();
  return dat;
}

}  // namespace pcboard
