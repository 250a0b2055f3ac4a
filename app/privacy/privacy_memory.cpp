/*
 * Stores permission answers, decisions, snoozes and Full Disk Access sightings, each beside the
 * identity of the build that made it. Queries read the store anew through recorded, and compare
 * the identity it yields with the caller's: a match lets a record count, and a mismatch is
 * evidence for undecided, showBanner and lost that an earlier build had access. The object itself
 * holds only the key suffix and the shared store, so a write through one instance is seen by
 * another on the same store and scope.
 */
#include "app/privacy/privacy_memory.h"

#include "app/bundle/build_identity.h"

namespace brevane::kit {
namespace {

// 7 days of 86400 seconds make 604800.
constexpr double kSnoozeSeconds = PrivacyMemory::kSnoozeDays * 86400;

}  // namespace

PrivacyMemory::PrivacyMemory(const EnvLookup& env,
                             std::shared_ptr<UserDefaults> store)
    : store_(std::move(store)) {
  if (auto scope = env("BREVANE_TEST_SCOPE")) scope_ = "." + *scope;
}

std::string PrivacyMemory::key(std::string_view name) const {
  return "app.brevane.privacy." + std::string(name) + scope_;
}

std::optional<std::string> PrivacyMemory::recorded(
    std::string_view name, std::string_view legacy,
    std::string_view current) const {
  // The text form wins, so the older integer matters only until an identity is written. Nothing is
  // written back here: a migrated value is worked out again on each read.
  if (auto text = store_->text(key(name))) return text;
  // File numbers are never negative: such a number is not one.
  if (auto n = store_->integer(key(legacy)); n && *n >= 0) {
    // The test for n >= 0 keeps the cast from turning -1 into a huge file number.
    return BuildIdentity::migrated(static_cast<std::uint64_t>(*n), current);
  }
  return std::nullopt;
}

bool PrivacyMemory::fromAnother(const std::optional<std::string>& record,
                                std::string_view identity) const {
  // An absent record is not another build's, so a first run never looks like lost access.
  return record && *record != identity;
}

Labels PrivacyMemory::labels(std::string_view name) const {
  const std::optional<Json> array = store_->array(key(name));
  if (!array) return {};
  Labels out;
  for (const Json& item : *array) {
    // Written by whoever could write the file: anything but text voids
    // the whole list rather than half of it counting.
    if (!item.is_string()) return {};
    out.insert(item.get<std::string>());
  }
  return out;
}

Labels PrivacyMemory::allowed(std::string_view identity) const {
  // An empty optional also differs from the identity, so a list with no recorded owner counts for
  // nothing.
  if (answeredIdentity(identity) != identity) return {};
  return labels("allowed");
}

Labels PrivacyMemory::denied(std::string_view identity) const {
  if (answeredIdentity(identity) != identity) return {};
  return labels("denied");
}

std::optional<std::string> PrivacyMemory::answeredIdentity(
    std::string_view current) const {
  return recorded("answered-id", "answered-build", current);
}

void PrivacyMemory::answer(std::string_view label, bool granted,
                           std::string_view identity) {
  // Both sets are read before anything is written, and come back empty when another identity owns
  // them; that is how its answers are dropped. The identity is written last, so the old sets do
  // not stand under the new identity between the writes.
  Labels allow = allowed(identity);
  Labels deny = denied(identity);
  Labels& into = granted ? allow : deny;
  Labels& outOf = granted ? deny : allow;
  into.emplace(label);
  // A label sits in one set at most: a changed answer moves it.
  if (auto it = outOf.find(label); it != outOf.end()) outOf.erase(it);
  // A set iterates in ascending order.
  (void)store_->setArray(key("allowed"), Json(allow));
  (void)store_->setArray(key("denied"), Json(deny));
  (void)store_->setText(key("answered-id"), identity);
}

bool PrivacyMemory::allowedBefore(std::string_view identity) const {
  // Reads the list directly, because allowed would return nothing for a list another identity
  // owns.
  return fromAnother(answeredIdentity(identity), identity) &&
         !labels("allowed").empty();
}

std::optional<std::string> PrivacyMemory::decidedIdentity(
    std::string_view current) const {
  return recorded("decided-id", "decided-build", current);
}

void PrivacyMemory::markDecided(std::string_view identity) {
  (void)store_->setText(key("decided-id"), identity);
}

bool PrivacyMemory::undecided(const std::optional<PrivacyDoc>& doc,
                              std::int64_t indexes,
                              std::string_view identity) const {
  if (!doc || doc->fullDiskAccess) return false;
  const std::optional<std::string> decided = decidedIdentity(identity);
  if (decided == identity) return false;
  const Labels allow = allowed(identity);
  bool pending = false;
  for (const PrivacyDoc::Folder& f : doc->folders) {
    // One such folder is enough. A denied folder is still pending, since only allowed labels are
    // taken out.
    if (f.kind == "protected" && f.state != "measured" &&
        !allow.contains(f.label)) {
      pending = true;
      break;
    }
  }
  if (!pending) return false;
  // A first run asks even while access is unknown. After that, only a known absence of access with
  // a sign of an earlier grant asks again.
  if (!decided && indexes == 0) return true;
  if (!doc->fullDiskAccessKnown) return false;
  return fromAnother(grantedIdentity(identity), identity) ||
         allowedBefore(identity);
}

std::optional<double> PrivacyMemory::snoozedUntil() const {
  return store_->date(key("snoozed-until"));
}

std::optional<std::string> PrivacyMemory::snoozedIdentity(
    std::string_view current) const {
  return recorded("snoozed-id", "snoozed-build", current);
}

void PrivacyMemory::snooze(std::string_view identity, double now) {
  (void)store_->setDate(key("snoozed-until"), now + kSnoozeSeconds);
  (void)store_->setText(key("snoozed-id"), identity);
}

// The snoozed identity stays behind, but without a date snoozeOver is true and the banner is not
// held back.
void PrivacyMemory::unsnooze() { (void)store_->remove(key("snoozed-until")); }

bool PrivacyMemory::snoozeOver(double now) const {
  const std::optional<double> until = snoozedUntil();
  // The end is inclusive: a snooze until 1000 is over at 1000.
  return !until || now >= *until;
}

bool PrivacyMemory::showBanner(const std::optional<PrivacyDoc>& doc,
                               std::string_view identity, double now) const {
  if (!doc || doc->still(allowed(identity)).count == 0) return false;
  if (!doc->fullDiskAccessKnown) {
    // With the probe silent, this build's own earlier sighting is believed and hides the banner.
    if (grantedIdentity(identity) == identity) return false;
    return snoozeOver(now);
  }
  const bool wasLost = fromAnother(grantedIdentity(identity), identity) ||
                       allowedBefore(identity);
  // A snooze made by an earlier build does not hide that access was lost.
  if (wasLost && snoozedIdentity(identity) != identity) return true;
  return snoozeOver(now);
}

std::optional<std::string> PrivacyMemory::grantedIdentity(
    std::string_view current) const {
  return recorded("fda-id", "fda-build", current);
}

void PrivacyMemory::sawFullDiskAccess(std::string_view identity) {
  (void)store_->setText(key("fda-id"), identity);
}

void PrivacyMemory::sawNoFullDiskAccess(std::string_view identity) {
  // Past this check both forms go, or recorded would fall back to the older number and could bring
  // the sighting back.
  if (grantedIdentity(identity) != identity) return;
  (void)store_->remove(key("fda-id"));
  (void)store_->remove(key("fda-build"));
}

bool PrivacyMemory::lost(const PrivacyDoc& doc,
                         std::string_view identity) const {
  return lost(doc.fullDiskAccess, doc.fullDiskAccessKnown, identity);
}

bool PrivacyMemory::lost(bool fullDiskAccess, bool known,
                         std::string_view identity) const {
  if (!known || fullDiskAccess) return false;
  return fromAnother(grantedIdentity(identity), identity) ||
         allowedBefore(identity);
}

}  // namespace brevane::kit
