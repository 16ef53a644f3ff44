#include "office_root.h"

#include <cstdio>

#include "frame/paths.h"
#include "host_errors.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "views.h"

namespace zvtool {
namespace {

std::string g_root;  // as given; empty: the current folder

}  // namespace

void AddOfficeRootOption(CLI::App& app) {
  app.add_option("-C,--office-root", g_root,
                 "start-up folder of the post office (pkbx.emi, pskbx.ini, the user registry), in Windows form "
                 "or a host path on a mapped drive (default: the current folder)")
      ->type_name("DIR");
}

bool OfficeRootGiven() { return !g_root.empty(); }

bool OfficeRootForm(std::string& folder, std::string& why) {
  std::string win;
  if (g_root.empty()) {
    char cwd[zv::frame::kPathSize];
    if (!zv::platform::CurrentDirectory(cwd, sizeof cwd)) {
      why = "the current folder is on no mapped drive (see zvkbx drives); name the post office with -C DIR";
      return false;
    }
    win = cwd;
  } else if (g_root[0] == '/') {
    // A host path: the library reads it as a path on the current drive,
    // which is Z: only when the map has one; say which drive it is on.
    if (!WindowsFormOfHost(g_root, win)) {
      const bool has_z = zv::platform::CurrentDriveMap().drives['Z' - 'A'].mapped;
      why = g_root + ": a host path on no mapped drive" +
            (has_z ? std::string() : std::string(" (the drive map has no Z:)")) + "; see zvkbx drives";
      return false;
    }
  } else {
    win = g_root;
  }
  if (win.size() + 2 > zv::frame::kPathSize) {
    why = "office root too long: " + g_root;
    return false;
  }
  char normal[zv::frame::kPathSize];
  zv::frame::NormalizePath(normal, win.c_str());
  folder = WithBackslash(normal);
  return true;
}

bool OfficeRoot(std::string& folder) {
  std::string why;
  if (!OfficeRootForm(folder, why)) {
    Fail(why);
    return false;
  }
  if (!CheckFolder(folder, why)) {
    Fail("office root " + why);
    return false;
  }
  return true;
}

}  // namespace zvtool
