// The plan's text: the head, one aligned line a record with the right words, the counters.
#include "import/run_plan.h"

#include <gtest/gtest.h>

namespace talvorn {
namespace {

// Checks the report text from single lines up to the whole. This helper gives an outcome with a
// fixed name and leaves levels and dates unset, so a test fills in just what it looks at. One line
// is compared in full, then two very different lines are compared by column, the reasons are run
// through a table, and last a whole report is checked at its head, its numbered lines and its end.
RecordOutcome Outcome(OutcomeAction action, OutcomeReason reason, std::uint32_t status,
                      std::uint32_t record) {
  RecordOutcome outcome;
  outcome.action = action;
  outcome.reason = reason;
  outcome.status = status;
  outcome.record = record;
  outcome.name = "JOHN SMITH";
  return outcome;
}

// Columns counted in characters, not bytes: "→" and names in code page 437 take one each.
std::size_t Column(const std::string& line, const std::string& what) {
  // `what` has to occur in `line`, since the position found is the loop's bound.
  const std::size_t at = line.find(what);
  std::size_t column = 0;
  for (std::size_t i = 0; i < at; ++i) {
    // Skips the UTF-8 continuation bytes, 10xxxxxx, so the three bytes of "→" count as one column.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

TEST(RunPlan, LineHoldsEveryColumnInPlace) {
  RecordOutcome refreshed = Outcome(OutcomeRefreshed, ReasonOwnSite, 1, 2);
  refreshed.security_before = 20;
  refreshed.security_after = 20;
  refreshed.expiry_before = "991231";
  refreshed.expiry_after = "270401";
  // The 19 blanks are 17 that fill "refreshed" up to 26 characters and the 2 between columns. The
  // further blank before each 20 comes from the three-wide level.
  EXPECT_EQ("     3  JOHN SMITH                   1      2  refreshed" + std::string(19, ' ') +
                " 20 →  20  991231 → 270401  own-site tag: level and password kept",
            PlanLine(3, refreshed));

  RecordOutcome added = Outcome(OutcomeAdded, ReasonNone, 3, 41);
  // The literal is split because a hex escape takes in every hex digit that follows, and B and E
  // are both hex digits.
  added.name =
      "\x8E"
      "BERG";  // CP437 A-umlaut
  added.security_after = 10;
  added.expiry_after = "270401";
  // The widest action text, for a user who was moved and marked for deletion by the same record.
  RecordOutcome both = Outcome(OutcomeDeleted, ReasonExpired, 5, 7);
  both.moved = true;
  both.security_before = 30;
  both.security_after = 5;
  both.expiry_before = both.expiry_after = "991231";
  const std::string a = PlanLine(12345, added);
  const std::string b = PlanLine(1, both);
  EXPECT_NE(std::string::npos, a.find("ÄBERG")) << a;
  EXPECT_NE(std::string::npos, b.find("moved, marked for deletion")) << b;
  // "Ä" puts the byte positions in the first line one ahead of those in the second; only a count
  // of characters makes the columns agree.
  EXPECT_EQ(Column(a, "  3  "), Column(b, "  5  "));
  // The first arrow belongs to the levels; the next check finds the second one by the date before
  // it.
  EXPECT_EQ(Column(a, "→"), Column(b, "→"));
  EXPECT_EQ(Column(a, "------ →"), Column(b, "991231 →"));
  EXPECT_TRUE(b.ends_with("991231 → 991231  expired")) << b;
  EXPECT_TRUE(a.ends_with("------ → 270401")) << a;  // no trailing blanks
  EXPECT_NE(std::string::npos, a.find("  - →  10")) << a;
}

TEST(RunPlan, WhyIsSaidWhereTheActionDoesNotShowIt) {
  struct WhyCase {
    OutcomeAction action;
    OutcomeReason reason;
    std::uint32_t status;
    const char* why;
  };
  // ReasonOwnSite stands here with two actions because its text depends on the action. The last
  // row shows that no reason gives empty text.
  const WhyCase cases[] = {
      {OutcomeIgnored, ReasonStatusZero, 0, "status 0"},
      {OutcomeIgnored, ReasonEmptyName, 3, "empty name"},
      {OutcomeUnchanged, ReasonExpiredKeepsLevel, 4, "expired; status 4 keeps the level"},
      {OutcomeUnchanged, ReasonAlreadyBasic, 2, "expired; already at basic security"},
      {OutcomeAdded, ReasonOwnSite, 3, "own-site tag removed"},
      {OutcomeReset, ReasonOwnSite, 3, "own-site tag: level and password kept"},
      {OutcomeAdded, ReasonOtherSite, 1, "another site's tag removed"},
      {OutcomeNotFound, ReasonNobodyToDelete, 5, "nobody to delete"},
      {OutcomeUnchanged, ReasonStatusUnknown, 9, "status 9 has no action"},
      {OutcomeRefreshed, ReasonNone, 1, ""},
  };
  for (const WhyCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.why, OutcomeWhy(Outcome(c.action, c.reason, c.status, 1)));
  }
}

TEST(RunPlan, TextHasHeadLinesAndCounters) {
  RunPlan plan;
  // An ignored record still takes number 1, so the next one must show as 2.
  plan.Add(Outcome(OutcomeIgnored, ReasonStatusZero, 0, 0));
  plan.Add(Outcome(OutcomeNotFound, ReasonExpired, 1, 0));
  PlanHead head;
  head.today = "12-23-2026";
  head.reads = {"/b/TALVORN.CFG", "/b/USERS.KVA"};
  // The escape character in the second path must come out as '?', with the rest of the name kept.
  head.writes = {"/b/USERS", "/b/PCB\x1b[2J"};
  head.users_before = 3;
  head.users_after = 3;
  RunCounters counters{1, 2, 3, 4, 2};
  const std::string text = plan.Text(head, counters);
  EXPECT_TRUE(
      text.starts_with("TALVORN per-user report, expiry dates held against 12-23-2026\n"
                       "reads:  /b/TALVORN.CFG\n"
                       "        /b/USERS.KVA\n"
                       "writes: /b/USERS\n"
                       "        /b/PCB?[2J\n"
                       "users:  3 before, 3 after\n\n"
                       "record  name"))
      << text;
  // The line break in front ties the match to the start of a line, so the number's padding is
  // checked too.
  EXPECT_NE(std::string::npos, text.find("\n     1  JOHN SMITH ")) << text;
  EXPECT_NE(std::string::npos, text.find("\n     2  JOHN SMITH ")) << text;
  // Also shows that a blank line parts the last record from the counters, and that the fifth
  // counter value is not printed after them.
  EXPECT_TRUE(
      text.ends_with("\n\n1 New users were added to database.\n2 Users were updated.\n"
                     "3 Users were moved to Basic Security.\n4 Users were deleted.\n"))
      << text;
}

}  // namespace
}  // namespace talvorn
