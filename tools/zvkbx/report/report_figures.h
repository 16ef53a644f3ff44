// The figures of `zvkbx report`: one structure gathered from a live post
// office, read-only and lock-free like the check (whose findings it holds),
// and rendered two ways from here: as one JSON document (FiguresJson) and
// as one self-contained HTML page (report_page.h).
//
// What the figures mean:
//   queues      per folder of the mail server (work queue, unsorted, the
//               output queue and each of its subfolders) the consignments
//               (headers), the bytes of their files (every file of a
//               header's base name), the oldest and newest creation time
//               (Vytvoreno), how many have waited at least the stuck hours,
//               and how many there are by age (kAgeBuckets)
//   mailboxes   per mailbox its owner (from pkbx.acc or pkbx.ses), its
//               consignments and their bytes, how many of the headers read
//               whole lack the client's read bit (kReadBit) in Priznaky,
//               and the last whole record of changes.cha
//   archive     per day of the span ending on the report's day: the parts
//               (volumes), name entries of the settled index, and the
//               original and stored bytes of their member headers
//   users       the registry's counts and where it and the mailboxes differ
//   identifiers pkbx.lzs: the last identifier drawn and the file's time
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/check_office.h"
#include "check/check_report.h"

namespace zvtool::report {

// The status bit the mail client sets in a header once its owner has read
// the consignment.
inline constexpr std::uint16_t kReadBit = 0x0002;

// Ages of queued consignments, by their lower bound in hours.
inline constexpr std::size_t kAgeBucketCount = 6;
inline constexpr std::array<std::int64_t, kAgeBucketCount> kAgeBucketHours = {0, 1, 6, 24, 24 * 7, 24 * 30};
inline constexpr std::array<const char*, kAgeBucketCount> kAgeBucketNames = {
    "under 1 hour", "1 to 6 hours", "6 to 24 hours", "1 to 7 days", "7 to 30 days", "30 days or more"};

struct Options {
  int days = 90;         // the archive's span, ending on the report's day
  int stuckHours = 24;   // a queued consignment this old is stuck
};

struct QueueFigures {
  std::string queue;     // "work queue", "unsorted", "output queue", "output queue: NAME", "parked"
  std::string path;      // Windows form, UTF-8
  std::uint64_t consignments = 0, bytes = 0, stuck = 0;
  std::uint64_t undated = 0;            // headers cut short or without a creation time
  std::uint32_t oldest = 0, newest = 0;  // packed date-times, 0 when none
  std::array<std::uint64_t, kAgeBucketCount> ages{};
};

struct MailboxFigures {
  std::string path, id, owner;  // owner: the full name of its registry entry, empty when none
  std::uint64_t consignments = 0, bytes = 0, unread = 0;
  bool changed = false;         // changes.cha holds a whole record
  std::uint32_t changeId = 0, changeTime = 0, changeMessage = 0;
  std::uint16_t change = 0;
};

struct DayFigures {
  std::uint16_t date = 0;       // DOS date word
  std::uint32_t parts = 0;      // volumes of the day
  std::uint64_t members = 0, before = 0, after = 0;  // name entries; original and stored bytes
};

struct RegistryEntry {
  std::string id, name;
};

struct Figures {
  Options options;
  check::Report health;
  bool gathered = false;  // false when the configuration does not load (health.unable says why)
  std::time_t now = 0;
  // The post office.
  std::string start, name, mailType, library;
  std::vector<std::pair<std::string, std::string>> folders;  // English key, path
  // Queues and mailboxes, in the order they are listed.
  std::vector<QueueFigures> queues;
  std::vector<MailboxFigures> mailboxes;
  // The archive's span, oldest day first; volumes of days outside it.
  std::vector<DayFigures> days;
  std::uint64_t volumesOutside = 0;
  // The registry.
  std::uint64_t users = 0, accEntries = 0, sesEntries = 0;
  std::uint64_t x400 = 0, mhs = 0, internet = 0;  // entries of the address directories
  std::vector<RegistryEntry> withoutMailbox;      // registered users and pkbx.ses entries without a folder
  std::vector<RegistryEntry> mailboxWithoutUser;  // folders nobody in the registry owns (id, path)
  // The identifier counter.
  std::string counterPath;
  bool counter = false;
  std::uint32_t counterValue = 0;
  std::time_t counterMoved = 0;
};

// Gathers the figures of the post office whose start-up folder is `start`
// (Windows form; the current folder when empty): the check first, told to
// `checkProgress`, then the figures, one folder at a time told to
// `figuresProgress`.
Figures Gather(const std::string& start, const Options& options, const check::Progress& checkProgress = {},
               const check::Progress& figuresProgress = {});

// "YYYY-MM-DD hh:mm:ss" of a host time (local), "" for 0.
std::string TimeText(std::time_t t);
// Stored over original bytes, rounded to three decimals; negative when
// nothing was stored.
double Ratio(std::uint64_t before, std::uint64_t after);
// The ratio as the page and the document write it: "0.421", "" for none.
std::string RatioText(double ratio);

// The figures as one JSON document.
nlohmann::ordered_json FiguresJson(const Figures& f);

}  // namespace zvtool::report
