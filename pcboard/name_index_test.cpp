// The name index file: the scan with its early stop, skipped entries, insertion order, and the
// tree against a plain scan of the same file on many random files.
#include "pcboard/name_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "common/textfields.h"

namespace pcboard {
namespace {

NameField Name(std::string_view text) {
  NameField name;
  common::TextToField(text, name);
  return name;
}

std::vector<std::uint8_t> FileOf(const std::vector<IndexEntry>& entries) {
  std::vector<std::uint8_t> bytes;
  for (const IndexEntry& e : entries) {
    bytes.push_back(static_cast<std::uint8_t>(e.record & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(e.record >> 8));
    bytes.insert(bytes.end(), e.name.begin(), e.name.end());
  }
  return bytes;
}

// Entries whose record number is in `bad` point at a USERS record holding another name.
class SetCheck : public EntryCheck {
 public:
  explicit SetCheck(std::set<std::uint16_t> bad = {}) : bad_(std::move(bad)) {}
  bool Holds(std::uint16_t record, const NameField&) const override {
    ++calls;
    return bad_.count(record) == 0;
  }
  mutable int calls = 0;

 private:
  std::set<std::uint16_t> bad_;
};

// The scan exactly as written: entry by entry from the start.
std::optional<std::uint16_t> PlainScan(const std::vector<IndexEntry>& entries, std::string_view key,
                                       const EntryCheck& check) {
  NameField previous = Name("");
  for (const IndexEntry& e : entries) {
    if (TextLess(key, previous)) break;
    if (!check.Holds(e.record, e.name)) continue;
    previous = e.name;
    if (common::FieldToText(e.name) == key) return e.record;
  }
  return std::nullopt;
}

TEST(NameIndex, IndexLetterOfFirstCharacter) {
  EXPECT_EQ('A', IndexLetter('0'));
  EXPECT_EQ('A', IndexLetter(' '));
  EXPECT_EQ('A', IndexLetter('A'));
  EXPECT_EQ('B', IndexLetter('B'));
  EXPECT_EQ('Y', IndexLetter('Y'));
  EXPECT_EQ('Z', IndexLetter('Z'));
  EXPECT_EQ('Z', IndexLetter('~'));
  EXPECT_EQ('Z', IndexLetter(0x84));
}

TEST(NameIndex, TextsCompareAsUnsignedBytesAndAPrefixIsTheLower) {
  struct LessCase {
    const char* a;
    const char* b;
    bool less;  // TextLess(a, b), both ways of holding the texts
  };
  constexpr LessCase kCases[] = {
      {"SMIT", "SMITH", true}, {"SMITH", "SMIT", false}, {"SMITH", "SMITH", false},
      {"", "A", true},         {"", "", false},          {"Z", "\x80", true},
      {"\x80", "Z", false},    {"\xFF", "\x80", false},  {"A B", "AB", true},
  };
  for (const LessCase& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    const std::string_view a(c.a);
    const std::string_view b(c.b);
    const std::span<const std::uint8_t> a_bytes(reinterpret_cast<const std::uint8_t*>(a.data()),
                                                a.size());
    const std::span<const std::uint8_t> b_bytes(reinterpret_cast<const std::uint8_t*>(b.data()),
                                                b.size());
    EXPECT_EQ(c.less, TextLess(a, b_bytes));
    EXPECT_EQ(c.less, TextLess(a_bytes, b));
  }
}

TEST(NameIndex, InsertGoesBeforeTheFirstGreaterNameAndAfterEqualOnes) {
  for (bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted file" : "file out of order");
    std::vector<IndexEntry> entries = {{1, Name("SMITH")}, {2, Name("SMITH")}, {3, Name("TAYLOR")}};
    if (!sorted) entries.insert(entries.begin(), IndexEntry{9, Name("ZZ TOP")});
    NameIndexFile file(FileOf(entries));
    EXPECT_EQ(sorted, file.sorted());
    file.Insert(4, Name("SMITH"));
    file.Insert(5, Name("SABER"));
    file.Insert(6, Name("TIM"));
    std::vector<IndexEntry> expected;
    if (sorted) {
      expected = {{5, Name("SABER")}, {1, Name("SMITH")},  {2, Name("SMITH")},
                  {4, Name("SMITH")}, {3, Name("TAYLOR")}, {6, Name("TIM")}};
    } else {
      // Before the first greater entry of the file as it stands: ZZ TOP is greater than all.
      expected = {{5, Name("SABER")}, {4, Name("SMITH")}, {6, Name("TIM")},   {9, Name("ZZ TOP")},
                  {1, Name("SMITH")}, {2, Name("SMITH")}, {3, Name("TAYLOR")}};
    }
    EXPECT_EQ(expected, file.Entries());
    EXPECT_EQ(FileOf(expected), file.Bytes());
  }
}

TEST(NameIndex, ScanStopsOneEntryPastTheKey) {
  const NameIndexFile file(FileOf({{1, Name("BAKER")}, {2, Name("SMITH")}, {3, Name("SMITHERS")}}));
  SetCheck check;
  EXPECT_EQ(std::nullopt, file.Find("ABLE", check));
  EXPECT_EQ(1, check.calls);                          // one entry read
  EXPECT_EQ(std::nullopt, file.Find("SMIT", check));  // a prefix is not the name
  EXPECT_EQ(std::optional<std::uint16_t>(2), file.Find("SMITH", check));
  EXPECT_EQ(std::optional<std::uint16_t>(3), file.Find("SMITHERS", check));
  EXPECT_EQ(std::nullopt, file.Find("ZED", check));
  EXPECT_EQ(std::nullopt, file.Find("\x01SMITH", check));  // lower than 25 blanks
}

TEST(NameIndex, EntryPointingElsewhereIsSkippedWhole) {
  // An alias entry before the true one: skipped, the scan goes on and finds the user.
  SetCheck alias_is_bad({7});
  const NameIndexFile sorted(FileOf({{7, Name("SMITH")}, {2, Name("SMITH")}}));
  EXPECT_EQ(std::optional<std::uint16_t>(2), sorted.Find("SMITH", alias_is_bad));
  // A skipped entry does not become the name that ends the scan.
  const NameIndexFile unsorted(FileOf({{7, Name("ZEBRA")}, {2, Name("SMITH")}}));
  EXPECT_FALSE(unsorted.sorted());
  EXPECT_EQ(std::optional<std::uint16_t>(2), unsorted.Find("SMITH", alias_is_bad));
  SetCheck all_good;
  EXPECT_EQ(std::nullopt, unsorted.Find("SMITH", all_good));  // ZEBRA ends it then
  // The only entry of a name points elsewhere: not found, so no account is changed by mistake.
  EXPECT_EQ(std::nullopt, NameIndexFile(FileOf({{7, Name("SMITH")}})).Find("SMITH", alias_is_bad));
}

// A file is told sorted by comparing each name with the one before it, as unsigned bytes,
// every byte of the 25 counting.
TEST(NameIndex, AFileIsSortedWhenNoNameIsLowerThanTheOneBeforeIt) {
  const struct {
    const char* what;
    NameField first;
    NameField second;
    bool sorted;
  } cases[] = {
      {"equal names", Name("SMITH"), Name("SMITH"), true},
      {"a higher first byte", Name("SMITH"), Name("TAYLOR"), true},
      {"a lower first byte", Name("TAYLOR"), Name("SMITH"), false},
      {"a byte above 127 is high", Name("\x82LVAREZ"), Name("ZORN"), false},
      {"the first byte that differs decides", Name("AZ"), Name("BA"), true},
      {"differing at the ninth byte", Name("ABCDEFGHJ"), Name("ABCDEFGHI"), false},
      {"differing at the eighth byte", Name("ABCDEFGI"), Name("ABCDEFGH"), false},
      {"differing at the last byte", Name("ABCDEFGHIJKLMNOPQRSTUVWXZ"),
       Name("ABCDEFGHIJKLMNOPQRSTUVWXY"), false},
      {"higher at the last byte", Name("ABCDEFGHIJKLMNOPQRSTUVWXY"),
       Name("ABCDEFGHIJKLMNOPQRSTUVWXZ"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.sorted, NameIndexFile(FileOf({{1, c.first}, {2, c.second}})).sorted());
  }
}

// The order is worked out when a file is first used, not at the load; filing into an
// out-of-order file before anything else asked puts the entry into its list, a copy made
// before that works the order out for itself.
TEST(NameIndex, AFilesOrderIsTakenAtItsFirstUseWhateverThatIs) {
  const std::vector<std::uint8_t> bytes = FileOf({{7, Name("ZEBRA")}, {2, Name("SMITH")}});
  NameIndexFile first = NameIndexFile::Viewing(bytes);
  NameIndexFile copy(first);
  copy.Insert(5, Name("TAYLOR"));
  first.Insert(6, Name("ADAMS"));
  EXPECT_EQ(FileOf({{5, Name("TAYLOR")}, {7, Name("ZEBRA")}, {2, Name("SMITH")}}), copy.Bytes());
  EXPECT_EQ(FileOf({{6, Name("ADAMS")}, {7, Name("ZEBRA")}, {2, Name("SMITH")}}), first.Bytes());
  EXPECT_EQ(3u, NameIndexFile(copy).size());
}

// A file viewed where it lies (a mapping) is not copied, and its copies view it too; a copy of a
// file the index holds has bytes of its own, whatever becomes of the first.
TEST(NameIndex, AViewedFileStaysWhereItIsAndACopyOwnsWhatItHolds) {
  std::vector<std::uint8_t> bytes = FileOf({{7, Name("SMITH")}, {9, Name("TAYLOR")}});
  bytes.push_back(1);  // a partial entry, not part of the file's entries
  const NameIndexFile view = NameIndexFile::Viewing(bytes);
  const NameIndexFile view_copy = view;
  EXPECT_EQ(bytes.data(), view_copy.loaded_bytes().data());
  EXPECT_EQ(54u, view_copy.loaded_bytes().size());
  SetCheck check;
  EXPECT_EQ(9, view_copy.Find("TAYLOR", check));

  auto held = std::make_unique<NameIndexFile>(bytes);
  NameIndexFile copy = *held;
  held->Insert(8, Name("SMYTHE"));
  held.reset();
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), copy.Bytes());
  EXPECT_EQ(7, copy.Find("SMITH", check));
}

TEST(NameIndex, TreeFindsWhatThePlainScanFindsOnRandomFiles) {
  std::mt19937 random(20261222);
  const char* pieces[] = {"A",
                          "AB",
                          "ABC",
                          "B",
                          "AB\x01",
                          "A B",
                          "ABCDEFGHIJKLMNOPQRSTUVWXY",
                          "ABCDEFGHIJKLMNOPQRSTUVWX",
                          "\x7F",
                          "B\xE1"};
  auto random_name = [&] {
    std::string name = pieces[random() % std::size(pieces)];
    if (random() % 3 == 0) name += pieces[random() % std::size(pieces)];
    return name.substr(0, 25);
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<IndexEntry> entries;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      entries.push_back({static_cast<std::uint16_t>(i + 1), Name(random_name())});
    }
    if (round % 4 != 0) {
      std::stable_sort(entries.begin(), entries.end(),
                       [](const IndexEntry& a, const IndexEntry& b) { return a.name < b.name; });
    }
    std::set<std::uint16_t> bad;
    for (int i = 0; i < count; ++i) {
      if (random() % 4 == 0) bad.insert(static_cast<std::uint16_t>(i + 1));
    }
    const SetCheck check(bad);
    NameIndexFile file(FileOf(entries));
    for (int step = 0; step < 6; ++step) {
      const std::string key = common::FieldToText(Name(random_name()));
      SCOPED_TRACE(key);
      EXPECT_EQ(PlainScan(file.Entries(), key, check), file.Find(key, check));
      const NameField added = Name(random_name());
      file.Insert(static_cast<std::uint16_t>(100 + step), added);
      auto greater = std::find_if(entries.begin(), entries.end(),
                                  [&](const IndexEntry& e) { return added < e.name; });
      entries.insert(greater, IndexEntry{static_cast<std::uint16_t>(100 + step), added});
      ASSERT_EQ(entries, file.Entries());
    }
  }
}

}  // namespace
}  // namespace pcboard
