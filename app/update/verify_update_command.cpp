/*
 * Turns the command line into three things, the bundle's path, the entry it must match and the key
 * it must be signed by, and hands them to UpdateInstall::verifyStaged. The entry is settled before
 * the requirement, so a bad --entry ends the run before any requirement line is printed. Bad
 * arguments return 2 through the usage lambda; an unreadable own signature or a failed check
 * returns 1.
 */
#include "app/update/verify_update_command.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "app/update/update_install.h"
#include "app/update/update_offer.h"
#include "app/update/update_signature.h"
#include "codesig/bundle_identity.h"
#include "codesig/team.h"

namespace brevane::kit {
namespace {

using Args = std::vector<std::string>;

constexpr char kPrefix[] = "verify-update: ";

// The argument after the option's first occurrence.
std::optional<std::string> OptionValue(const Args& args,
                                       std::string_view option) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != option) continue;
    if (i + 1 < args.size()) return args[i + 1];
    // An option in last place has no value and looks the same as an absent one; callers that must
    // tell them apart ask HasOption.
    return std::nullopt;
  }
  return std::nullopt;
}

// Lets the command reject an option given without a value instead of falling back to its default:
// a trailing --requirement is an error, not a check against this app's own key.
bool HasOption(const Args& args, std::string_view option) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == option) return true;
  }
  return false;
}

void SayLine(std::FILE* out, const std::string& line) {
  std::fprintf(out, "%s%s\n", kPrefix, line.c_str());
}

// Trailing slashes go first, so "/tmp/Brevane.app/" gives "Brevane.app" and not an empty name.
std::string BundleName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<AppcastEntry> EntryOfJSON(const std::string& text) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into none.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto id = j.find("bundle_id");
  const auto version = j.find("version");
  const auto build = j.find("build");
  // The build only has to be present here; its type is sorted out below.
  if (id == j.end() || !id->is_string() || version == j.end() ||
      !version->is_string() || build == j.end()) {
    return std::nullopt;
  }
  std::optional<std::int64_t> number;
  // 200 and "200" give the same build. 200.5 is a number but not an integer, so it matches neither
  // branch and the entry is refused.
  if (build->is_number_integer()) {
    number = build->get<std::int64_t>();
  } else if (build->is_string()) {
    number = ParseBuild(build->get<std::string>());
  }
  if (!number) return std::nullopt;
  return AppcastEntry::staged(id->get<std::string>(),
                              version->get<std::string>(), *number);
}

// The expected entry when no --entry is given, taken from the bundle's own identity. An empty id
// or version, or a build that ParseBuild rejects, gives none, and the command then asks for
// --entry.
std::optional<AppcastEntry> EntryOfBundle(const std::string& app) {
  auto identity = codesig::ReadBundleIdentity(app);
  if (!identity || identity->bundle_id.empty() || identity->version.empty()) {
    return std::nullopt;
  }
  auto build = ParseBuild(identity->build);
  if (!build) return std::nullopt;
  return AppcastEntry::staged(identity->bundle_id, identity->version, *build);
}

}  // namespace

int VerifyUpdateCommand(const Args& args, std::FILE* out) {
  const auto usage = [out](const std::string& what) {
    SayLine(out, "FAIL, " + what);
    return 2;
  };
  const auto app = OptionValue(args, "--verify-update");
  if (!app) return usage("--verify-update needs the path of an app bundle");

  std::optional<AppcastEntry> entry;
  // The option's presence picks the branch, so an unusable --entry is an error and never replaced
  // by the bundle's own identity.
  if (HasOption(args, "--entry")) {
    const auto text = OptionValue(args, "--entry");
    if (text) entry = EntryOfJSON(*text);
    if (!entry) {
      return usage(
          "--entry takes {\"bundle_id\": …, \"version\": …, \"build\": …}");
    }
  } else {
    entry = EntryOfBundle(*app);
    if (!entry) {
      return usage(BundleName(*app) +
                   " has no bundle id, version and numeric build to check "
                   "against; pass --entry");
    }
  }

  std::optional<UpdateSignature::Requirement> requirement;
  if (HasOption(args, "--requirement")) {
    const auto text = OptionValue(args, "--requirement");
    // The text must name a key before it is used or printed.
    if (!text || !codesig::KeyOfRequirement(*text)) {
      return usage("--requirement isn't a code requirement");
    }
    requirement = *text;
    SayLine(out, "requirement (given): " +
                     UpdateSignature::text(*requirement).value_or(*text));
  } else {
    auto own = UpdateSignature::ownRequirement();
    // This is a refusal, not a usage error: the arguments were fine, but there is no key to
    // compare with.
    if (!own) {
      SayLine(out, "refuse, " + RefusalReason(own.error()));
      return 1;
    }
    // Still empty for a development build; verifyStaged then gets no key to require.
    requirement = *own;
    const auto text =
        requirement ? UpdateSignature::text(*requirement) : std::nullopt;
    SayLine(out,
            "requirement: " +
                (text ? "this app's own, " + *text
                      : std::string("none, this build isn't signed (a valid "
                                    "signature, bundle id, version and "
                                    "build only)")));
  }

  // entry is set by now, since both branches above return when it is not.
  if (auto ok = UpdateInstall::verifyStaged(*app, *entry, requirement); !ok) {
    SayLine(out, "refuse, " + RefusalReason(ok.error()));
    return 1;
  }
  SayLine(out, "accept, " + BundleName(*app) + " is " + entry->bundleID + " " +
                   entry->version + " (" + std::to_string(entry->build) + ")");
  return 0;
}

}  // namespace brevane::kit
