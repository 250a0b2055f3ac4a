// The permissions review as a value: its rows (Full Disk Access first, then
// one per protected folder of the document), the route the user chose, that
// route's steps and the stage the review is at. The app model drives it;
// the sheet shows it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/records/privacy_doc.h"

namespace brevane::kit {

struct PrivacyReview {
  enum class Route { fullDiskAccess, folders };
  enum class State { notYet, waiting, granted, denied, skipped };

  // The Full Disk Access step when no folder is given.
  struct Kind {
    std::optional<PrivacyDoc::Folder> folder;
    bool isFullDiskAccess() const { return !folder.has_value(); }
    friend bool operator==(const Kind&, const Kind&) = default;
  };
  struct Step {
    Kind kind;
    State state = State::notYet;
    friend bool operator==(const Step&, const Step&) = default;
  };
  struct Stage {
    enum class Place { overview, step, summary };
    Place place = Place::overview;
    std::size_t index = 0;  // the current step's, at Place::step only
    static Stage at(std::size_t i) { return {Place::step, i}; }
    friend bool operator==(const Stage&, const Stage&) = default;
  };

  // The rows: Full Disk Access granted when the document says so; then each
  // protected folder (cloud folders get none), granted with Full Disk
  // Access, when allowed or already measured, else denied when refused,
  // else not yet.
  PrivacyReview(const PrivacyDoc& doc, const Labels& allowed,
                const Labels& denied);

  // Folders: the askable rows not yet granted (refused ones included); none
  // goes straight to the summary. Full Disk Access: its one row.
  void begin(Route route);
  // Sets the current step's state; nothing outside a step.
  void record(State state);
  // To the next step or the summary, marking the current one skipped first
  // when asked and it is not granted; nothing outside a step.
  void next(bool skip);
  // A Full Disk Access answer for its row and steps: true grants; false
  // takes back a grant and leaves any other state.
  void fullDiskAccess(bool granted);

  std::optional<std::size_t> index() const;
  bool atFullDiskAccess() const;
  // The folders of the granted folder steps, in step order.
  std::vector<PrivacyDoc::Folder> newlyAllowed() const;
  bool offersScan() const;
  const std::vector<Step>& rows() const { return rows_; }

  Stage stage;
  Route route = Route::fullDiskAccess;
  std::vector<Step> steps;

  friend bool operator==(const PrivacyReview&, const PrivacyReview&) = default;

 private:
  std::vector<Step> rows_;
};

}  // namespace brevane::kit
