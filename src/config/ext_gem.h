// The session's extended GEM record: loading it from the EMI file, adding
// the folder configuration, reloading it when pkbx.emi changes, and the
// decisions taken on it (supervisor, rights mask, direct delivery).
#pragma once

#include <cstdint>

namespace zv::config {

// A new extended record (traced allocation, 16287 bytes) read from
// pkbx.emi in `folder` (empty: the start-up folder), or from pkbx.emy when
// that fails; availability flags and the rights mask set. Returns 0, or the
// reader's negative result (-1 also when the record cannot be allocated);
// `*out` is null on failure. The rights table goes to `*table` / `*count`.
int LoadExtendedGEM(std::uint8_t** out, const char* folder, std::uint8_t** table, std::uint16_t* count);

// LoadExtendedGEM from the start-up folder, then the folder configuration
// and its check. The caller owns the record and the table; null on failure.
std::uint8_t* GetExtendedGEM(std::uint8_t** table, std::uint16_t* count);

// Reloads the installed record in place when pkbx.emi in the start-up
// folder has a new modification time: -1 when there is no status of the
// file or no installed record, the loader's negative result when the reload
// fails (nothing changed), else a positive value.
std::int32_t RefreshEMI();

// 1 when the session user counts as the supervisor.
int JeToSuper();
// Sets the installed record's rights mask from a rights table (entries of
// 6 bytes); answers what JeToSuper answers, or 1 for the RM mail types.
int SetUserRights(const std::uint8_t* table, std::uint16_t count);
// 0 when delivery is reserved to the mail server and this program has not
// called zvSetServerMode; otherwise 1.
int DirectDelivery();

}  // namespace zv::config
