// The NetWare access services the library calls: one table, installed by
// the caller, else taken from NWKBX.dll at the first use (nwkbx.h), else
// the answers of a machine without NetWare.
#pragma once

#include "zvkbx/users.h"

namespace zv::users {

// The installed table; every entry is set.
const zvkbxNetWareServices& NetWare();
// The "no NetWare" table: status services answer ZVKBX_NO_NETWARE, value
// services 0, name and segment buffers are left empty.
const zvkbxNetWareServices& NoNetWare();
// Installs a copy of `services` (null entries keep the "no NetWare"
// service); null restores the "no NetWare" table.
void InstallNetWare(const zvkbxNetWareServices* services);

}  // namespace zv::users
