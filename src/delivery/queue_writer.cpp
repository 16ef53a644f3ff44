/*
 * Builds a consignment under scratch names inside the output queue, then renames it into view. A
 * caller runs BeginQueuedConsignment, asks CompanionScratch for a path for each companion and
 * writes the file there, then calls PlaceQueuedConsignment with the record. QueuedConsignment
 * carries the state between these calls: the open header handle, the header's scratch path and the
 * list of companions. Until it is marked placed, DiscardQueuedConsignment, called on failure and
 * by the destructor, removes the scratch files.
 */
#include "delivery/queue_writer.h"

#include <cstring>

#include "codedfile/coded_file.h"
#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/identifiers.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "delivery/zas_fields.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/wait_lock.h"
#include "platform/platform.h"

namespace zv::delivery {
namespace {

bool Exists(const char* path) {
  platform::FileStatus st;
  return platform::Stat(path, st) == 0;
}

// The piece's place under base name `base`.
bool Target(char* out, const QueuedConsignment& q, const char* base, const char* ext) {
  return consign::FolderFile(out, q.folder, base, ext);
}

// Moves the first `n` pieces back to their scratch names.
void MoveBack(QueuedConsignment& q, const char* base, int n) {
  // `n` is the index of the piece that stopped the placement, so that piece is not touched: with n
  // = 2, pieces 0 and 1 go back.
  for (int i = 0; i < n; ++i) {
    char target[frame::kPathSize];
    if (!Target(target, q, base, q.pieces[i].ext)) continue;
    if (platform::Rename(target, q.pieces[i].scratch) != 0) platform::RemoveFile(target);
  }
}

enum class Placement { kPlaced, kTaken, kFailed };

// One attempt under the base name of `zas`.
Placement TryPlace(QueuedConsignment& q, const ZAS& zas) {
  char base[consign::kBaseNameSize];
  consign::ConsignmentBaseName(base, zas);
  char target[frame::kPathSize];
  if (!Target(target, q, base, consign::kExtHeader)) return Placement::kFailed;
  if (Exists(target)) return Placement::kTaken;
  int moved = 0;
  // `moved` also counts pieces that were skipped, so it reaches q.count only when the loop ran to
  // its end; a break leaves it at the failing piece.
  for (; moved < q.count; ++moved) {
    const QueuedConsignment::Piece& p = q.pieces[moved];
    // A piece that was not made is left out; one that cannot be looked at
    // fails the placement.
    platform::FileStatus st;
    if (platform::Stat(p.scratch, st) != 0) {
      if (platform::Error() == platform::kErrNoEnt) continue;
      break;
    }
    char to[frame::kPathSize];
    if (!Target(to, q, base, p.ext) || platform::Rename(p.scratch, to) != 0) break;
  }
  if (moved == q.count) {
    if (platform::Rename(q.header, target) == 0) return Placement::kPlaced;
  }
  // Read before MoveBack, whose own file calls could overwrite the error code. kErrAccess is taken
  // as a name already in use and leads to a new identifier.
  bool taken = platform::Error() == platform::kErrAccess;
  MoveBack(q, base, moved);
  return taken ? Placement::kTaken : Placement::kFailed;
}

}  // namespace

QueuedConsignment::~QueuedConsignment() {
  if (!placed) DiscardQueuedConsignment(*this);
}

bool OutputQueueFolder(char* out) {
  out[0] = '\0';
  const std::uint8_t* ext = frame::Session().extGEM;
  if (!ext) return false;
  std::string gate = config::FolderText(ext, config::Folder::kGateway);
  if (gate.empty()) return false;
  if (gate.back() != '\\') gate += '\\';
  gate += consign::kOutputQueueName;
  gate += '\\';
  // The terminator needs a byte too, so a text of exactly kPathSize characters is already refused;
  // `out` is still empty then.
  if (gate.size() >= frame::kPathSize) return false;
  std::memcpy(out, gate.c_str(), gate.size() + 1);
  return true;
}

bool BeginQueuedConsignment(QueuedConsignment& q) {
  if (!OutputQueueFolder(q.folder)) return false;
  frame::CreateDirPath(q.folder);
  if (!platform::TempNameBeside(q.folder, q.header, sizeof q.header)) return false;
  q.handle = codedfile::CodedOpen(1, codedfile::kTypeScramble, q.header, codedfile::kFlagsWriteCreateTruncate);
  if (q.handle < 0) q.header[0] = '\0';
  return q.handle >= 0;
}

const char* CompanionScratch(QueuedConsignment& q, const char* ext) {
  bool pair = frame::CompareTextN(ext, consign::kExtAddress, 5) == 0;
  // An address file takes two slots: with three of the four used it is refused, while another
  // companion still fits.
  if (q.count + (pair ? 2 : 1) > kMaxCompanions) return nullptr;
  QueuedConsignment::Piece& p = q.pieces[q.count];
  if (!platform::TempNameBeside(q.folder, p.scratch, sizeof p.scratch)) return nullptr;
  frame::CopyText(p.ext, ext);
  ++q.count;
  if (pair) {
    QueuedConsignment::Piece& c = q.pieces[q.count++];
    consign::CompanionPath(c.scratch, p.scratch);
    frame::CopyText(c.ext, consign::kExtAddressLong);
  }
  return p.scratch;
}

int PlaceQueuedConsignment(QueuedConsignment& q, ZAS& zas, bool refFollowsId) {
  if (q.handle < 0) return kQueueWriteFailed;
  for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
    // Each attempt rewrites the header from its start, because the identifier may have changed
    // since the last one. `zas` must stay uncoded, as TryPlace builds the base name from it.
    bool whole = codedfile::CodedSeek(q.handle, 0) == 0 &&
                 codedfile::CodedWriteKeep(q.handle, &zas, sizeof zas) == static_cast<std::int32_t>(sizeof zas) &&
                 platform::Flush(q.handle) == 0;
    if (!whole) break;
    switch (TryPlace(q, zas)) {
      case Placement::kPlaced:
        codedfile::CodedClose(q.handle);
        q.handle = -1;
        q.placed = true;
        return 0;
      case Placement::kFailed:
        DiscardQueuedConsignment(q);
        return kQueueWriteFailed;
      case Placement::kTaken:
        break;
    }
    // The new number gives the next attempt another base name, and the loop's next write brings it
    // into the scratch header.
    std::uint32_t id = consign::GetID(frame::Session().extGEM);
    Put32(zas, kOffCisloZasilky, id);
    if (refFollowsId) Put32(zas, kOffRefCislo, id);
    frame::WaitMs(frame::RetryPause());
  }
  DiscardQueuedConsignment(q);
  return kQueueWriteFailed;
}

void DiscardQueuedConsignment(QueuedConsignment& q) {
  // The handle is closed first, since Windows normally refuses to delete an open file. Handle,
  // header name and count are reset so that a second call, as from the destructor after a failed
  // placement, finds nothing to do.
  if (q.handle >= 0) codedfile::CodedClose(q.handle);
  q.handle = -1;
  if (q.header[0]) platform::RemoveFile(q.header);
  q.header[0] = '\0';
  for (int i = 0; i < q.count; ++i) platform::RemoveFile(q.pieces[i].scratch);
  q.count = 0;
}

}  // namespace zv::delivery
