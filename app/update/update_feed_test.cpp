/*
 * Exercises the feed functions, the update policy, the entry encoding and the user-facing error
 * texts without any network: replies are built by hand as a body plus optional metadata. Most
 * tests walk a table of cases, and a new rule is best added as a row there. Errors from decode and
 * resolve are compared whole, so both the kind and the exact wording are pinned, and rewording a
 * message means changing its row as well.
 */
#include "app/update/update_feed.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

using Env = std::map<std::string, std::string>;

// A complete entry with all ten keys. Their order here differs from the order EncodeEntry writes,
// so the encoding test can't pass by echoing its input. The other tests build on it by wrapping,
// removing or retyping keys.
const char kEntry[] = R"({"version":"1.3","build":13,"bundle_id":"app.brevane",
  "pub_date":"2026-10-01","min_macos":"12","url":"Brevane-1.3.tar.gz",
  "length":10,"sha256":"ab","ed25519_sig":"c2ln","notes_md":"- fixes"})";

TEST(UpdateFeed, ChoosesTheFeedAddress) {
  struct Case {
    Env env;
    std::optional<std::string> defaults;
    std::string want;
  };
  const std::string builtIn = UpdateFeed::defaultURL();
  // The rows go down the order of preference: a good environment value beats the setting, an empty
  // one gives way to it, and an address without a scheme is passed over in either place. The file
  // address shows that the scheme need not be https.
  const Case cases[] = {
      {{{"BREVANE_APPCAST_URL", "https://a.example/feed.json"}},
       "https://b.example/x",
       "https://a.example/feed.json"},
      {{{"BREVANE_APPCAST_URL", ""}},
       "https://b.example/x",
       "https://b.example/x"},
      {{{"BREVANE_APPCAST_URL", "no scheme here"}}, std::nullopt, builtIn},
      {{{"BREVANE_APPCAST_URL", "file:///tmp/feed.json"}},
       std::nullopt,
       "file:///tmp/feed.json"},
      {{}, "", builtIn},
      {{}, "relative/only", builtIn},
      {{}, std::nullopt, builtIn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateFeed::url(c.env, c.defaults), c.want);
  }
  EXPECT_EQ(builtIn.rfind("https://", 0), 0u);
  EXPECT_TRUE(builtIn.ends_with("/releases/appcast.json"));
}

TEST(UpdateFeed, JudgesTheReply) {
  // Wraps kEntry as the latest entry of a feed, so a row with this body can fail only for its
  // status or content type.
  const std::string good =
      std::string(R"({"schema":"brevane.appcast/1","latest":)") + kEntry + "}";
  struct Case {
    std::string body;
    std::optional<FeedResponse> response;
    std::string error;  // "" for success
  };
  const FeedResponse jsonReply{
      200, {{"Content-Type", "application/json; charset=utf-8"}}};
  // The first rows vary the metadata around a good body, the later ones vary the body. The 304 row
  // has no headers either and still reports the status, because that is checked first. A feed with
  // a schema alone is valid, but a latest entry that is present must be complete: both
  // {"version":"1"} and {} spoil the whole feed.
  const Case cases[] = {
      {good, jsonReply, ""},
      {good, std::nullopt, ""},
      {good, FeedResponse{200, {{"content-type", "APPLICATION/JSON"}}}, ""},
      {good, FeedResponse{200, {{"Content-Type", "text/html"}}},
       "not JSON (text/html)"},
      {good, FeedResponse{200, {}}, "not JSON (no content type)"},
      {good, FeedResponse{200, {{"Content-Type", ""}}},
       "not JSON (no content type)"},
      {good, FeedResponse{304, {}}, "HTTP 304"},
      {R"({"schema":"brevane.appcast/2"})", jsonReply,
       "not a brevane.appcast/1 feed"},
      {R"({"schema":"brevane.appcast/1"})", jsonReply, ""},
      {R"({"schema":"brevane.appcast/1","latest":{"version":"1"}})", jsonReply,
       "not a brevane.appcast/1 feed"},
      {R"({"schema":"brevane.appcast/1","latest":{}})", jsonReply,
       "not a brevane.appcast/1 feed"},
      {"[]", jsonReply, "not a brevane.appcast/1 feed"},
      {"{", jsonReply, "not a brevane.appcast/1 feed"},
      {"", std::nullopt, "not a brevane.appcast/1 feed"},
  };
  for (const Case& c : cases) {
    auto got = UpdateFeed::decode(c.body, c.response);
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.body << ": " << got.error().description();
    } else {
      ASSERT_FALSE(got) << c.body;
      // The expected text is only the detail; UpdateError::feed makes the full error from it, just
      // as decode does.
      EXPECT_EQ(got.error(), UpdateError::feed(c.error)) << c.body;
    }
  }
  auto feed = UpdateFeed::decode(good, jsonReply);
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->latest->build, 13);
  EXPECT_EQ(feed->latest->notesMD, "- fixes");
}

// Every key of an entry is required with its type.
TEST(UpdateFeed, EntriesNeedEveryKeyWithItsType) {
  const nlohmann::json entry = nlohmann::json::parse(kEntry);
  ASSERT_TRUE(DecodeEntry(entry));
  for (const auto& [key, value] : entry.items()) {
    // Each round starts again from the whole entry, so exactly one key is wrong at a time and a
    // failure names it.
    nlohmann::json missing = entry;
    missing.erase(key);
    EXPECT_FALSE(DecodeEntry(missing)) << key;
    nlohmann::json mistyped = entry;
    // Swaps the type and keeps the value plausible: a string becomes the number 1, a number
    // becomes the string "1". A decoder that converted between the two would be caught here.
    mistyped[key] = value.is_string() ? nlohmann::json(1) : nlohmann::json("1");
    EXPECT_FALSE(DecodeEntry(mistyped)) << key;
  }
  nlohmann::json fraction = entry;
  // 13.5 is a JSON number, so a check for "is a number" alone would let it through and cut it to
  // 13.
  fraction["build"] = 13.5;
  EXPECT_FALSE(DecodeEntry(fraction));
}

TEST(UpdateFeed, EncodesKeysInTheirOrder) {
  auto e = DecodeEntry(nlohmann::json::parse(kEntry));
  ASSERT_TRUE(e);
  // Compares the dumped text rather than parsed objects, since parsed objects are equal whatever
  // their key order. A plain nlohmann::json object sorts its keys, so the encoder must return a
  // type that keeps the order of insertion.
  EXPECT_EQ(EncodeEntry(*e).dump(),
            R"({"version":"1.3","build":13,"url":"Brevane-1.3.tar.gz",)"
            R"("length":10,"sha256":"ab","bundle_id":"app.brevane",)"
            R"("pub_date":"2026-10-01","min_macos":"12","ed25519_sig":"c2ln",)"
            R"("notes_md":"- fixes"})");
  // Members without a value leave no key behind, neither null nor an empty list.
  EXPECT_EQ(EncodeAppcast(Appcast{"brevane.appcast/1", {}, {}}).dump(),
            R"({"schema":"brevane.appcast/1"})");
}

TEST(UpdateFeed, ResolvesOnlyRelativeDownloads) {
  const std::string feed = "https://brevane.app/releases/appcast.json";
  struct Case {
    std::string url;
    std::optional<std::string> want;
  };
  // The accepted rows cover a sibling file, a parent folder, a subfolder whose %20 must stay
  // encoded, and a path from the root. An absolute address is refused even when it lies on the
  // feed's own host: it is the form that counts, not only where it leads.
  const Case cases[] = {
      {"Brevane-1.3.tar.gz", "https://brevane.app/releases/Brevane-1.3.tar.gz"},
      {"../old/B.tar.gz", "https://brevane.app/old/B.tar.gz"},
      {"sub/B%20c.tar.gz", "https://brevane.app/releases/sub/B%20c.tar.gz"},
      {"/root/B.tar.gz", "https://brevane.app/root/B.tar.gz"},
      {"https://brevane.app/releases/B.tar.gz", std::nullopt},
      {"https://evil.example/B.tar.gz", std::nullopt},
      {"//evil.example/B.tar.gz", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    AppcastEntry e;
    e.url = c.url;
    auto got = UpdateFeed::resolve(e, feed);
    if (c.want) {
      ASSERT_TRUE(got) << c.url;
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got) << c.url;
      EXPECT_EQ(got.error(),
                UpdateError::verification(
                    "the download URL must be relative to the feed"));
    }
  }
}

TEST(UpdatePolicy, OnlyReleasesOrADeliberateDevelopmentBuildUpdate) {
  struct Case {
    Env env;
    bool release;
    bool allowed;
  };
  // A release ignores the variable, even "0". For a development build only the exact text "1"
  // counts, so "true" and a "1" with a trailing space are refused.
  const Case cases[] = {
      {{}, true, true},
      {{{"BREVANE_DEV_REAL", "0"}}, true, true},
      {{}, false, false},
      {{{"BREVANE_DEV_REAL", "1"}}, false, true},
      {{{"BREVANE_DEV_REAL", "true"}}, false, false},
      {{{"BREVANE_DEV_REAL", "1 "}}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdatePolicy::allowed(c.env, c.release), c.allowed);
    const auto text = UpdatePolicy::refusal(c.env, c.release);
    // refusal must agree with allowed in each row: a text exactly when updating is not allowed.
    // Only its start and end are compared, because the site between them is a build setting.
    EXPECT_EQ(text.has_value(), !c.allowed);
    if (text) {
      EXPECT_TRUE(text->starts_with(
          "This is a development build of Brevane, which doesn't update "
          "itself. Install a release from "));
      EXPECT_TRUE(text->ends_with(
          ", or set BREVANE_DEV_REAL=1 to update this build on purpose."));
    }
  }
}

TEST(UpdateError, SaysWhatTheUserSees) {
  EXPECT_EQ(UpdateError::feed("HTTP 500").description(),
            "Couldn't check for updates: HTTP 500");
  EXPECT_EQ(UpdateError::notWritable("/opt").description(),
            "Brevane can't write to /opt, so it can't update itself there. "
            "Move it to your Applications folder, or update it by hand.");
  EXPECT_EQ(UpdateError::mustMove().description(),
            "Move Brevane to your Applications folder to install updates.");
}

}  // namespace
}  // namespace brevane::kit
