// The user's permission answers, remembered with the identity of the build
// that received them (app/bundle/build_identity.h). The system forgets its
// grants when the app moves to a differently signed build, so answers,
// decisions, snoozes and Full Disk Access sightings of another build count
// for nothing here, and are what tells that access was lost.
//
// Every key is "app.brevane.privacy." + name, then "." + BREVANE_TEST_SCOPE
// when that is set (even empty), so a test run never sees the user's
// answers:
//   allowed, denied    sorted arrays of folder labels ("~/Desktop")
//   answered-id        the identity that wrote them
//   decided-id         the identity that last made the permissions decision
//   snoozed-until      a date: the banner stays hidden until then
//   snoozed-id         the identity that put the banner off
//   fda-id             the identity last seen with Full Disk Access
//   answered-build, decided-build, snoozed-build, fda-build
//                      an older form: the executable's file number, read
//                      as BuildIdentity::migrated gives it
// A value of another type than these reads as absent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/bundle/env_lookup.h"
#include "app/records/privacy_doc.h"
#include "app/settings/user_defaults.h"

namespace brevane::kit {

class PrivacyMemory {
 public:
  static constexpr double kSnoozeDays = 7;

  PrivacyMemory(const EnvLookup& env, std::shared_ptr<UserDefaults> store);

  // The full key of a record's name.
  std::string key(std::string_view name) const;

  // The record, else its older form migrated to the current identity.
  std::optional<std::string> recorded(std::string_view name,
                                      std::string_view legacy,
                                      std::string_view current) const;

  // Answers count only under the identity that gave them.
  Labels allowed(std::string_view identity) const;
  Labels denied(std::string_view identity) const;
  std::optional<std::string> answeredIdentity(std::string_view current) const;
  // Records one answer; answers of another identity are dropped.
  void answer(std::string_view label, bool granted, std::string_view identity);
  // Another build's answers allowed something.
  bool allowedBefore(std::string_view identity) const;

  std::optional<std::string> decidedIdentity(std::string_view current) const;
  void markDecided(std::string_view identity);
  // Whether the app must ask for the permissions decision as it starts.
  bool undecided(const std::optional<PrivacyDoc>& doc, std::int64_t indexes,
                 std::string_view identity) const;

  // Seconds since 1970.
  std::optional<double> snoozedUntil() const;
  std::optional<std::string> snoozedIdentity(std::string_view current) const;
  void snooze(std::string_view identity, double now);
  void unsnooze();
  bool showBanner(const std::optional<PrivacyDoc>& doc,
                  std::string_view identity, double now) const;

  std::optional<std::string> grantedIdentity(std::string_view current) const;
  void sawFullDiskAccess(std::string_view identity);
  // Forgets a sighting of this build only: another build's grant stays,
  // and lost goes on reporting it.
  void sawNoFullDiskAccess(std::string_view identity);
  bool lost(const PrivacyDoc& doc, std::string_view identity) const;
  bool lost(bool fullDiskAccess, bool known, std::string_view identity) const;

 private:
  // A record present and not equal to the identity.
  bool fromAnother(const std::optional<std::string>& record,
                   std::string_view identity) const;
  // The set of texts under the name; empty when absent or mistyped.
  Labels labels(std::string_view name) const;
  bool snoozeOver(double now) const;

  std::string scope_;
  std::shared_ptr<UserDefaults> store_;
};

}  // namespace brevane::kit
