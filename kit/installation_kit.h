// The installation kit: a complete TALVORN test installation, file by file --
// PCBOARD.DAT, USERS, the user information file, PCBNDX.A..Z (sorted and consistent),
// TALVORN.CFG and a USERS.KVA as the KOVA side writes it. Used by the unit tests of import/ (so it
// sits below them), the end-to-end tests, the benchmarks, the fuzz seeds and the talvkit tool.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvkit {

using Bytes = std::vector<std::uint8_t>;

// One PCBoard user. Every USERS byte the kit does not name holds a counting pattern, so that a
// program that moves a byte it should carry through is seen at once.
struct BoardUser {
  std::string name{};  // stored as given, blank-padded to 25
  std::string password = "SECRET";
  std::uint8_t security = 10;
  std::string expiry = "991231";  // YYMMDD
  std::uint8_t expired_security = 5;
  char delete_flag = 'N';
  std::optional<std::uint32_t> info_record{};  // default: the user's own position
};

// One user record of the transfer file.
struct KvaUser {
  std::string name{};  // plain; scrambled when written
  std::int32_t number = 1000000;
  std::uint16_t security = 10;
  std::int32_t expiry = 0;  // packed date
  std::uint8_t status = 1;
  std::vector<std::string> extra_fields{};  // texts after the name
};

struct ConfigSpec {
  std::int16_t site = 7;
  std::uint8_t basic_security = 5;
  std::uint8_t page_length = 23;
  std::uint8_t user_flags = 0x12;
  std::uint8_t user_flags2 = 0x01;
  std::uint8_t protocol = 'Z';
  std::uint8_t expert_mode = 'N';
  std::uint8_t delete_flag = 'N';
  std::string log_path;                   // DOS-side text; empty: the current directory
  std::string kova_path;                  // DOS-side text; empty: the current directory
  std::optional<std::string> ident_word;  // default: this build's word
};

struct Installation {
  std::vector<BoardUser> users;
  std::uint16_t info_entries = 2;
  std::uint32_t info_block_size = 128;
  std::uint32_t extra_info_blocks = 0;   // whole blocks after the highest a user names
  std::uint32_t info_partial_bytes = 0;  // a partial block at the very end
  bool dos_paths = false;  // PCBOARD.DAT and PCB as C:\... with DOS_DRIVE_C naming the root
  bool encrypted = false;  // PCBOARD.DAT line 219 "-1"
  ConfigSpec config;
  std::vector<KvaUser> transfer;
  std::optional<std::int32_t> announced;  // default: the number of transfer users
  std::optional<std::string> build_date;  // MM-DD-YYYY; default: this build's date
  std::uint32_t seed = 1;                 // for the scramble keys
};

// This build's identification word and release date MM-DD-YYYY, as transfer files carry them.
std::string BuildIdentWord();
std::string BuildDateText();

// Today's date moved by days, as a packed date and as PCBoard's YYMMDD (local time).
std::int32_t PackedDateInDays(int days);
std::string PcbDateInDays(int days);

Bytes MakeUsers(const std::vector<BoardUser>& users);
Bytes MakeInfo(const Installation& installation);
std::array<Bytes, 26> MakeIndex(const std::vector<BoardUser>& users);
Bytes MakeConfig(const ConfigSpec& config);
Bytes MakeTransfer(const Installation& installation);
// 219 lines; lines 28, 29, 180 name the index directory, USERS and the information file.
std::string MakePcboardDat(const std::string& index_directory, const std::string& users,
                           const std::string& info, bool encrypted);

// Where a written installation keeps its files, and the environment TALVORN needs there.
struct InstalledPaths {
  std::string root;  // TALVORN.CFG, USERS.KVA (the current directory of a run)
  std::string pcb;   // PCBOARD.DAT, USERS, USERS.INF, PCBNDX.*
  std::string users;
  std::string info;
  std::string index_directory;
  std::string transfer;
  std::string config;
  std::map<std::string, std::string> env;  // PCB (and DOS_DRIVE_C)
};

// Every file of the installation under root, by host path, and where they are.
std::map<std::string, Bytes> InstallationFiles(const Installation& installation,
                                               const std::string& root, InstalledPaths* paths);
// Writes the installation under root (made when missing).
InstalledPaths WriteInstallation(const Installation& installation, const std::string& root);

// Whole-file helpers.
Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);

}  // namespace talvkit
