// The user list: key order, first-wins drops, the kept counts, and the same result as a plain
// sorted linked list that walks from the head for every insertion.
#include "export/user_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/textfields.h"
#include "export/export_entries.h"

namespace quentrix {
namespace {

KovaUserEntry Named(std::string name, std::uint8_t status = 0) {
  KovaUserEntry entry;
  entry.Name = std::move(name);
  entry.Status = status;
  return entry;
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The list with its entries held beside it, as the export holds them in its input files.
class TestList : public NameSource {
 public:
  explicit TestList(int threads = 1) : threads_(threads) {}
  void Add(const KovaUserEntry& entry) {
    entries_.push_back(entry);
    list_.Add(Bytes(entry.Name));
  }
  // Settles; gives how many kept entries were added as number `first` or later.
  std::size_t Settle(std::uint32_t first = 0) {
    list_.Settle(*this, threads_);
    ++settled_;
    return list_.KeptFrom(first);
  }
  std::span<const std::uint8_t> NameOf(std::uint32_t arrival) override {
    return Bytes(entries_.at(arrival).Name);
  }
  bool SharedByThreads() const override { return true; }
  std::vector<KovaUserEntry> Walked() {
    if (settled_ == 0) Settle();
    std::vector<KovaUserEntry> out;
    for (std::size_t i = 0; i < list_.size(); ++i) out.push_back(entries_.at(list_.ArrivalAt(i)));
    return out;
  }
  void Free() {
    list_.Free();
    entries_.clear();
    settled_ = 0;
  }
  std::size_t added() const { return list_.added(); }

 private:
  UserList list_;
  std::vector<KovaUserEntry> entries_;
  int threads_;
  int settled_ = 0;
};

std::vector<KovaUserEntry> Walked(TestList& list) { return list.Walked(); }

std::vector<std::string> Names(TestList& list) {
  std::vector<std::string> out;
  for (const KovaUserEntry& e : Walked(list)) out.push_back(e.Name);
  return out;
}

// The singly linked list as its insertion rule reads: walk from the head, refuse an equal key.
class ReferenceList {
 public:
  bool Insert(const KovaUserEntry& entry) {
    auto node = std::make_unique<Node>(Node{entry, nullptr});
    const std::string key = common::UpperCase(entry.Name);
    if (!head_) {
      head_ = std::move(node);
      return true;
    }
    if (CompareKeys(key, common::UpperCase(head_->entry.Name)) > 0) {
      Node* at = head_.get();
      while (at->next && CompareKeys(key, common::UpperCase(at->next->entry.Name)) > 0) {
        at = at->next.get();
      }
      if (at->next && CompareKeys(key, common::UpperCase(at->next->entry.Name)) == 0) {
        return false;
      }
      node->next = std::move(at->next);
      at->next = std::move(node);
      return true;
    }
    if (CompareKeys(key, common::UpperCase(head_->entry.Name)) == 0) return false;
    node->next = std::move(head_);
    head_ = std::move(node);
    return true;
  }
  std::vector<KovaUserEntry> Entries() const {
    std::vector<KovaUserEntry> out;
    for (const Node* n = head_.get(); n; n = n->next.get()) out.push_back(n->entry);
    return out;
  }
  ~ReferenceList() {  // iteratively: a long chain of unique_ptrs would recurse deeply
    while (head_) head_ = std::move(head_->next);
  }

 private:
  struct Node {
    KovaUserEntry entry;
    std::unique_ptr<Node> next;
  };
  std::unique_ptr<Node> head_;
};

TEST(UserList, KeysCompareAsUnsignedBytesShorterPrefixFirst) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case ascending[] = {
      {"ADAMS", "ADAMSON"},
      {"AB C", "ABC"},  // a blank before a letter
      {"AB C", "AB1"},  // and before a digit
      {"AB1", "ABC"},   // digits before letters
      {"", "A"},
      {"", " "},
      {"ZZZ", "\x8E"},  // above 127 after every letter
      {"\x7F", "\x80"},
  };
  for (const Case& c : ascending) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_EQ(-1, CompareKeys(c.a, c.b));
    EXPECT_EQ(1, CompareKeys(c.b, c.a));
  }
  EXPECT_EQ(0, CompareKeys("SMITH", "SMITH"));
}

TEST(UserList, WalksInKeyOrderWhateverTheInsertionOrder) {
  TestList list;
  for (const char* name : {"adamson", "Zed", "", "Adams",
                           "\x8E"
                           "ric",
                           "ab c", "ab1", "abc"}) {
    list.Add(Named(name));
  }
  EXPECT_EQ(8u, list.Settle());
  const std::vector<std::string> expected = {"",
                                             "ab c",
                                             "ab1",
                                             "abc",
                                             "Adams",
                                             "adamson",
                                             "Zed",
                                             "\x8E"
                                             "ric"};
  EXPECT_EQ(expected, Names(list));
}

TEST(UserList, FirstEntryUnderAKeyWinsAndLaterOnesAreDropped) {
  TestList list;
  list.Add(Named("Smith", 1));
  list.Add(Named("SMITH", 2));
  list.Add(Named("smith", 3));
  list.Add(Named(""));
  list.Add(Named(""));  // a second empty name
  list.Add(Named("Sm\x84th"));
  list.Add(Named("Sm\x8Eth"));              // bytes above 127 are not case-folded
  list.Add(Named(std::string("AB\0", 3)));  // a zero byte is a byte like any other
  list.Add(Named("AB"));
  EXPECT_EQ(6u, list.Settle());
  EXPECT_EQ(4u, list.Settle(4));  // kept of those added from the fifth on
  const std::vector<KovaUserEntry> walked = Walked(list);
  ASSERT_EQ(6u, walked.size());
  EXPECT_EQ("AB", walked[1].Name);
  EXPECT_EQ(std::string("AB\0", 3), walked[2].Name);
  EXPECT_EQ("Smith", walked[3].Name);
  EXPECT_EQ(1, walked[3].Status);
}

TEST(UserList, LongNamesKeepTheirFirst25CharactersAsTheKey) {
  TestList list;
  list.Add(Named(std::string(25, 'a') + "x"));
  list.Add(Named(std::string(25, 'A') + "y"));  // the same first 25: dropped
  list.Add(Named(std::string(24, 'a')));
  EXPECT_EQ((std::vector<std::string>{std::string(24, 'a'), std::string(25, 'a') + "x"}),
            Names(list));
}

// Every byte differs, so a field moved or lost shows; name lengths below, at and above 25 and
// above the 35 bytes a record has room for.
TEST(ExportEntries, KovaRecordsAreCopiedAsTheirEntryWouldBeWritten) {
  for (const std::uint8_t length : {0, 3, 25, 26, 35, 40, 255}) {
    SCOPED_TRACE(static_cast<int>(length));
    KovaRecord bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i);
    bytes[common::kova_offset::NameLength] = length;
    KovaRecord copied;
    CopyKovaRecord(bytes, copied);
    EXPECT_EQ(WriteKovaRecord(ReadKovaRecord(bytes)), copied);
    EXPECT_EQ(std::min<std::size_t>(length, 25), KovaRecordName(bytes).size());
  }
}

TEST(UserList, FreeEmptiesTheListForReuse) {
  TestList list;
  list.Add(Named("A"));
  list.Add(Named("B"));
  list.Free();
  EXPECT_EQ(0u, list.added());
  list.Add(Named("a"));
  EXPECT_EQ(std::vector<std::string>{"a"}, Names(list));
}

// Random names from a small alphabet, so that prefixes, case twins and duplicates are common:
// short names, and long ones that share long stems so that keys tie deep into their 25 bytes.
// Some rounds add the first file's names in ascending order, as a database written by an
// earlier run holds them.
TEST(UserList, SameEntriesOrderAndRefusalsAsTheLinkedList) {
  std::mt19937 random(20240101);
  const std::string alphabet("aAbB -'1\x8E\xE1z\0", 12);
  const std::string stems[] = {"", "Johnathan ", "JOHNATHAN SMITHERSON", "Mary-ann O'neil-smythe"};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    TestList list(round % 2 == 0 ? 1 : 4);  // one thread, or several
    ReferenceList reference;
    // Some rounds are long enough that names sharing a stem tie in runs longer than a short run.
    int count = 1 + static_cast<int>(random() % (round % 5 == 4 ? 3000 : 400));
    int second_file =
        static_cast<int>(random() % static_cast<unsigned>(count));  // where the second file starts
    if (round % 8 == 1) second_file = count;  // one file only, and so (below) all of it sorted
    const bool long_names = round % 3 != 0;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      std::string name = long_names ? stems[random() % 4] : "";
      const std::size_t length = random() % (long_names ? 12 : 5);
      for (std::size_t j = 0; j < length; ++j) name += alphabet[random() % alphabet.size()];
      names.push_back(name.substr(0, 25));
    }
    if (round % 4 == 1) {  // the first file sorted, each key once
      const auto key_less = [](const std::string& a, const std::string& b) {
        return CompareKeys(common::UpperCase(a), common::UpperCase(b)) < 0;
      };
      const auto second = names.begin() + second_file;
      std::sort(names.begin(), second, key_less);
      const auto end = std::unique(names.begin(), second, [&](const auto& a, const auto& b) {
        return !key_less(a, b) && !key_less(b, a);
      });
      names.erase(end, second);
      second_file = static_cast<int>(end - names.begin());
      count = static_cast<int>(names.size());
    }
    std::size_t accepted_later = 0;
    for (int i = 0; i < count; ++i) {
      const std::string& name = names[static_cast<std::size_t>(i)];
      const KovaUserEntry entry = Named(name, static_cast<std::uint8_t>(i));
      if (reference.Insert(entry) && i >= second_file) ++accepted_later;
      list.Add(entry);
    }
    EXPECT_EQ(accepted_later, list.Settle(static_cast<std::uint32_t>(second_file)));
    EXPECT_EQ(reference.Entries(), Walked(list));
  }
}

}  // namespace
}  // namespace quentrix
