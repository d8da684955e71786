// The merge rules for one transfer record, decided in the order of the decision table: ignored
// status, site tag, lookup, then found or new user.
#include "import/merge_rules.h"

#include "common/accounts.h"
#include "common/codec.h"
#include "common/dates.h"
#include "common/short_string.h"
#include "common/textfields.h"

namespace talvorn {
namespace {

template <std::size_t Width>
std::uint32_t FixedNumber(const FixedBlock& fixed, std::size_t offset) {
  return common::UnscrambleNumber<Width>(
      std::span<const std::uint8_t, Width>(&fixed[offset], Width));
}

void ApplyDefaults(pcboard::UserRecord& record, const talvcfg::ConfigRecord& config) {
  record[common::users_offset::DeleteFlag] = config.DeleteFlag();
  record[common::users_offset::PackedFlags] = config.UserFlags();
  record[common::users_offset::SecondFlags] = config.UserFlags2();
  record[common::users_offset::PageLength] = config.PageLength();
  record[common::users_offset::Protocol] = config.Protocol();
  record[common::users_offset::ExpertMode] = config.ExpertMode();
}

}  // namespace

TaggedName StripSiteTag(std::string name, std::int32_t user_number, std::int16_t site_number) {
  TaggedName result;
  const std::size_t p = name.find('%');
  if (user_number < 2000000 || user_number > 2999999 || p == std::string::npos) {
    result.name = std::move(name);
    return result;
  }
  std::string tag = name.substr(p + 1, 4);
  name.erase(p, 5);
  result.tagged = true;
  const std::size_t second = tag.find('%');
  if (second != std::string::npos) {
    tag.erase(second, 1);
    // A tag that is not a number reads as 0, which is never a site.
    const std::int32_t site = common::ReadDecimal(tag);
    result.own_site = site != 0 && site == site_number;
  }
  result.name = std::move(name);
  return result;
}

std::string LookupKey(std::string_view name) {
  return common::UpperCase(pcboard::TrimTrailingBlanks(name.substr(0, common::kUserNameWidth)));
}

namespace {

std::int32_t TodayDayNumber(const MergeContext& context) {
  return context.today.For(context.system.Now()).day_number;
}

// What a transfer record says once unscrambled, and what the rules derive from it.
struct RecordFacts {
  std::uint32_t status = 0;
  TaggedName tagged;
  std::uint32_t security = 0;
  bool expired = false;
  std::uint32_t derived = 0;  // folded user number plus the addend where the status takes it
  std::string pcb_date;       // the expiry date as USERS holds it
  std::uint8_t new_level = 0;
  OutcomeReason site_reason = ReasonNone;
};

RecordFacts ReadFacts(const MergeContext& context, TaggedName tagged, const FixedBlock& fixed,
                      std::uint32_t status, std::int32_t user_number) {
  RecordFacts facts;
  facts.status = status;
  facts.tagged = std::move(tagged);
  facts.security = FixedNumber<2>(fixed, common::fixed_offset::SecurityLevel);
  const auto expiry =
      static_cast<std::int32_t>(FixedNumber<4>(fixed, common::fixed_offset::ExpiryDate));
  facts.expired = common::PackedToDayNumber(expiry) < TodayDayNumber(context);
  const bool with_addend = status == StatusRefreshWithAddend || status == StatusResetWithAddend;
  facts.derived = static_cast<std::uint32_t>(common::FoldUserNumber(user_number)) +
                  (with_addend ? context.site_addend : 0u);
  facts.pcb_date = common::DateTextToPcbDate(common::PackedToDateText(expiry));
  facts.new_level = static_cast<std::uint8_t>(facts.security & 0xFF);
  facts.site_reason =
      facts.tagged.own_site ? ReasonOwnSite : (facts.tagged.tagged ? ReasonOtherSite : ReasonNone);
  return facts;
}

// A user the index does not know: added when the status asks for it and the registration runs.
ApplyResult AddNewUser(const MergeContext& context, pcboard::UserFiles& files,
                       const RecordFacts& facts, RunCounters& counters, RecordOutcome& seen) {
  seen.action = OutcomeNotFound;
  if (facts.status >= StatusDelete) {
    seen.reason = facts.status == StatusDelete ? ReasonNobodyToDelete : ReasonStatusUnknown;
    return ApplyDone;
  }
  if (facts.expired) {
    seen.reason = ReasonExpired;
    return ApplyDone;
  }
  pcboard::UserRecord record{};
  pcboard::SetUserName(record, facts.tagged.name);
  pcboard::SetPassword(record, common::DeriveAccountPassword(facts.derived));
  record[common::users_offset::SecurityLevel] = facts.new_level;
  pcboard::SetExpiryDate(record, facts.pcb_date);
  record[common::users_offset::ExpiredSecurityLevel] = context.config.BasicSecurity();
  ApplyDefaults(record, context.config);
  if (files.AddUser(record) == pcboard::AddUsersFull) {
    seen.action = OutcomeUsersFull;
    return ApplyUsersFull;
  }
  ++counters.added;
  seen.action = OutcomeAdded;
  seen.reason = facts.site_reason;
  seen.record = files.UserCount();
  seen.security_after = facts.new_level;
  seen.expiry_after = facts.pcb_date;
  return ApplyDone;
}

// A known user, record r: moved to the basic level when expired, then refreshed, reset or
// marked for deletion as the status says. The record is read once; each step changes that copy
// and writes it back.
class FoundUserUpdate {
 public:
  FoundUserUpdate(const MergeContext& context, pcboard::UserFiles& files, std::uint32_t r,
                  const RecordFacts& facts, RunCounters& counters, RecordOutcome& seen)
      : config_(context.config),
        files_(files),
        r_(r),
        facts_(facts),
        counters_(counters),
        seen_(seen) {}
  FoundUserUpdate(const FoundUserUpdate&) = delete;
  FoundUserUpdate& operator=(const FoundUserUpdate&) = delete;

  ApplyResult Apply() {
    ReadRecord();
    MoveExpiredToBasic();
    const std::uint32_t status = facts_.status;
    if (status == StatusRefreshWithAddend || status == StatusRefreshWithoutAddend) {
      return Refresh();
    }
    if (status == StatusResetWithAddend || status == StatusResetWithoutAddend) return Reset();
    if (status == StatusDelete) return MarkDeleted();
    if (seen_.moved) return Finish(OutcomeMoved, ReasonExpired);
    return Finish(OutcomeUnchanged, facts_.expired ? ReasonAlreadyBasic : ReasonStatusUnknown);
  }

 private:
  void ReadRecord() {
    record_ = files_.ReadUserRecord(r_);
    live_ = record_[common::users_offset::DeleteFlag] != 'Y';
    seen_.record = r_;
    seen_.security_before = record_[common::users_offset::SecurityLevel];
    seen_.expiry_before = pcboard::ExpiryDateText(record_);
    seen_.action = OutcomeUnchanged;
  }

  // Whatever the status does next, an expired user is moved down first; only a reset without
  // addend leaves an expired user's level alone.
  void MoveExpiredToBasic() {
    if (!facts_.expired || facts_.status == StatusResetWithoutAddend ||
        record_[common::users_offset::SecurityLevel] == config_.BasicSecurity()) {
      return;
    }
    record_[common::users_offset::SecurityLevel] = config_.BasicSecurity();
    files_.WriteUserRecord(r_, record_);
    ++counters_.moved;
    seen_.moved = true;
    seen_.removed = live_;
  }

  // A changed level brings the number password with it; an own-site user keeps both.
  ApplyResult Refresh() {
    if (facts_.expired) return ExpiredOutcome();
    if (!facts_.tagged.own_site &&
        facts_.security != record_[common::users_offset::SecurityLevel]) {
      pcboard::SetPassword(record_, std::to_string(static_cast<std::int32_t>(facts_.derived)));
      record_[common::users_offset::SecurityLevel] = facts_.new_level;
    }
    pcboard::SetExpiryDate(record_, facts_.pcb_date);
    record_[common::users_offset::DeleteFlag] = 'N';
    files_.WriteUserRecord(r_, record_);
    ++counters_.updated;
    return Finish(OutcomeRefreshed, facts_.site_reason);
  }

  // The level, the account password and the configured defaults; an own-site user keeps level
  // and password.
  ApplyResult Reset() {
    if (facts_.expired) {
      if (facts_.status == StatusResetWithoutAddend) {
        return Finish(OutcomeUnchanged, ReasonExpiredKeepsLevel);
      }
      return ExpiredOutcome();
    }
    if (!facts_.tagged.own_site) record_[common::users_offset::SecurityLevel] = facts_.new_level;
    pcboard::SetExpiryDate(record_, facts_.pcb_date);
    if (!facts_.tagged.own_site) {
      pcboard::SetPassword(record_, common::DeriveAccountPassword(facts_.derived));
    }
    ApplyDefaults(record_, config_);
    files_.WriteUserRecord(r_, record_);
    ++counters_.updated;
    return Finish(OutcomeReset, facts_.site_reason);
  }

  ApplyResult MarkDeleted() {
    files_.MarkDeleted(record_);
    ++counters_.deleted;
    seen_.removed = live_;
    return Finish(OutcomeDeleted, seen_.moved ? ReasonExpired : ReasonNone);
  }

  // An expired user is only moved to the basic level, or left when already there.
  ApplyResult ExpiredOutcome() {
    return seen_.moved ? Finish(OutcomeMoved, ReasonExpired)
                       : Finish(OutcomeUnchanged, ReasonAlreadyBasic);
  }

  // Whatever the branch, the outcome shows the record as it is left.
  ApplyResult Finish(OutcomeAction action, OutcomeReason reason) {
    seen_.action = action;
    seen_.reason = reason;
    seen_.security_after = record_[common::users_offset::SecurityLevel];
    seen_.expiry_after = pcboard::ExpiryDateText(record_);
    return ApplyDone;
  }

  const talvcfg::ConfigRecord& config_;
  pcboard::UserFiles& files_;
  const std::uint32_t r_;
  const RecordFacts& facts_;
  RunCounters& counters_;
  RecordOutcome& seen_;
  pcboard::UserRecord record_{};
  bool live_ = false;  // as found: the delete flag not set
};

// The sysop's own record, found: read to show it in the report, never written.
ApplyResult KeepSysopRecord(pcboard::UserFiles& files, RecordOutcome& seen) {
  const pcboard::UserRecord record = files.ReadUserRecord(kSysopRecord);
  seen.action = OutcomeKept;
  seen.reason = ReasonSysopRecord;
  seen.record = kSysopRecord;
  seen.security_before = seen.security_after = record[common::users_offset::SecurityLevel];
  seen.expiry_before = seen.expiry_after = pcboard::ExpiryDateText(record);
  return ApplyDone;
}

}  // namespace

ApplyResult ApplyTransferRecord(const MergeContext& context, pcboard::UserFiles& files,
                                std::string_view scrambled_name, const FixedBlock& fixed,
                                RunCounters& counters, RecordOutcome* outcome) {
  // Filled whether asked for or not, so that the decisions have one form.
  RecordOutcome unasked;
  RecordOutcome& seen = outcome != nullptr ? *outcome : unasked;
  seen = RecordOutcome{};
  const std::uint32_t status = FixedNumber<1>(fixed, common::fixed_offset::Status);
  seen.status = status;
  const auto user_number =
      static_cast<std::int32_t>(FixedNumber<4>(fixed, common::fixed_offset::UserNumber));
  if (status == StatusIgnore) {
    // The rules look no further; the report still names the record.
    if (outcome != nullptr) {
      outcome->name = LookupKey(StripSiteTag(common::UnscrambleText(scrambled_name), user_number,
                                             context.config.SiteNumber())
                                    .name);
    }
    seen.reason = ReasonStatusZero;
    return ApplyDone;
  }
  TaggedName tagged = StripSiteTag(common::UnscrambleText(scrambled_name), user_number,
                                   context.config.SiteNumber());
  const std::string key = LookupKey(tagged.name);
  seen.name = key;
  // No account has an empty name: such a record changes nothing.
  if (key.empty()) {
    seen.reason = ReasonEmptyName;
    return ApplyDone;
  }
  const std::optional<std::uint32_t> found = files.FindUser(key);
  if (found == kSysopRecord) return KeepSysopRecord(files, seen);
  const RecordFacts facts = ReadFacts(context, std::move(tagged), fixed, status, user_number);
  if (!found) return AddNewUser(context, files, facts, counters, seen);
  return FoundUserUpdate(context, files, *found, facts, counters, seen).Apply();
}

}  // namespace talvorn
