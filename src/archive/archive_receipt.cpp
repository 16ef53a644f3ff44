#include "archive/archive_receipt.h"

#include <cstdio>
#include <cstring>

#include "archive/archive_volume.h"
#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/trace.h"

namespace zv::archive {
namespace {

constexpr const char* kWhat = "prijeti";

// Local senders carry the GEM post office name: the length and every
// character, letter case ignored.
void MemberName(std::uint8_t* out, std::uint32_t id) {
  char text[16];
  // The leading 12 is the length byte of a short string and counts the eight hex digits plus
  // ".ZAS"; id 0x1A2B gives "00001A2B.ZAS".
  std::snprintf(text, sizeof text, "%c%08lX.ZAS", 12, static_cast<unsigned long>(id));
  std::memcpy(out, text, kMemberNameSize);
}

}  // namespace

int RecordReceiptInArchive(const ZAS& record) {
  const std::uint32_t cislo = record.CisloZasilky;
  char sender[32];
  frame::ShortToCField(sender, sizeof sender, record.Odesilatel.Name);
  frame::TraceLine(4, "*ZapisPrijetiOdeslaniDoArchivuXX in for %8.8X\n", static_cast<unsigned>(cislo));
  frame::TraceLine(4, "* Potvrzeni zasilky %8.8X pro %s %s\n", static_cast<unsigned>(cislo), sender, "");

  consign::SetGemDeCodingKey(0);
  consign::SetGemCodingKey(0);
  frame::Session().DeCodingType = codedfile::kTypeScramble;
  frame::Session().CodingType = codedfile::kTypeScramble;

  std::uint32_t t = record.RefVytvoreno;
  if (record.Odesilatel.PostOffice[0] != 0 && !consign::IsLocalSender(record.Odesilatel)) t = record.Vytvoreno;
  const std::uint32_t id = cislo != 0 ? cislo : t;
  std::uint8_t name[kMemberNameSize], unnumbered[kMemberNameSize];
  MemberName(name, id);
  MemberName(unnumbered, 0);
  // The part comes from the caller's record and builds a path: only part
  // letters are taken, anything else starts at the first part.
  std::uint8_t part = IsPartLetter(record.CastArchivu) ? record.CastArchivu : '@';
  const std::uint16_t date = static_cast<std::uint16_t>(t >> 16);

  for (bool first = true;; first = false) {
    int r = OpenArchive(date, part, kModeRewrite, nullptr);
    if (r != kArchiveOpen) {
      if (first)
        frame::TraceLine(4, "* Zapis %s: Archivni soubor se nepodarilo otevrit! Cast=%c, Code=%d\n", kWhat,
                         PartLetterShown(part), r);
      else
        frame::TraceLine(4, "* Zapis %s: %lX.ZAS nebyl nalezen v zadne casti\n", kWhat, static_cast<unsigned long>(id));
      return 0;
    }
    IndexCursor cursor;
    ZAS archived;
    for (int more = FirstIndexEntry(cursor); more == 0; more = NextIndexEntry(cursor)) {
      bool named = SameMemberName(cursor.Entry.Name, name) == 1;
      // A consignment without an identifier is archived under the name of
      // identifier 0; its creation time tells it from the others.
      bool unnamed = !named && cislo == 0 && SameMemberName(cursor.Entry.Name, unnumbered) == 1;
      if (!named && !unnamed) continue;
      if (ReadArchivedHeader(cursor.Entry, archived) != static_cast<std::int32_t>(kZasRecordSize)) continue;
      if (unnamed && (archived.CisloZasilky != 0 || archived.Vytvoreno != t)) continue;
      frame::TraceLine(4, "* Zasilka %lX.ZAS v archivu nalezena - potvrzuje se.\n", static_cast<unsigned long>(id));
      archived.Priznaky = static_cast<std::uint16_t>(archived.Priznaky | kFlagReceived);
      archived.Potvrzeno = record.Potvrzeno;
      std::int32_t written = WriteArchivedHeader(cursor.Entry, archived);
      // Left by an archiving that did not finish: not archived.
      if (written == kHeaderNotWhole) continue;
      CloseArchive(true);
      return written == static_cast<std::int32_t>(kZasRecordSize) ? 1 : 0;
    }
    frame::TraceLine(4, "* Zapis %s: %lX.ZAS nebyl v udavanem archivu nalezen - hledam v dalsich castech\n", kWhat,
                     static_cast<unsigned long>(id));
    CloseArchive(true);
    part = NextPartLetter(part);
    if (part == 0) {
      frame::TraceLine(4, "* Zapis %s: %lX.ZAS nebyl nalezen v zadne casti\n", kWhat, static_cast<unsigned long>(id));
      return 0;
    }
  }
}

}  // namespace zv::archive
