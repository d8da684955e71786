// Building the demo's board and transfer file from a fixed seed.
#include "kit/kit_demo.h"

#include <random>

#include "common/textfields.h"

namespace talvkit {
namespace {

const char* const kFirst[] = {"John", "Mary", "Peter", "Anna", "Erik", "Olga", "Tom",
                              "Lisa", "Hans", "Nina",  "Karl", "Rosa", "Ivan", "Eva",
                              "Paul", "Ida",  "Zack",  "Bob",  "Uma",  "Walt"};
const char* const kLast[] = {"Smith", "Jones", "Berg",  "Novak",  "Keller", "Lind", "Adams",
                             "Young", "Quinn", "Vance", "Moreau", "Ortiz",  "Holm", "Fry",
                             "Gray",  "Dahl",  "Xu",    "Wolf",   "Reed",   "Cole"};

}  // namespace

Installation DemoInstallation() {
  std::mt19937 random(1994);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Installation demo;
  demo.config.site = 7;
  demo.config.basic_security = 5;
  demo.info_entries = 3;
  demo.info_block_size = 256;
  demo.seed = 1994;

  // The board: 200 users, all distinct.
  std::vector<std::string> board_names;
  for (int i = 0; board_names.size() < 200; ++i) {
    const std::string name = std::string(kFirst[i % 20]) + " " + kLast[(i / 20 + i) % 20];
    board_names.push_back(i < 20 * 20 ? name : name + " " + std::to_string(i));
  }
  for (const std::string& name : board_names) {
    BoardUser user;
    user.name = common::UpperCase(name);
    user.security = static_cast<std::uint8_t>(std::array{10, 20, 30}[pick(3)]);
    user.expiry = PcbDateInDays(pick(400) - 100);
    user.password = "PW" + std::to_string(pick(10000));
    demo.users.push_back(user);
  }

  auto add = [&](std::string name, std::int32_t number, std::uint16_t security, int days,
                 std::uint8_t status) {
    demo.transfer.push_back({.name = std::move(name),
                             .number = number,
                             .security = security,
                             .expiry = PackedDateInDays(days),
                             .status = status});
  };
  std::int32_t number = 1000100;
  // Refreshed and reset board users, some with a new level.
  for (int i = 0; i < 90; ++i) {
    add(board_names[static_cast<std::size_t>(i)], number++,
        static_cast<std::uint16_t>(std::array{10, 20, 30, 40}[pick(4)]), 30 + pick(300),
        static_cast<std::uint8_t>(1 + pick(4)));
  }
  // Expired on the KOVA side: moved to basic security (status 4 keeps its level).
  for (int i = 90; i < 130; ++i) {
    add(board_names[static_cast<std::size_t>(i)], number++, 20, -1 - pick(60),
        static_cast<std::uint8_t>(1 + pick(4)));
  }
  // Deleted, some of them expired as well.
  for (int i = 130; i < 155; ++i) {
    add(board_names[static_cast<std::size_t>(i)], number++, 20, pick(2) ? 90 : -10, 5);
  }
  // Site-tagged users (numbers 2,000,000 and up) of this site and of another one: the tag goes,
  // and for this site the level and password stay.
  for (int i = 155; i < 175; ++i) {
    add(board_names[static_cast<std::size_t>(i)] + (i % 2 ? "%007%" : "%012%"), 1000000 + number++,
        90, 200, static_cast<std::uint8_t>(1 + pick(4)));
  }
  // New users, one with a registration ending today, some ignored or already expired.
  for (int i = 0; i < 110; ++i) {
    const std::string name = std::string(kFirst[pick(20)]) + " " + kLast[pick(20)] + "-" +
                             std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
    const int days = i == 0 ? 0 : (i % 10 == 9 ? -5 : 60 + pick(700));
    const std::uint8_t status = static_cast<std::uint8_t>(i % 11 == 10 ? 0 : 1 + pick(4));
    add(i % 3 == 0 ? name : common::UpperCase(name), number++, 10, days, status);
  }
  // Deletes of users the board never had: nothing happens.
  for (int i = 0; i < 5; ++i) add("Nobody Known " + std::to_string(i), number++, 10, 30, 5);
  return demo;
}

}  // namespace talvkit
