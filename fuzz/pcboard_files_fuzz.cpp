// PCBoard's user files from outside: USERS, the user information file and PCBNDX.A..Z, given as
// the parts "USERS<PART>USERS.INF<PART>PCBNDX.A<PART>...<PART>PCBNDX.Z". The loader's check on
// its own, the in-memory image on every board it accepts (each user found, rewritten, marked,
// one user added, the files still whole), then a whole TALVORN run on these files.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "import/merge_rules.h"
#include "pcboard/pcboard_files.h"

namespace {

// Parts are handed out by position: 0 to USERS, 1 to the information file, 2 to index file A and
// so on. Too few parts leave the remaining files empty and surplus parts are ignored, so three
// parts fill USERS, the information file and PCBNDX.A alone.
pcboard::PcboardBytes BoardFrom(const std::vector<fuzzing::Bytes>& parts) {
  pcboard::PcboardBytes bytes;
  if (!parts.empty()) bytes.users = parts[0];
  if (parts.size() > 1) bytes.info = parts[1];
  for (std::size_t i = 0; i < bytes.index.size() && i + 2 < parts.size(); ++i) {
    bytes.index[i] = parts[i + 2];
  }
  return bytes;
}

void WorkOnImage(const pcboard::PcboardBytes& bytes) {
  if (pcboard::PcboardImage::Check(bytes).result != pcboard::LoadOk) return;
  pcboard::PcboardImage image(bytes);
  const std::uint32_t count = image.user_count();
  for (std::uint32_t r = 1; r <= count; ++r) {
    pcboard::UserRecord stored{};
    // The name comes from the input bytes, not from the image, which earlier rounds may have
    // rewritten.
    std::copy_n(bytes.users.begin() + static_cast<std::ptrdiff_t>((r - 1) * stored.size()),
                stored.size(), stored.begin());
    const std::string key = talvorn::LookupKey(pcboard::UserNameText(stored));
    if (key.empty()) continue;
    const std::optional<std::uint32_t> found = image.FindUser(key);
    if (!found) continue;
    // The found number need not be r: when two records hold one name the index may lead to either,
    // so the range and the name are required, not the number.
    fuzzing::Require(*found >= 1 && *found <= count, "a found user is a USERS record");
    pcboard::UserRecord record = image.ReadUserRecord(*found);
    fuzzing::Require(talvorn::LookupKey(pcboard::UserNameText(record)) == key,
                     "a found user has the name looked for");
    // Flipping the lowest bit makes the written record differ from the one read: level 20 becomes
    // 21.
    record[common::users_offset::SecurityLevel] ^= 1;
    image.WriteUserRecord(*found, record);
    if (r % 2 == 0) image.MarkDeleted(record);
  }
  pcboard::UserRecord added{};
  added.fill(' ');
  pcboard::SetUserName(added, "FUZZ NEW USER");
  // A refused addition is allowed. After a done one the count is compared with that taken before
  // the loop, so rewriting and marking must not have changed it either.
  if (image.AddUser(added) == pcboard::AddDone) {
    fuzzing::Require(image.user_count() == count + 1, "an addition adds one USERS record");
    fuzzing::Require(image.FindUser("FUZZ NEW USER").has_value(), "an added user is found");
  }
  fuzzing::Require(image.users().size() % common::kUsersRecordSize == 0, "USERS stays whole");
  for (int i = 0; i < pcboard::kIndexFileCount; ++i) {
    fuzzing::Require(image.IndexBytes(i).size() % common::kIndexEntrySize == 0,
                     "an index file stays whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<fuzzing::Bytes> parts = fuzzing::SplitParts({data, size});
  const pcboard::PcboardBytes bytes = BoardFrom(parts);
  WorkOnImage(bytes);

  fuzzing::Run run;
  // The small board goes in first, so that the input then replaces its user files; the other way
  // round the board would overwrite the input.
  run.InstallSmallBoard();
  run.Put(run.paths.users, bytes.users);
  run.Put(run.paths.info, bytes.info);
  for (int i = 0; i < pcboard::kIndexFileCount; ++i) {
    run.Put(run.paths.index_directory + "PCBNDX." + static_cast<char>('A' + i),
            bytes.index[static_cast<std::size_t>(i)]);
  }
  run.Import();
  return 0;
}
