/*
 * Chooses the key number for a coded file from the folder it lies in, and judges whether a decoded
 * header is plausible. KeyByLocation compares the file's folder with the configured folders in the
 * session's extended GEM record, so that record must be loaded first; without it the answer is the
 * common key. HeaderDecoded works on a header already decoded and looks only at length bytes and
 * dates. WrongKeyText joins its reason with the description of the key into one message.
 */
#include "key_choice.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "config/folders.h"
#include "config/gem_record.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/times.h"
#include "views.h"

namespace zvtool {
namespace {

namespace config = zv::config;
namespace frame = zv::frame;

// A configured folder, normalised with its final backslash; empty when it
// is not set.
std::string Normalised(const std::string& folder) {
  // A folder too long for the buffer is treated like one that is not set, rather than cut to a
  // different path.
  if (folder.empty() || folder.size() >= frame::kPathSize) return {};
  char buf[frame::kPathSize];
  frame::CopyText(buf, folder.c_str(), sizeof buf);
  // A host path ("../post/00000007/") in the form the library normalises:
  // relative to the current folder, or on the current drive.
  for (char* c = buf; *c; ++c)
    if (*c == '/') *c = '\\';
  frame::NormalizePath(buf, buf);
  config::NormalizeFolder(buf);
  return buf;
}

// An unset configured folder is empty and must match nothing. Case is ignored, as usual for
// Windows paths.
bool SameFolder(const std::string& a, const std::string& b) { return !b.empty() && strcasecmp(a.c_str(), b.c_str()) == 0; }

bool Under(const std::string& folder, const std::string& top) {
  return !top.empty() && folder.size() >= top.size() && strncasecmp(folder.c_str(), top.c_str(), top.size()) == 0;
}

KeyChoice Common(const char* place) {
  KeyChoice k;
  k.why = std::string("the common key (") + place + ")";
  return k;
}

// Zero passes as a date that is not set. The month is checked before DaysInMonth is asked about
// it; 30 February fails on the day.
bool RealDateTime(std::uint32_t packed) {
  if (packed == 0) return true;
  frame::DateTimeParts p;
  frame::UnpackParts(p, packed);
  if (p.month < 1 || p.month > 12 || p.day < 1) return false;
  return p.day <= DaysInMonth(p.year, p.month) && p.hour < 24 && p.minute < 60 && p.second < 60;
}

}  // namespace

KeyChoice KeyByLocation(const std::string& path) {
  const std::uint8_t* ext = frame::Session().extGEM;
  std::size_t cut = path.find_last_of("\\/");
  // A bare file name lies in the current folder, hence ".".
  const std::string folder = Normalised(cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1));
  if (!ext || folder.empty()) return Common("no configured folder holds it");
  const std::string post = Normalised(config::FolderText(ext, config::Folder::kPostOffice));
  const std::string boxes = Normalised(config::FolderText(ext, config::Folder::kMailboxes));
  const std::string gate = Normalised(config::FolderText(ext, config::Folder::kGateway));
  // Tested first: a mail server folder directly below the post office folder would otherwise pass
  // for a mailbox, and its name would be read as a user's number.
  if (Under(folder, gate)) return Common("a folder of the mail server");
  if (SameFolder(folder, post)) return Common("the post office folder");
  if (SameFolder(folder, boxes)) return Common("the mailbox folder");
  // The folder's parent and its own name.
  const std::size_t end = folder.size() - 1;  // the final backslash
  const std::size_t start = folder.rfind('\\', end - 1);
  if (start != std::string::npos) {
    const std::string parent = folder.substr(0, start + 1);
    const std::string name = folder.substr(start + 1, end - start - 1);
    // Only a direct child is a mailbox; deeper folders fall through to the common key. Eight
    // hexadecimal digits fill the 32-bit key number, and the limit also keeps the text within its
    // 64 bytes.
    if ((SameFolder(parent, post) || SameFolder(parent, boxes)) && !name.empty() && name.size() <= 8) {
      KeyChoice k;
      k.common = false;
      k.owner = frame::HexToNumber(name.c_str());
      char text[64];
      std::snprintf(text, sizeof text, "the key of user %08X (the owner of mailbox %s)", k.owner, name.c_str());
      k.why = text;
      return k;
    }
  }
  return Common("no mailbox holds it");
}

bool HeaderDecoded(const ZAS& z, std::string& why) {
  struct Field {
    const char* name;
    const unsigned char* s;
    std::size_t width;
  };
  const Field fields[] = {
      {"Odesilatel.Name", z.Odesilatel.Name, sizeof z.Odesilatel.Name},
      {"Odesilatel.PostOffice", z.Odesilatel.PostOffice, sizeof z.Odesilatel.PostOffice},
      {"Odesilatel.ParticipantID", z.Odesilatel.ParticipantID, sizeof z.Odesilatel.ParticipantID},
      {"Odesilatel.Address", z.Odesilatel.Address, sizeof z.Odesilatel.Address},
      {"Adresat.Name", z.Adresat.Name, sizeof z.Adresat.Name},
      {"Adresat.PostOffice", z.Adresat.PostOffice, sizeof z.Adresat.PostOffice},
      {"Adresat.ParticipantID", z.Adresat.ParticipantID, sizeof z.Adresat.ParticipantID},
      {"Adresat.Address", z.Adresat.Address, sizeof z.Adresat.Address},
      {"Predmet", z.Predmet, sizeof z.Predmet},
  };
  for (const Field& f : fields)
    if (f.s[0] >= f.width) {
      why = std::string("the length byte of ") + f.name + " (" + std::to_string(f.s[0]) + ") runs past its " +
            std::to_string(f.width) + "-byte field";
      return false;
    }
  const struct {
    const char* name;
    std::uint32_t value;
  } times[] = {{"Vytvoreno", z.Vytvoreno}, {"Vytvoreno2", z.Vytvoreno2}, {"Potvrzeno", z.Potvrzeno},
               {"RefVytvoreno", z.RefVytvoreno}};
  for (const auto& t : times)
    if (!RealDateTime(t.value)) {
      char text[96];
      std::snprintf(text, sizeof text, "%s (%08X) is no real date and time", t.name, t.value);
      why = text;
      return false;
    }
  // Passing means that nothing contradicts the key; a wrong key can still yield plausible values
  // by chance.
  return true;
}

std::string WrongKeyText(const std::string& file, const std::string& why, const std::string& key) {
  return file + " cannot be decoded with this key: " + why + "; read with " + key +
         " (--common or --user ID choose another)";
}

}  // namespace zvtool
