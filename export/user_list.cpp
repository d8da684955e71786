// The user list: a hash of the keys for first-wins insertion, one sort for the walk.
#include "export/user_list.h"

#include <algorithm>
#include <cstring>

#include "common/textfields.h"

namespace quentrix {
namespace {

std::uint64_t HashKey(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

int CompareKeys(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, and a shorter prefix orders first.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::size_t UserList::FindSlot(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hash) & mask;
  while (slots_[slot] != 0 && nodes_[slots_[slot] - 1].Key() != key) slot = (slot + 1) & mask;
  return slot;
}

void UserList::Grow() {
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  for (std::uint32_t index : old) {
    if (index == 0) continue;
    const std::string_view key = nodes_[index - 1].Key();
    slots_[FindSlot(key, HashKey(key))] = index;
  }
}

bool UserList::Insert(KovaUserEntry entry) {
  Node node;
  const std::string upper = common::UpperCase(entry.Name);
  node.key_length = static_cast<std::uint8_t>(std::min(upper.size(), kKovaNameMax));
  std::memcpy(node.key.data(), upper.data(), node.key_length);
  // Keep the table at most half full.
  if ((nodes_.size() + 1) * 2 > slots_.size()) Grow();
  const std::string_view key = node.Key();
  const std::size_t slot = FindSlot(key, HashKey(key));
  if (slots_[slot] != 0) return false;
  node.entry = std::move(entry);
  nodes_.push_back(std::move(node));
  slots_[slot] = static_cast<std::uint32_t>(nodes_.size());
  order_.clear();
  return true;
}

void UserList::Walk(const std::function<void(const KovaUserEntry&)>& visit) {
  if (order_.size() != nodes_.size()) {
    order_.resize(nodes_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
    // Keys are unique, so any sort gives the one order.
    std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return nodes_[a].Key() < nodes_[b].Key();
    });
  }
  for (std::uint32_t index : order_) visit(nodes_[index].entry);
}

void UserList::Free() {
  std::vector<Node>().swap(nodes_);
  std::vector<std::uint32_t>().swap(slots_);
  std::vector<std::uint32_t>().swap(order_);
}

}  // namespace quentrix
