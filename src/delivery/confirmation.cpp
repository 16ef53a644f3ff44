#include "delivery/confirmation.h"

#include <cstring>
#include <string>

#include "archive/archive_receipt.h"
#include "codedfile/coded_file.h"
#include "codedfile/password_seal.h"
#include "config/ext_gem.h"
#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "delivery/coded_copy.h"
#include "delivery/letter_info.h"
#include "delivery/queue_writer.h"
#include "delivery/zas_fields.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "frame/traced_io.h"
#include "platform/platform.h"
#include "users/address_directory.h"

namespace zv::delivery {
namespace {

ArchiveReceiptFn g_archive = archive::RecordReceiptInArchive;

struct Route {
  const char* kinds;     // sender kinds of the route
  const char* gateway;   // G: PostOffice, ParticipantID and Address of the addressee
  const char* ext;       // gateway file
  unsigned char letter;  // addressee kind
  std::uint16_t recordType;
};
constexpr Route kRoutes[] = {
    {"4X", "X.400", consign::kExtX400, 'X', consign::kAdrX400},
    {"I", "Internet", consign::kExtMhs, 'I', consign::kAdrMhs},
    {"M", "MHS", consign::kExtMhs, 'M', consign::kAdrMhs},
};

const Route* RouteOf(unsigned char kind) {
  for (const Route& r : kRoutes)
    if (kind != 0 && std::strchr(r.kinds, kind)) return &r;
  return nullptr;
}

// The sender's own address of the route's type, flag bit 0 set: the first
// such record of the address file at `adrPath`.
struct FoundAddress {
  bool found = false;
  bool unreadable = false;  // the address file or its long names are there but cannot be read
  std::uint8_t body[consign::kAdrBodyBufferSize] = {};
  std::uint8_t longName[256] = {};
};
void FindSenderAddress(const char* adrPath, std::uint16_t type, FoundAddress& a) {
  char companion[frame::kPathSize];
  platform::FileStatus st;
  const bool there = platform::Stat(consign::CompanionPath(companion, adrPath), st) == 0;
  if (!there && platform::Error() != platform::kErrNoEnt) {
    a.unreadable = true;
    return;
  }
  const bool withCompanion = there && !st.is_dir;
  int adr = -1, ad3 = -1;
  bool newFormat = false;
  if (std::uint8_t r = consign::OpenAdrFile(adrPath, adr, ad3, newFormat, withCompanion); r != 0) {
    // Missing, or shorter than its magic: no address. Anything else is a
    // file that is there and cannot be read.
    if (r == consign::kAdrBadFile)
      a.unreadable = platform::Stat(adrPath, st) != 0 || st.size >= static_cast<std::int64_t>(consign::kAdrMagicSize);
    else
      a.unreadable = r != platform::kErrNoEnt;
    return;
  }
  a.unreadable = withCompanion && ad3 < 0;
  std::uint16_t t, flags, length;
  platform::SetError(0);
  while (!a.unreadable && consign::GetAddrHeader(adr, newFormat, t, flags, length) == 0) {
    if (t == type && (flags & consign::kAdrFlagSender)) {
      a.found = consign::GetAddrInfo(adr, ad3, newFormat, t, a.body, withCompanion, a.longName) == 0;
      break;
    }
    consign::SkipAddrInfo(adr, ad3, length, withCompanion);
  }
  // The walk ends at the end of the file, or at a record that damage cut
  // short: then there is no address, as for a file without one. A read the
  // host refused has not seen every record; the confirmation must not go
  // without an address the file may hold.
  if (!a.found && platform::Error() != 0) a.unreadable = true;
  codedfile::CodedClose(adr);
  if (ad3 >= 0) codedfile::CodedClose(ad3);
}

// Writes the confirmation's address pair at `scratch`: the sender's address
// found, then the user's own. False when a file cannot be made or written
// (the caller then leaves the pair out).
bool WriteAddressPair(const char* scratch, const Route& route, const FoundAddress& found) {
  int adr = -1, ad3 = -1;
  if (consign::CreateAdrFile(scratch, adr, ad3) != 0) return false;
  char name[257];
  frame::ShortToC(name, found.longName);
  bool ok = consign::PutAddrInfo(adr, ad3, found.body, route.recordType, 0, name) == 0;
  std::string own = OwnAddressText();
  char id[16];
  frame::NumberToHex8(id, frame::Session().UserID);
  if (ok && route.recordType == consign::kAdrX400) {
    X400Address* mine = nullptr;
    if (users::FindX400Address(id, &mine) == users::kDirFound && mine) {
      ok = consign::PutAddrInfo(adr, ad3, mine, consign::kAdrX400, consign::kAdrFlagSender, own.c_str()) == 0;
      frame::TracedFree(mine);
    }
  } else if (ok) {
    char text[consign::kAdrStringBodySize];
    if (route.letter == 'I')
      users::InternetAddressText(text, sizeof text, id);
    else
      users::MhsAddressText(text, sizeof text, id);
    std::uint8_t body[consign::kAdrStringBodySize] = {};
    frame::strC2Pascal(body, text);
    ok = consign::PutAddrInfo(adr, ad3, body, route.recordType, consign::kAdrFlagSender, own.c_str()) == 0;
  }
  ok = codedfile::CodedClose(adr) == 0 && ok;
  ok = codedfile::CodedClose(ad3) == 0 && ok;
  return ok;
}

// Fields common to both confirmations; the reference is set by the caller.
void PrepareConfirmation(ZAS& w, const ZAS& confirmed, const UcastnikPosty& to) {
  PrepareHeader(w, (confirmed.Priznaky2 & kFirstFlagBit) != 0, false);
  PutShortField(w.Predmet, kConfirmationSubject);
  w.Adresat = to;
  w.Adresat.DruhUcastnika = 'P';
}

void SetReference(ZAS& w, const ZAS& from, bool itself) {
  Put32(w, kOffRefVytvoreno, Get32(from, itself ? kOffVytvoreno : kOffRefVytvoreno));
  Put32(w, kOffRefCislo, Get32(from, itself ? kOffCisloZasilky : kOffRefCislo));
  w.RefCastArchivu = itself ? from.CastArchivu : from.RefCastArchivu;
}

void MarkConfirmation(ZAS& w, std::uint16_t flags) {
  w.Priznaky2 |= ZAS2_FLAG_CONFIRMATION;
  Put32(w, kOffPotvrzeno, consign::PackedNow());
  w.KodovaniDopisu = consign::LetterCodingByte();
  SetFlags(w, flags);
}

// The header's scratch file in the output queue, coded with type 0 under
// the key of number 0.
bool BeginConfirmation(QueuedConsignment& q) {
  consign::SetGemCodingKey(0);
  frame::Session().CodingType = codedfile::kTypeScramble;
  return BeginQueuedConsignment(q);
}

void SealSessionPassword(ZAS& w) {
  int type = frame::Session().MailType & 0xFF;
  if (!config::IsRMType(type)) return;
  unsigned char copy[256];
  frame::strC2Pascal(copy, frame::Session().RMUserPassword);
  codedfile::SealPassword(RecordBytes(w), copy);
  std::memset(copy, 0, sizeof copy);
}

}  // namespace

int ConfirmToSender(const ZAS& p, bool noUserKey, bool coding255, const char* folder) {
  std::uint32_t key = noUserKey ? 0 : frame::Session().UserID;
  ZAS w;
  PrepareConfirmation(w, p, p.Odesilatel);
  SetReference(w, p, consign::IsLocalSender(p.Odesilatel));
  MarkConfirmation(w, kConfirmToSenderFlags);

  QueuedConsignment q;
  if (!BeginConfirmation(q)) return kConfirmationNotWritten;

  if (const Route* route = RouteOf(p.Odesilatel.DruhUcastnika)) {
    PutShortField(w.Adresat.PostOffice, route->gateway);
    PutShortField(w.Adresat.ParticipantID, route->gateway);
    PutShortField(w.Adresat.Address, route->gateway);
    w.Adresat.DruhUcastnika = route->letter;
    consign::SetGemDeCodingKey(static_cast<std::int32_t>(key));
    frame::SessionState& s = frame::Session();
    s.DeCodingType = coding255 ? codedfile::kTypePlain : p.KodovaniDopisu;
    s.CodingType = consign::LetterCodingByte();

    char base[consign::kBaseNameSize];
    char source[frame::kPathSize];
    consign::ConsignmentBaseName(base, p);
    // A gateway file that is there but cannot be copied fails the
    // confirmation: the gateway would get it without its route.
    if (consign::FolderFile(source, folder, base, route->ext))
      if (const char* scratch = CompanionScratch(q, route->ext))
        if (CopyCodedFile(scratch, source) != kCopyDone && frame::FileExists(source) == 1) return kConfirmationNotWritten;

    FoundAddress found;
    if (consign::FolderFile(source, folder, base, consign::kExtAddress))
      FindSenderAddress(source, route->recordType, found);
    if (found.unreadable) return kConfirmationNotWritten;
    if (found.found) {
      const char* scratch = CompanionScratch(q, consign::kExtAddress);
      if (scratch && !WriteAddressPair(scratch, *route, found)) return kConfirmationNotWritten;
    }
  }
  SealSessionPassword(w);
  return PlaceQueuedConsignment(q, w, false) == 0 ? 0 : kConfirmationNotWritten;
}

void SetArchiveReceiptFn(ArchiveReceiptFn fn) { g_archive = fn ? fn : archive::RecordReceiptInArchive; }

ArchiveReceiptFn GetArchiveReceiptFn() { return g_archive; }

int SendReceiptConfirmation(const ZAS& r) {
  if (config::DirectDelivery() == 1) {
    g_archive(r);
    return 0;
  }
  ZAS c;
  PrepareConfirmation(c, r, r.Adresat);
  SetReference(c, r, !(consign::IsLocalSender(r.Odesilatel) || r.Odesilatel.PostOffice[0] == 0));
  MarkConfirmation(c, kReceiptConfirmationFlags);
  QueuedConsignment q;
  if (!BeginConfirmation(q)) return kConfirmationNotWritten;
  return PlaceQueuedConsignment(q, c, false) == 0 ? 0 : kConfirmationNotWritten;
}

}  // namespace zv::delivery
