// The users exports are in the ordinal table and exported by the shared
// library under their names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "exports/export_table.h"

namespace {

// FindExport is checked in whatever binary the test is linked into. The shared library is checked
// only when ZVKBX_SO gives its path; without that variable the symbol half is skipped and the test
// can still pass.
TEST(UsersExports, OrdinalsAndSymbols) {
  struct Row {
    std::uint32_t ordinal;
    const char* name;
  } rows[] = {
      {18, "zvGetSUserID"},
      {20, "zvGetUserX400Address"},
      {22, "zvIsUserInMail"},
      {36, "zvReadInternetConfig"},
      {45, "zvGetUserMHSAddress"},
      {48, "zvGetLocalMHSUserName"},
      {49, "zvGetLocalInternetUserName"},
      {52, "zvNetStartGetMyUserID"},
      {53, "zvGetMyUserID"},
      {54, "zvGetMyUserNameProc"},
      {55, "zvGetNovellUserNameProc"},
      {56, "zvGetBinderyObjectName"},
      {57, "zvGetMyConnNo"},
      {58, "zvVerifyBinderyObjectPassword"},
      {59, "zvTestNaNovell"},
      {70, "zvGetUserInternetAddress"},
      {113, "zvSendBroadcastMessageByName"},
      {114, "zvSendBroadcastMessageByID"},
      {120, "zvFindNextObject"},
      {121, "zvFullUserName"},
      {122, "zvGetBinderyObjectID"},
      {123, "zvGetObjectConnections"},
      {124, "zvNWAttachToFileServer"},
      {125, "zvNWDetachFromFileServer"},
      {126, "zvGetFileServerDateAndTime"},
      {136, "zvIsUserInGroup"},
      {154, "zvGetSUserName"},
      {155, "zvGetMyConnInfo"},
      {160, "zvIsNetWareFileServer"},
      {162, "zvGetUserName"},
      {2400, "zvkbxSetNetWareServices"},
  };
  const char* so = std::getenv("ZVKBX_SO");
  // RTLD_NOW resolves undefined functions at load, so an unresolved one shows here and not at its
  // first call. RTLD_LOCAL keeps the library's names out of the global scope.
  void* lib = so ? dlopen(so, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (so) {
    // Not fatal: if the load fails, lib stays null and the ordinals are still compared below.
    EXPECT_NE(lib, nullptr) << dlerror();
  }
  for (const Row& r : rows) {
    const zv::exports::ExportEntry* e = zv::exports::FindExport(r.ordinal);
    // Fatal, because the next line dereferences e.
    ASSERT_NE(e, nullptr) << "ordinal " << r.ordinal << " missing";
    EXPECT_STREQ(e->name, r.name) << "ordinal " << r.ordinal;
    if (lib) {
      EXPECT_NE(dlsym(lib, r.name), nullptr) << r.name << " not exported";
    }
  }
  if (lib) dlclose(lib);
}

}  // namespace
