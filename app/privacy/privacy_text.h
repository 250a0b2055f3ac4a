// Every text of the permissions review, the permissions banner and the
// menu-bar panel's line. This platform asks no one before an app reads a
// folder, so the texts a user here can reach (the review opened by hand,
// with access granted) say how access works here; the rest, reached only
// when the engine guards folders, name the mechanism of a system that
// asks. Sizes are decimal (app/format/format.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/privacy/privacy_review.h"

namespace brevane::kit::PrivacyText {

// The system's settings at Full Disk Access and at Files and Folders:
// kept for the guarded flow, never opened here.
inline constexpr char kSettingsURL[] =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
inline constexpr char kFilesAndFoldersURL[] =
    "x-apple.systempreferences:com.apple.preference.security?"
    "Privacy_FilesAndFolders";

// The folders the system asks about one by one; the other protected
// folders open only with Full Disk Access.
inline constexpr std::array<std::string_view, 3> kAskable{
    "~/Desktop", "~/Documents", "~/Downloads"};
bool askable(std::string_view label);

inline constexpr char kOverviewTitle[] =
    "Let Brevane measure your protected folders";
inline constexpr char kFirstRunTitle[] = "Before the first scan";
inline constexpr char kFirstRunBody[] =
    "Brevane scans your home folder next. Choose what it may measure first: "
    "folders macOS keeps private are left out until you allow them, and Not "
    "Now scans without them. Brevane reads sizes only, never contents, and "
    "asks nothing until you choose Allow. You can change this later in "
    "Settings.";
inline constexpr char kLostTitle[] =
    "macOS forgot Brevane's access when it moved to a signed build";
inline constexpr char kScanBlocked[] =
    "Scanning starts once you've chosen what Brevane may measure.";
inline constexpr char kOverviewBody[] =
    "Linux asks no one before an app reads a folder, so Brevane measures "
    "every folder your account may read. It reads sizes only, never "
    "contents.";
inline constexpr char kFullDiskAccessTitle[] = "Folder access";
// The overview's button of the Full Disk Access route.
inline constexpr char kFullDiskAccessButton[] = "Continue with Folder Access";
inline constexpr char kFullDiskAccessLine[] =
    "Your account's permissions decide: a folder they refuse stays "
    "unmeasured (ls -ld shows who may read it). Brevane reads sizes only, "
    "never contents.";
inline constexpr char kFolderLine[] = "Reads sizes only, never contents.";
inline constexpr char kFolderNeedsFDA[] =
    "Only Full Disk Access covers these. Reads sizes only, never contents.";
inline constexpr char kLostLine[] =
    "Updates keep Brevane's access from now on.";
// Followed by the panel's line.
inline constexpr char kLostPanel[] =
    "Access lost with the move to a signed build \u00B7 ";
inline constexpr char kAgentTitle[] = "Background agent";
inline constexpr char kAgentLine[] =
    "Background scans run as the agent under your account, so it reads the "
    "same folders.";

// "Brevane needs more permissions to measure 2 folders (~3 GB
// unmeasured)."; when lost, the head says access was lost.
std::string banner(std::int64_t needs, std::uint64_t bytes, bool lost);
// "Needs permission for 1 folder · ~3 GB unmeasured".
std::string panel(std::int64_t needs, std::uint64_t bytes);
// "(~3 GB unmeasured)"; none for 0 bytes.
std::optional<std::string> unmeasured(std::uint64_t bytes);
// "Step 1 of 3" for index 0.
std::string stepOf(std::size_t index, std::size_t count);
std::string stepTitle(const PrivacyReview::Step& step);
std::string stepBody(const PrivacyReview::Step& step);
// For a folder the system will not ask about again.
std::string deniedBody(const PrivacyDoc::Folder& folder);
// A state's badge.
std::string state(PrivacyReview::State state);
// The summary sentence, from the review's steps.
std::string summary(const PrivacyReview& review);

}  // namespace brevane::kit::PrivacyText
