// New consignments in the output queue, whole or not at all.
//
// The mail server scans the output queue for "*.zas" and takes each header
// it finds, then the companions of the header's base name. So a new
// consignment is written under scratch names that no scan matches
// (TempNameBeside: "~zv....tmp", the long-name companion of an address
// file "~zv....tm3"), the header is flushed, and then the companions and
// last the header are renamed to their names. The renames never replace a
// file: an identifier can repeat (the clock identifiers drawn while the
// counter cannot be used repeat within a two-second step), and a new
// consignment must not overwrite one already queued. When a name is
// taken, the companions already moved go back to their scratch names, a
// new identifier is drawn and the placement is tried again.
//
// Pitfall: a companion is renamed before its header, so for a moment it
// lies beside a header of the same base name only if that header appeared
// between the check for it and the companion's rename: another writer
// with the very same identifier at the very same moment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/paths.h"
#include "zvkbx/consign.h"

namespace zv::delivery {

inline constexpr int kQueueWriteFailed = 22;
// Placements tried before a consignment is given up for want of a free name.
inline constexpr int kPlaceAttempts = 16;
inline constexpr int kMaxCompanions = 4;

struct QueuedConsignment {
  struct Piece {
    char scratch[frame::kPathSize];
    char ext[8];
  };
  char folder[frame::kPathSize] = {};  // the output queue, with a backslash
  char header[frame::kPathSize] = {};  // the header's scratch file
  int handle = -1;                     // open on the header's scratch file
  Piece pieces[kMaxCompanions] = {};
  int count = 0;
  bool placed = false;

  QueuedConsignment() = default;
  QueuedConsignment(const QueuedConsignment&) = delete;
  QueuedConsignment& operator=(const QueuedConsignment&) = delete;
  ~QueuedConsignment();  // discards what was not placed
};

// The output queue folder (the gateway folder, "vystupni", a backslash)
// into `out` (kPathSize bytes); false without a gateway folder or when it
// does not fit.
bool OutputQueueFolder(char* out);

// Builds the output queue (created with its parents when missing) and
// creates the header's scratch file there for writing with coding type 0
// and the coding set in force. False when it cannot be created.
bool BeginQueuedConsignment(QueuedConsignment& q);

// A scratch path in the queue for the companion with extension `ext`;
// null when no more companions fit. The caller creates it or leaves it
// missing (a missing companion is skipped). ".adr" also registers its
// long-name companion ".ad3" at CompanionPath of the scratch path.
const char* CompanionScratch(QueuedConsignment& q, const char* ext);

// Writes the 430 bytes of `zas` into the header's scratch file, flushes it
// and places the consignment as described above; a new identifier goes
// into CisloZasilky (and RefCislo too when `refFollowsId`). 0 placed; 22
// the header was not written whole, a rename failed, or no free name was
// found; then nothing is left in the queue.
int PlaceQueuedConsignment(QueuedConsignment& q, ZAS& zas, bool refFollowsId);

// Closes the header and removes every scratch file.
void DiscardQueuedConsignment(QueuedConsignment& q);

}  // namespace zv::delivery
