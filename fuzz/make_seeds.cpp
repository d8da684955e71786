// Writes the seed corpora of the fuzz targets: meaningful inputs from the installation kit (a
// whole board, its transfer file, PCBOARD.DAT, TALVORN.CFG), KOVA records, key sequences and
// colour-coded texts, journals and undo records, each a small file under <corpus>/<target>/.
#include <cstdio>
#include <filesystem>
#include <string>

#include "change/testing/commit_board.h"
#include "common/dates.h"
#include "export/kova_record.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzzing::Bytes;
namespace fs = std::filesystem;

// Builds valid file images, varies them, and writes each one where the fuzz target of that name
// finds its corpus. The Seed... functions work on copies of one small board, change a few fields
// or cut the bytes, and pass the result to Seed. Inputs with several files are joined by JoinParts
// in the order in which the target reads its parts. main installs the board in a Run only to learn
// its paths; no program is run.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

void Seed(const fs::path& corpus, const std::string& target, const std::string& name,
          const Bytes& bytes) {
  // Directories that exist already are accepted, so the tool can run again over an old corpus.
  // Other failures throw, and main does not catch them.
  fs::create_directories(corpus / target);
  talvkit::WriteBytes((corpus / target / name).string(), bytes);
}

Bytes BoardParts(const talvkit::Installation& board) {
  std::vector<Bytes> parts{talvkit::MakeUsers(board.users), talvkit::MakeInfo(board)};
  // Index files must come third and later, since the target assigns parts by position: part 2 is
  // PCBNDX.A.
  for (const Bytes& index : talvkit::MakeIndex(board.users)) parts.push_back(index);
  return fuzzing::JoinParts(parts);
}

Bytes KovaRecord(const std::string& name, std::int32_t expiry, std::uint8_t status) {
  quentrix::KovaUserEntry entry;
  entry.Name = name;
  entry.ExpiryDate = expiry;
  entry.DateAdded = common::DateTextToPacked("01-15-1995");
  entry.UserNumber = {0x12, 0x34, 0x56, 0x78};
  entry.SecurityLevel = 20;
  entry.Status = status;
  // Going through the exporter's own writer keeps the seed in the layout that ReadKovaRecord
  // expects.
  const quentrix::KovaRecord record = quentrix::WriteKovaRecord(entry);
  return Bytes(record.begin(), record.end());
}

// The whole board's, a wrong build date, a cut last record, no users.
void SeedTransferFiles(const fs::path& corpus, const talvkit::Installation& board) {
  const Bytes transfer = talvkit::MakeTransfer(board);
  Seed(corpus, "transfer_file", "board.kva", transfer);
  talvkit::Installation wrong_date = board;
  wrong_date.build_date = "01-01-1999";
  Seed(corpus, "transfer_file", "wrong_date.kva", talvkit::MakeTransfer(wrong_date));
  // Dropping five bytes ends the file inside its last record, which leads the reader to its report
  // of a cut record.
  Seed(corpus, "transfer_file", "cut.kva", Bytes(transfer.begin(), transfer.end() - 5));
  talvkit::Installation empty = board;
  // Only the transfer list is emptied; the header is still made from the board.
  empty.transfer.clear();
  Seed(corpus, "transfer_file", "no_users.kva", talvkit::MakeTransfer(empty));
}

// PCBoard's user files: the board, a board with spare and partial information blocks, none.
void SeedPcboardFiles(const fs::path& corpus, const talvkit::Installation& board) {
  Seed(corpus, "pcboard_files", "board.parts", BoardParts(board));
  talvkit::Installation spare = board;
  spare.info_entries = 5;
  spare.info_block_size = 64;
  spare.extra_info_blocks = 2;
  // Ten bytes are less than one 64-byte block, so the file ends in a partial block.
  spare.info_partial_bytes = 10;
  Seed(corpus, "pcboard_files", "spare_blocks.parts", BoardParts(spare));
  talvkit::Installation bare = board;
  bare.users.clear();
  Seed(corpus, "pcboard_files", "no_users.parts", BoardParts(bare));
}

// PCBOARD.DAT: the board's, the same with USERS encrypted, a short one, one with DOS paths.
void SeedPcboardDat(const fs::path& corpus, const talvkit::InstalledPaths& paths) {
  // These paths lie under /bbs, where the target's InstallSmallBoard puts the same files, so its
  // import can follow them.
  const std::string dat =
      talvkit::MakePcboardDat(paths.index_directory, paths.users, paths.info, false);
  Seed(corpus, "pcboard_dat", "board.dat", Text(dat));
  Seed(corpus, "pcboard_dat", "encrypted.dat",
       Text(talvkit::MakePcboardDat(paths.index_directory, paths.users, paths.info, true)));
  Seed(corpus, "pcboard_dat", "short.dat", Text(dat.substr(0, 200)));
  // The target maps drive C to /bbs, which lets these paths be resolved as well.
  Seed(corpus, "pcboard_dat", "dos_paths.dat",
       Text(talvkit::MakePcboardDat("C:\\PCB\\MAIN\\", "C:\\PCB\\MAIN\\USERS",
                                    "C:\\PCB\\MAIN\\USERS.INF", false)));
}

// TALVORN.CFG: the board's 112 bytes, with keys for TALVCFG; site 0; a longer file.
void SeedTalvornCfg(const fs::path& corpus, const talvkit::Installation& board) {
  talvkit::ConfigSpec config = board.config;
  // Install sets these paths on its own copy of the board, so they have to be set again here.
  config.kova_path = "/bbs";
  config.log_path = "/bbs";
  const Bytes record = talvkit::MakeConfig(config);
  Seed(corpus, "talvorn_cfg", "board.cfg", record);
  // The second part is typed into the form by the target, which takes its first 512 bytes at most.
  Seed(corpus, "talvorn_cfg", "edit_and_save.cfg",
       fuzzing::JoinParts(
           {record, Text("\x1b[B\x1b[Bxyz\t\x1b[C\r 12\x1b[A\x1bOP\x1b[Z\x1b\x1by")}));
  config.site = 0;
  Seed(corpus, "talvorn_cfg", "site_zero.cfg", talvkit::MakeConfig(config));
  Bytes longer = record;
  // The valid record stays intact in front: 112 bytes plus 40 of filler make 152.
  longer.resize(record.size() + 40, 0xA5);
  Seed(corpus, "talvorn_cfg", "long.cfg", longer);
}

// KOVA databases: three records; two with the board's USERS; one with a partial record.
void SeedKovaDatabases(const fs::path& corpus, const talvkit::Installation& board) {
  // The name has 33 characters, more than the 25 an entry keeps, so the length limit is exercised.
  Bytes kdb = KovaRecord("Zoe Long Name Of Thirty Two Chars", 21001, 1);
  for (const Bytes& more : {KovaRecord("adams", 59915110, 2), KovaRecord("John Smith", 0, 9)}) {
    kdb.insert(kdb.end(), more.begin(), more.end());
  }
  Seed(corpus, "kova_record", "three.kdb", kdb);
  // 102 bytes are the first two 51-byte records, so the cut falls on a record boundary.
  Seed(
      corpus, "kova_record", "with_users.parts",
      fuzzing::JoinParts({Bytes(kdb.begin(), kdb.begin() + 102), talvkit::MakeUsers(board.users)}));
  // Three records make 153 bytes; 146 remain, which is two whole records and 44 bytes of the
  // third.
  Seed(corpus, "kova_record", "partial.kdb", Bytes(kdb.begin(), kdb.end() - 7));
}

// Key bytes as terminals send them.
void SeedKeys(const fs::path& corpus) {
  // The target picks its reading of ESC from the input's size, so a changed length can switch it.
  // This seed has 24 bytes and unknown.keys 30, both even; function.keys has 47 and typing.keys
  // 13, both odd.
  Seed(corpus, "key_decoder", "arrows.keys", Text("\x1b[A\x1b[B\x1bOC\x1bOD\x1b[1;5C\x1b[H\x1b[F"));
  Seed(corpus, "key_decoder", "function.keys",
       Text("\x1bOP\x1bOQ\x1b[11~\x1b[12~\x1b[[A\x1b[[B\x1b[Z\x1b[3~\x1b[1~\x1b[4~\x1b[7~\x1b[8~"));
  // Includes two- and three-byte UTF-8 characters and ends in a lone ESC, with no byte after it to
  // settle its meaning.
  Seed(corpus, "key_decoder", "typing.keys", Text("abc\t\r\x7f\x08\xc3\xa9\xe2\x96\x88\x1b"));
  Seed(corpus, "key_decoder", "unknown.keys",
       Text("\x1b[200~paste\x1b[201~\x1b]0;t\x07\x1b[?1;2c"));
}

// Colour-coded texts, with a window and attribute setup for some.
void SeedColourCodes(const fs::path& corpus) {
  // Without a marker the target leaves window, cursor and attribute alone and writes the whole
  // input as text.
  Seed(corpus, "colour_code", "plain.txt", Text("Convering KOVA into BBS users database:"));
  // The literals are split after each control byte because a hex escape takes in every hex digit
  // that follows: "\x0314" would be one escape, not byte 3 and the text "14".
  Seed(corpus, "colour_code", "codes.txt",
       Text("\x03"
            "14Yellow \x03"
            "-2\x03"
            "12red\x03"
            "-3 kept \x04"
            "01on blue\x04"
            "-1 \x03"
            "-1end"));
  // The setup bytes give a window from column 10, row 5 to column 30, row 8, the cursor at 3, 2
  // and attribute 0x1F. The line is longer than the 21 columns, and the text ends on a control
  // byte with nothing after it.
  Seed(corpus, "colour_code", "window.parts",
       fuzzing::JoinParts({Bytes{10, 5, 30, 8, 3, 2, 0x1F},
                           Text("\x03"
                                "15a long line that wraps inside the window and scrolls"
                                "\r\n\x04"
                                "0299\x03")}));
}

// Records as a run writes them: the journal of a commit on the commit tests' board, the undo
// record it becomes, one cut short.
void SeedJournals(const fs::path& corpus) {
  namespace board = change::testing;
  platform::testing::MemoryFileSystem files = board::OldBoard();
  change::WriteJournal(files, board::kJournal, board::NewChanges().Set(), board::Roles(files),
                       board::Like());
  const Bytes journal = files.FileBytes(board::kJournal);
  Seed(corpus, "journal", "commit.jnl", journal);
  Seed(corpus, "journal", "cut.jnl", Bytes(journal.begin(), journal.begin() + 100));
  platform::testing::MemoryFileSystem committed = board::OldBoard();
  board::Commit(committed);
  Seed(corpus, "journal", "commit.und", committed.FileBytes(board::kUndo));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <fuzz/corpus directory>\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  const talvkit::Installation board = fuzzing::SmallBoard();
  fuzzing::Run run;
  const talvkit::InstalledPaths& paths = run.Install(board);
  SeedTransferFiles(corpus, board);
  SeedPcboardFiles(corpus, board);
  SeedPcboardDat(corpus, paths);
  SeedTalvornCfg(corpus, board);
  SeedKovaDatabases(corpus, board);
  SeedKeys(corpus);
  SeedColourCodes(corpus);
  SeedJournals(corpus);
  return 0;
}
