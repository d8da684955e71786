// PCBOARD.DAT from outside: read and resolved to host paths on their own, then a whole TALVORN
// run that finds PCBoard's files through it.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "pcboard/pcboard_dat.h"
#include "pcboard/user_file_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Run run;
  run.InstallSmallBoard();
  run.system.environment["DOS_DRIVE_C"] = "/bbs";  // so that C:\PCB\... names the board too
  run.Put(run.paths.pcb + "/PCBOARD.DAT", {data, size});
  const std::optional<pcboard::PcboardDat> dat = pcboard::ReadPcboardDat(run.system, run.files);
  fuzzing::Require(dat.has_value(), "PCBOARD.DAT is read");
  const pcboard::UserFilePaths paths = pcboard::ResolveUserFiles(*dat, run.system, run.files);
  if (paths.users) pcboard::RealTarget(run.files, *paths.users);
  run.Import();
  return 0;
}
