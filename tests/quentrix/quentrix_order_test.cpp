// USERS.NEW of large runs of the real quentrix against a plain stable sort of the decoded entries:
// random names, and long names that share their stems in every letter case, with the inputs
// mapped (on one core and on all) and read under an address-space limit. A PCBoard user's new
// number and date added come from the run's random draws and clock, and are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/textfields.h"
#include "export/kova_record.h"
#include "export/pcboard_entry.h"
#include "export/testing/quentrix_fixtures.h"
#include "export/user_list.h"
#include "platform/testing/run_program.h"

namespace {

using namespace quentrix::testing;
using platform::testing::RunResult;
using platform::testing::TempDir;

constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr const char* kTaskset = "/usr/bin/taskset";
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr int kPcbUsers = 20'000;

struct Inputs {
  Bytes kova;
  Bytes users;
};

std::string FlipSomeCase(std::string name, std::mt19937& random) {
  for (char& c : name) {
    if (random() % 2 == 0) continue;
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Names of any bytes (the zero byte and bytes above 127 among them) and of stored lengths up to
// 255, or long names that share one of a few stems; in both, many are another's case twin.
std::string KovaName(bool long_stems, const std::vector<std::string>& earlier,
                     std::mt19937& random) {
  if (!earlier.empty() && random() % 4 == 0) {
    return FlipSomeCase(earlier[random() % earlier.size()], random);
  }
  std::string name;
  if (long_stems) {
    static const char* const kStems[] = {"JOHNATHAN SMITHERSON", "Mary-ann O'neil-smyth",
                                         "abcdefghijklmnopqrstuvw"};
    name = FlipSomeCase(kStems[random() % 3], random);
    for (std::size_t i = random() % 6; i > 0; --i) name += static_cast<char>('a' + random() % 26);
  } else {
    static const std::string kOften("aAbBzZ -'1\x8E\xE1\0", 13);
    for (std::size_t i = random() % 36; i > 0; --i) {
      name += random() % 3 == 0 ? kOften[random() % kOften.size()] : static_cast<char>(random());
    }
  }
  return name.substr(0, 35);
}

// Expiry dates years away from any day the test runs on (19YY has passed, 2040-2059 has not), so
// that the level a PCBoard user gets does not depend on the run's clock.
std::string FarExpiry(std::mt19937& random) {
  const unsigned year = random() % 2 == 0 ? 60 + random() % 40 : 40 + random() % 20;
  char text[8];
  std::snprintf(text, sizeof text, "%02u%02u%02u", year, 1 + static_cast<unsigned>(random() % 12),
                1 + static_cast<unsigned>(random() % 28));
  return text;
}

Inputs MakeInputs(int kova_records, bool long_stems, unsigned seed) {
  std::mt19937 random(seed);
  Inputs in;
  std::vector<std::string> names;
  for (int i = 0; i < kova_records; ++i) {
    names.push_back(KovaName(long_stems, names, random));
    KovaUser user{.name = names.back()};
    if (random() % 50 == 0) user.name_length = static_cast<int>(random() % 256);
    user.tail = static_cast<std::uint8_t>(random());
    user.date_added = static_cast<std::int32_t>(random());
    user.expiry = static_cast<std::int32_t>(random());
    user.number = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), 1, 2};
    user.level = static_cast<std::uint16_t>(random());
    user.status = static_cast<std::uint8_t>(random());
    const Bytes record = KovaRecord(user);
    in.kova.insert(in.kova.end(), record.begin(), record.end());
  }
  for (int i = 0; i < kPcbUsers; ++i) {
    const std::string name = KovaName(long_stems, names, random).substr(0, 25);
    const Bytes record = PcbUserRecord({.name = name,
                                        .expiry = FarExpiry(random),
                                        .level = static_cast<std::uint8_t>(random()),
                                        .expired_level = static_cast<std::uint8_t>(random()),
                                        .delete_flag = "NNY n"[random() % 5]});
    in.users.insert(in.users.end(), record.begin(), record.end());
  }
  return in;
}

// What USERS.NEW holds: the entries in a stable sort on their upper-cased names, the first of
// each name kept. A PCBoard user's number and date added (bytes 36-39, 44-47) are zeros here.
struct Expected {
  Bytes records;
  std::vector<bool> from_users;
};

// The database with the PCBoard users' numbers and dates added cleared, as Expected holds them.
Bytes Comparable(Bytes records, const std::vector<bool>& from_users) {
  for (std::size_t i = 0; i < from_users.size() && (i + 1) * 51 <= records.size(); ++i) {
    if (!from_users[i]) continue;
    std::fill_n(records.begin() + static_cast<std::ptrdiff_t>(i * 51 + 36), 4, 0);
    std::fill_n(records.begin() + static_cast<std::ptrdiff_t>(i * 51 + 44), 4, 0);
  }
  return records;
}

Expected ExpectedDatabase(const Inputs& in) {
  struct Entry {
    quentrix::KovaUserEntry entry;
    bool from_users;
    std::string key;
  };
  std::vector<Entry> entries;
  for (std::size_t at = 0; at < in.kova.size(); at += 51) {
    const std::span<const std::uint8_t, 51> record(in.kova.data() + at, 51);
    entries.push_back({quentrix::ReadKovaRecord(record), false, {}});
  }
  const quentrix::DatedPacked some_day =
      quentrix::WithDayNumber(common::DateTextToPacked("06-15-2030"));
  for (std::size_t at = 0; at < in.users.size(); at += 400) {
    const std::span<const std::uint8_t, 400> record(in.users.data() + at, 400);
    Entry e{{}, true, {}};
    quentrix::MakeEntryFromPcbUser(record, some_day, 1'000'000, e.entry);
    entries.push_back(e);
  }
  for (Entry& e : entries) e.key = common::UpperCase(e.entry.Name);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return quentrix::CompareKeys(a.key, b.key) < 0;
  });
  Expected out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i - 1].key == entries[i].key) continue;
    const quentrix::KovaRecord record = quentrix::WriteKovaRecord(entries[i].entry);
    out.records.insert(out.records.end(), record.begin(), record.end());
    out.from_users.push_back(entries[i].from_users);
  }
  out.records = Comparable(std::move(out.records), out.from_users);
  return out;
}

// args: the program, then its arguments.
RunResult RunIn(const TempDir& dir, std::vector<std::string> args) {
  platform::testing::RunOptions options;
  options.cwd = dir.path();
  options.args.assign(args.begin() + 1, args.end());
  options.timeout_seconds = 300;
  return platform::testing::RunExecutable(args.front(), options);
}

// Address space for the run beside what an empty run takes: the heap it needs and 2 MiB, which
// leaves neither input room to be mapped.
std::int64_t ReadingLimit(const Inputs& in, std::int64_t empty_run) {
  const std::size_t pcb_users = in.users.size() / 400;
  const std::size_t users = in.kova.size() / 51 + pcb_users;
  const double heap = quentrix::UserList::SettleBytes(static_cast<double>(users)) +
                      4 * static_cast<double>(pcb_users) + 8 * kMiB;
  return empty_run + static_cast<std::int64_t>(heap) + 2 * kMiB;
}

// The least address space, in steps of 1 MiB, in which an export of nothing runs to its end.
std::int64_t EmptyRunAddressSpace() {
  TempDir dir;
  platform::testing::WriteFileBytes(dir / "USERS", {});
  std::int64_t low = 1, high = 1024;  // MiB: low fails, high runs
  const auto runs = [&dir](std::int64_t mib) {
    return RunIn(dir, {kPrlimit, "--as=" + std::to_string(mib * kMiB), QUENTRIX_PATH}).exit_code ==
           0;
  };
  if (!runs(high)) return -1;
  while (high - low > 1) (runs((low + high) / 2) ? high : low) = (low + high) / 2;
  return high * kMiB;
}

TEST(QuentrixOrder, LargeRunsWriteWhatAPlainStableSortGivesOnEveryPath) {
  const bool limits = std::filesystem::exists(kPrlimit) && std::filesystem::exists(kTaskset);
  if (!limits) GTEST_SKIP() << "no prlimit or taskset";
#if defined(__SANITIZE_ADDRESS__)
  const bool reading = false;  // the sanitizer reserves more address space than any limit here
#else
  const bool reading = true;
#endif
  const std::int64_t empty_run = reading ? EmptyRunAddressSpace() : 0;
  ASSERT_GE(empty_run, 0);
  struct Case {
    const char* what;
    int kova_records;
    bool long_stems;
  };
  for (const Case c : {Case{"random names", 100'000, false}, Case{"long stems", 200'000, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Inputs in = MakeInputs(c.kova_records, c.long_stems, 2027);
    platform::testing::WriteFileBytes(dir / "USERS.KDB", in.kova);
    platform::testing::WriteFileBytes(dir / "USERS", in.users);
    const Expected expected = ExpectedDatabase(in);
    std::vector<std::pair<std::string, std::vector<std::string>>> ways = {
        {"mapped, one core", {kTaskset, "-c", "0", QUENTRIX_PATH}},
        {"mapped, every core", {QUENTRIX_PATH}},
    };
    if (reading) {
      ways.push_back(
          {"read",
           {kPrlimit, "--as=" + std::to_string(ReadingLimit(in, empty_run)), QUENTRIX_PATH}});
    }
    for (const auto& [way, args] : ways) {
      SCOPED_TRACE(way);
      const RunResult run = RunIn(dir, args);
      ASSERT_EQ(0, run.exit_code) << run.out << run.err;
      const Bytes written = platform::testing::ReadFileBytes(dir / "USERS.NEW");
      ASSERT_EQ(expected.records.size(), written.size());
      EXPECT_TRUE(Comparable(written, expected.from_users) == expected.records);
    }
  }
}

}  // namespace
