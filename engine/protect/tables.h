// The fixed folder tables of the privacy policy: paths relative to the
// user's home folder, in the order every rule walks them.
#pragma once

#include <array>
#include <string_view>

namespace brevane::protect {

// The folders the system guards with per-folder or Full Disk Access consent.
inline constexpr std::array<std::string_view, 14> kTCC{
    "Desktop",
    "Documents",
    "Downloads",
    "Pictures",
    "Movies",
    "Music",
    "Library/Mail",
    "Library/Messages",
    "Library/Safari",
    "Library/Containers",
    "Library/Group Containers",
    "Library/Photos",
    "Library/Caches/com.apple.TV",
    "Library/Caches/com.apple.Music",
};

// Protected app data: treated like kTCC when a scan decides what to open,
// but never one of the user's folders (no allow entry names them, and the
// privacy report does not list them).
inline constexpr std::array<std::string_view, 47> kVault{
    "Library/Accounts",
    "Library/AppleMediaServices",
    "Library/Autosave Information",
    "Library/Biome",
    "Library/Calendars",
    "Library/ContainerManager",
    "Library/Cookies",
    "Library/CoreFollowUp",
    "Library/Daemon Containers",
    "Library/DoNotDisturb",
    "Library/DuetExpertCenter",
    "Library/HomeKit",
    "Library/IdentityServices",
    "Library/IntelligencePlatform",
    "Library/PersonalizationPortrait",
    "Library/Reminders",
    "Library/Sharing",
    "Library/Shortcuts",
    "Library/StatusKit",
    "Library/Suggestions",
    "Library/Trial",
    "Library/Weather",
    "Library/com.apple.aiml.instrumentation",
    "Library/Application Support/AddressBook",
    "Library/Application Support/CallHistoryDB",
    "Library/Application Support/CallHistoryTransactions",
    "Library/Application Support/CloudDocs",
    "Library/Application Support/DifferentialPrivacy",
    "Library/Application Support/FaceTime",
    "Library/Application Support/FileProvider",
    "Library/Application Support/Knowledge",
    "Library/Application Support/MobileSync",
    "Library/Application Support/com.apple.TCC",
    "Library/Application Support/com.apple.sharedfilelist",
    "Library/Metadata/CoreSpotlight",
    "Library/Metadata/com.apple.IntelligentSuggestions",
    "Library/Caches/CloudKit",
    "Library/Caches/FamilyCircle",
    "Library/Caches/com.apple.HomeKit",
    "Library/Caches/com.apple.Safari",
    "Library/Caches/com.apple.Safari.SafeBrowsing",
    "Library/Caches/com.apple.ap.adprivacyd",
    "Library/Caches/com.apple.containermanagerd",
    "Library/Caches/com.apple.findmy.fmfcore",
    "Library/Caches/com.apple.findmy.fmipcore",
    "Library/Caches/com.apple.homed",
    "Library/Caches/familycircled",
};

// Cloud-storage folders: listing one could download files.
inline constexpr std::array<std::string_view, 2> kCloud{
    "Library/Mobile Documents",
    "Library/CloudStorage",
};

// Media libraries inside protected folders, as shell patterns ("*" matches
// any run of characters other than "/"). They stay guarded even inside a
// folder the user allowed, so they need Full Disk Access.
inline constexpr std::array<std::string_view, 6> kMedia{
    "Pictures/*.photoslibrary",
    "Pictures/Photo Booth Library",
    "Music/Music",
    "Music/iTunes",
    "Movies/TV",
    "Movies/*.tvlibrary",
};

}  // namespace brevane::protect
