// Byte builders for QUENTRIX's input files (PCBoard USERS records, KOVA database records) and
// the screen a run should leave, for the in-process and the end-to-end tests. The fields go in at
// literal offsets on purpose, not through common/pcboard_layout.h and common/kova_layout.h, so
// that these tests check those layouts independently.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quentrix::testing {

using Bytes = std::vector<std::uint8_t>;

struct PcbUser {
  std::string name;                // blank-padded to 25
  std::string expiry = "000000";   // YYMMDD at 185
  std::uint8_t level = 10;         // at 107
  std::uint8_t expired_level = 5;  // at 191
  char delete_flag = 'N';          // at 224
};

// 400 bytes; every byte the export does not read holds a counting pattern.
inline Bytes PcbUserRecord(const PcbUser& user) {
  Bytes r(400);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 13 + 3);
  for (std::size_t i = 0; i < 25; ++i) {
    r[i] = i < user.name.size() ? static_cast<std::uint8_t>(user.name[i]) : ' ';
  }
  for (std::size_t i = 0; i < 6; ++i) {
    r[185 + i] = i < user.expiry.size() ? static_cast<std::uint8_t>(user.expiry[i]) : ' ';
  }
  r[107] = user.level;
  r[191] = user.expired_level;
  r[224] = static_cast<std::uint8_t>(user.delete_flag);
  return r;
}

struct KovaUser {
  std::string name;       // the stored characters (at most 35)
  int name_length = -1;   // the stored length byte; -1: name.size()
  std::uint8_t tail = 0;  // filler of the name bytes after the name
  std::int32_t date_added = 0;
  std::int32_t expiry = 0;
  std::array<std::uint8_t, 4> number{0x21, 0x43, 0x65, 0x87};
  std::uint16_t level = 0;
  std::uint8_t status = 0;
};

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 51 bytes: length, 35 name bytes, added @36, expiry @40, number @44, level @48, status @50.
inline Bytes KovaRecord(const KovaUser& user) {
  Bytes r(51, user.tail);
  r[0] = static_cast<std::uint8_t>(user.name_length < 0 ? user.name.size() : user.name_length);
  for (std::size_t i = 0; i < user.name.size() && i < 35; ++i) {
    r[1 + i] = static_cast<std::uint8_t>(user.name[i]);
  }
  Put32(r, 36, static_cast<std::uint32_t>(user.date_added));
  Put32(r, 40, static_cast<std::uint32_t>(user.expiry));
  for (std::size_t i = 0; i < 4; ++i) r[44 + i] = user.number[i];
  r[48] = static_cast<std::uint8_t>(user.level);
  r[49] = static_cast<std::uint8_t>(user.level >> 8);
  r[50] = user.status;
  return r;
}

inline Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The screen as CP437 rows of 80 cells, blank to begin with.
class ScreenRows {
 public:
  ScreenRows() { rows_.fill(std::string(80, ' ')); }
  void Put(int x, int y, std::string_view text) {
    rows_[static_cast<std::size_t>(y - 1)].replace(static_cast<std::size_t>(x - 1), text.size(),
                                                   text);
  }
  // Row y with trailing blanks removed.
  std::string Row(int y) const {
    std::string row = rows_[static_cast<std::size_t>(y - 1)];
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }

 private:
  std::array<std::string, 25> rows_;
};

inline std::string Bar(int cells) {
  return std::string(static_cast<std::size_t>(cells), '\xDB') +
         std::string(static_cast<std::size_t>(50 - cells), '\xB0');
}

inline int Centred(std::string_view text) {
  return text.size() > 70 ? 1 : (70 - static_cast<int>(text.size())) / 2 + 5;
}

// The screen of a run that gets to its end report: title box, labels, the three bars, the lines
// from row 16 on. memory_cells is drawn as given (the end-to-end runs cannot fix it).
inline ScreenRows ExpectedScreen(const std::string& version, const std::string& build_date_shown,
                                 const std::string& third_line, int memory_cells, int kova_cells,
                                 int pcb_cells, const std::vector<std::string>& lines_from_16) {
  ScreenRows s;
  s.Put(5, 1, "\xDA" + std::string(69, '\xC4') + "\xBF");
  for (int y = 2; y <= 4; ++y) s.Put(5, y, "\xB3" + std::string(69, ' ') + "\xB3");
  s.Put(5, 5, "\xC0" + std::string(69, '\xC4') + "\xD9");
  const std::string title[3] = {"QUENTRIX-Converts PCBoard users database into KOVA - " + version,
                                "Last Compiled: " + build_date_shown, third_line};
  for (int i = 0; i < 3; ++i) s.Put(Centred(title[i]), 2 + i, title[i]);
  s.Put(15, 7, "Memory usage:");
  s.Put(15, 8, Bar(memory_cells));
  s.Put(15, 10, "Reading existing KOVA database:");
  s.Put(15, 11, Bar(kova_cells));
  s.Put(15, 13, "Convering BBS database:");
  s.Put(15, 14, Bar(pcb_cells));
  for (std::size_t i = 0; i < lines_from_16.size(); ++i) {
    s.Put(1, 16 + static_cast<int>(i), lines_from_16[i]);
  }
  return s;
}

// "12-01-2026" shown day first: "01-12-2026".
inline std::string DayFirst(const std::string& mm_dd_yyyy) {
  return mm_dd_yyyy.substr(3, 3) + mm_dd_yyyy.substr(0, 3) + mm_dd_yyyy.substr(6);
}

}  // namespace quentrix::testing
