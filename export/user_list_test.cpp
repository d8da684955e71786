// The user list: key order, first-wins drops, the kept counts, and the same result as a plain
// sorted linked list that walks from the head for every insertion.
#include "export/user_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/textfields.h"

namespace quentrix {
namespace {

KovaUserEntry Named(std::string name, std::uint8_t status = 0) {
  KovaUserEntry entry;
  entry.Name = std::move(name);
  entry.Status = status;
  return entry;
}

std::vector<KovaUserEntry> Walked(UserList& list) {
  std::vector<KovaUserEntry> out;
  list.Walk([&out](const KovaRecord& r) { out.push_back(ReadKovaRecord(r)); });
  return out;
}

std::vector<std::string> Names(UserList& list) {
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
  UserList list;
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
  UserList list;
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
  UserList list;
  list.Add(Named(std::string(25, 'a') + "x"));
  list.Add(Named(std::string(25, 'A') + "y"));  // the same first 25: dropped
  list.Add(Named(std::string(24, 'a')));
  EXPECT_EQ((std::vector<std::string>{std::string(24, 'a'), std::string(25, 'a')}), Names(list));
}

TEST(UserList, FreeEmptiesTheListForReuse) {
  UserList list;
  list.Add(Named("A"));
  list.Add(Named("B"));
  list.Free();
  EXPECT_EQ(0u, list.added());
  EXPECT_TRUE(Walked(list).empty());
  list.Add(Named("a"));
  EXPECT_EQ(std::vector<std::string>{"a"}, Names(list));
}

// Random names from a small alphabet, so that prefixes, case twins and duplicates are common.
TEST(UserList, SameEntriesOrderAndRefusalsAsTheLinkedList) {
  std::mt19937 random(20240101);
  const std::string alphabet("aAbB -'1\x8E\xE1z\0", 12);
  for (int round = 0; round < 40; ++round) {
    UserList list;
    ReferenceList reference;
    const int count = 1 + static_cast<int>(random() % 400);
    const int second_file =
        static_cast<int>(random() % static_cast<unsigned>(count));  // where the second file starts
    std::size_t accepted_later = 0;
    for (int i = 0; i < count; ++i) {
      std::string name;
      const std::size_t length = random() % 5;
      for (std::size_t j = 0; j < length; ++j) name += alphabet[random() % alphabet.size()];
      const KovaUserEntry entry = Named(name, static_cast<std::uint8_t>(i));
      if (reference.Insert(entry) && i >= second_file) ++accepted_later;
      list.Add(entry);
    }
    EXPECT_EQ(accepted_later, list.Settle(static_cast<std::size_t>(second_file)));
    EXPECT_EQ(reference.Entries(), Walked(list)) << "round " << round;
  }
}

}  // namespace
}  // namespace quentrix
