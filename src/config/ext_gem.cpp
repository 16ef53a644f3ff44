/*
 * Builds the session's extended GEM record and answers questions from it. LoadExtendedGEM reads
 * the EMI file into a new record and clears the flags of services whose settings are missing;
 * GetExtendedGEM and RefreshEMI then add the folder configuration and its check. RefreshEMI copies
 * the result over the installed record, on which SetUserRights, JeToSuper and DirectDelivery work.
 * SetUserRights has to follow whenever that record is replaced, since loading leaves only a
 * preliminary rights mask.
 */
#include "config/ext_gem.h"

#include <cstring>
#include <string>

#include "config/emi_file.h"
#include "config/folders.h"
#include "config/gem_record.h"
#include "frame/session.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::config {
namespace {

inline constexpr std::uint32_t kLoadRightsToggle = 0x207C;
inline constexpr std::uint32_t kUserRightsToggle = 0x307C;

// Clears flags but never sets one, so it relies on LoadExtendedGEM having set all seven to 1
// beforehand.
void SetAvailability(std::uint8_t* ext) {
  const std::uint16_t services = Get(ext, kGemServices);
  const bool no_gate = IsEmpty(ext, kGemAdresarSGate);
  if (IsEmpty(ext, kGemAdresarSArchivem)) {
    Put(ext, kExtHasArchive, 0);
    std::memset(ext + kGemArchiveSettings, 0, kGemArchiveSettingsSize);
  }
  if (IsEmpty(ext, kGemAdresarSeSchrankami)) Put(ext, kExtHasMailboxes, 0);
  Put(ext, kExtHasX400, 0);
  // The flag survives only with the MHS service bit, a gate folder, and at least one of queue name
  // and MHS folder.
  if ((IsEmpty(ext, kGemMHSQueueName) && IsEmpty(ext, kGemAdresarSMHS)) || !(services & kServiceMHS) || no_gate)
    Put(ext, kExtHasMHS, 0);
  if ((!(services & kServiceInternet) && IsEmpty(ext, kGemInternetQueueName)) || no_gate)
    Put(ext, kExtHasInternet, 0);
  if (!(services & kServiceMHS) || no_gate) {
    Put(ext, kExtHasService5, 0);
    Put(ext, kExtHasService6, 0);
  }
}

}  // namespace

int LoadExtendedGEM(std::uint8_t** out, const char* folder, std::uint8_t** table, std::uint16_t* count) {
  *out = nullptr;
  *table = nullptr;
  *count = 0;
  auto* ext = static_cast<std::uint8_t*>(frame::TracedAlloc(kExtGemSize));
  if (!ext) return kEmiNoMemory;
  std::memset(ext, 0, kExtGemSize);
  for (Byte flag : {kExtHasArchive, kExtHasMailboxes, kExtHasX400, kExtHasMHS, kExtHasService5,
                    kExtHasService6, kExtHasInternet})
    Put(ext, flag, 1);

  int result = ReadEMIFile(ext, table, count, false, folder);
  if (result != 0) {
    // A table left by a failed first read would be lost with the second.
    if (*table) frame::TracedFree(*table);
    result = ReadEMIFile(ext, table, count, true, folder);
  }
  if (result != 0) {
    if (*table) frame::TracedFree(*table);
    *table = nullptr;
    *count = 0;
    frame::TracedFree(ext);
    return result;
  }
  SetAvailability(ext);
  Put(ext, kExtRights, 0);
  // The mask was just zeroed, so in mode 1 the XOR yields 0x207C itself.
  if (Get(ext, kGemRightsMode) == 1) Put(ext, kExtRights, Get(ext, kExtRights) ^ kLoadRightsToggle);
  if (Get(ext, kGemWord10214) > 3) Put(ext, kGemWord10214, 0);
  *out = ext;
  return 0;
}

std::uint8_t* GetExtendedGEM(std::uint8_t** table, std::uint16_t* count) {
  const char* start = frame::Session().SpousteciPath;
  std::uint8_t* ext = nullptr;
  if (LoadExtendedGEM(&ext, start, table, count) != 0) return nullptr;
  ReadFolderConfiguration(ext, start);
  CheckUxConfiguration(ext);
  return ext;
}

std::int32_t RefreshEMI() {
  frame::SessionState& s = frame::Session();
  if (!s.extGEM) return -1;
  std::string path = std::string(s.SpousteciPath) + kEmiFileName;
  platform::FileStatus st;
  if (path.size() >= 260 || platform::Stat(path.c_str(), st) != 0) return -1;
  // Unchanged since the last successful read: the file's own time is the positive answer, capped
  // to fit 32 bits.
  if (st.mtime == EmiFileTime()) return st.mtime > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(st.mtime);

  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  // The reload goes into a separate record, so a failure leaves the installed one untouched.
  int result = LoadExtendedGEM(&ext, s.SpousteciPath, &table, &count);
  if (result != 0) return result;
  ReadFolderConfiguration(ext, s.SpousteciPath);
  CheckUxConfiguration(ext);
  // Copying in place keeps the address in s.extGEM unchanged. It also overwrites the rights mask,
  // hence the SetUserRights call below.
  std::memcpy(s.extGEM, ext, kExtGemSize);
  frame::TracedFree(ext);
  SetUserRights(table, count);
  if (table) frame::TracedFree(table);
  char password[sizeof s.RMUserPassword];
  CopyText(password, sizeof password, s.extGEM, kGemRMPassword);
  frame::SetField(s.RMUserPassword, password);
  return 1;
}

int JeToSuper() {
  const frame::SessionState& s = frame::Session();
  if (std::strcmp(s.UserName, "SUPERVISOR") == 0) return 1;
  const std::uint8_t* ext = s.extGEM;
  if (!ext) return 0;
  if ((Get(ext, kGemOptions) & kOptionAdministrator) && s.UserID == Get(ext, kGemAdminUserID)) return 1;
  if (Get(ext, kExtRights) & 0x0001) return 1;
  return 0;
}

int SetUserRights(const std::uint8_t* table, std::uint16_t count) {
  frame::SessionState& s = frame::Session();
  std::uint8_t* ext = s.extGEM;
  // Without an installed record there is no mask to set; the answer is
  // still the one the session's name and mail type give.
  if (ext) Put(ext, kExtRights, 0);
  if (IsRMType(s.MailType & 0xFF)) {
    if (ext) Put(ext, kExtRights, 1);
    return 1;
  }
  if (!ext) return JeToSuper();
  std::uint32_t rights = 0;
  if (count != 0 && table) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // The first entry for the user wins; later duplicates are not looked at.
      if (RightsEntryUser(table, i) == s.UserID) {
        rights = RightsEntryRights(table, i);
        break;
      }
    }
  }
  // In mode 1 a user without an entry gets 0x307C, and an entry flips bits of it: rights 0x0004
  // give 0x3078.
  if (Get(ext, kGemRightsMode) == 1) rights ^= kUserRightsToggle;
  Put(ext, kExtRights, rights);
  // The mask is stored first because JeToSuper tests its bit 0x0001. For a supervisor it is then
  // reduced to exactly 1, dropping the other bits.
  int super = JeToSuper();
  if (super) Put(ext, kExtRights, 1);
  return super;
}

int DirectDelivery() {
  const frame::SessionState& s = frame::Session();
  if (s.extGEM && (Get(s.extGEM, kGemOptions) & kOptionServerDelivery) && s.ServerMode == 0) return 0;
  return 1;
}

}  // namespace zv::config
