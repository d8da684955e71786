/*
 * Pins the fold, the password derivation and the drawing of new numbers, partly against fixed
 * values and partly over 20,000 inputs. One test chains fold, addend and derivation, so that their
 * order is held as well as each step. The generators start from constant seeds, so a failing run
 * can be repeated.
 */
#include "common/accounts.h"

#include <gtest/gtest.h>

#include <set>

namespace common {
namespace {

bool IsPassword(const std::string& password) {
  if (password.size() != 7) return false;
  for (const char c : password) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

TEST(Accounts, FoldMovesOnlyTheSiteTaggedBlock) {
  struct Case {
    std::int32_t in, out;
  };
  // Both ends of the block and the numbers just outside it catch a shifted bound. -2500000 divides
  // to -2, not 2, so it stays.
  constexpr Case kCases[] = {
      {2000000, 1000000},   {2999999, 1999999},     {2345678, 1345678},
      {1999999, 1999999},   {3000000, 3000000},     {0, 0},
      {-2500000, -2500000}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, FoldUserNumber(c.in));
  }
}

// Passwords of existing accounts hang on these values: they must never change.
TEST(Accounts, PasswordsAreFixedForGood) {
  // Zero bytes rotate to zero, so round one complements to all ones: 255 mod 36 = 3, a D. Round
  // two turns that back into 0, an A, and the two alternate.
  EXPECT_EQ("DADADAD", DeriveAccountPassword(0));
  EXPECT_EQ("ADADADA", DeriveAccountPassword(0xFFFFFFFFu));
  EXPECT_EQ("DYP44YG", DeriveAccountPassword(1234567));
  EXPECT_EQ("OTH3O55", DeriveAccountPassword(3737274237u));
}

TEST(Accounts, EveryInputGivesSevenLettersOrDigits) {
  std::set<std::string> seen;
  std::uint32_t x = 0;
  for (int i = 0; i < 20000; ++i) {
    x = x * 2654435761u + 12345u;  // a spread over all 32 bits
    const std::string password = DeriveAccountPassword(x);
    ASSERT_TRUE(IsPassword(password)) << x << " -> " << password;
    EXPECT_EQ(password, DeriveAccountPassword(x));
    seen.insert(password);
  }
  // The loop advances x before using it, so 0 needs a check of its own.
  EXPECT_TRUE(IsPassword(DeriveAccountPassword(0)));
  EXPECT_TRUE(IsPassword(DeriveAccountPassword(0xFFFFFFFFu)));
  // Not a constant: the spread gives many different passwords (the derivation is not one to
  // one; about half of random inputs share a password with another).
  EXPECT_GT(seen.size(), 5000u);
}

TEST(Accounts, FoldComesBeforeTheDerivationAndTheSumWraps) {
  const std::uint32_t addend = 0xFFF00000u;  // folded number + addend passes 2^32
  auto password_of = [&](std::int32_t user_number) {
    return DeriveAccountPassword(static_cast<std::uint32_t>(FoldUserNumber(user_number)) + addend);
  };
  EXPECT_EQ(password_of(1345678), password_of(2345678));
  EXPECT_NE(password_of(1345678), password_of(1345679));
  // Adding 0xFFF00000 modulo 2^32 is the same as subtracting 0x100000: 1345678 becomes 297102.
  EXPECT_EQ(DeriveAccountPassword(1345678u - 0x100000u), password_of(1345678));
}

TEST(Accounts, NewUserNumbersHaveSevenDigitsStartingWithOne) {
  Random random(2024);
  std::set<std::int32_t> seen;
  for (int i = 0; i < 20000; ++i) {
    const std::int32_t number = NewUserNumber(random);
    ASSERT_GE(number, 1000000);
    ASSERT_LE(number, 1999999);
    seen.insert(number);
  }
  // Chance alone repeats about 200 of 20,000 numbers drawn from a million, so the bound leaves
  // room for duplicates.
  EXPECT_GT(seen.size(), 19000u);
}

TEST(Accounts, NewUserNumberMakesSixDraws) {
  Random a(77);
  Random b(77);
  NewUserNumber(a);
  for (int i = 0; i < 6; ++i) b.Draw(10);
  // Both generators started from 77, so an extra or missing draw in NewUserNumber would leave them
  // out of step here.
  EXPECT_EQ(a.Draw(1000), b.Draw(1000));
}

}  // namespace
}  // namespace common
