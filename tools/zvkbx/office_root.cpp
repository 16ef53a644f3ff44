#include "office_root.h"

#include <cstdio>

#include "config/ext_gem.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/traced_io.h"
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

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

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

bool InstallStartFolder(const std::string& folder, std::string* installed) {
  std::string start = folder;
  if (start.empty() && !OfficeRoot(start)) return false;
  start = WithBackslash(start);
  zv::frame::SetField(zv::frame::Session().SpousteciPath, start.c_str());
  if (installed) *installed = start;
  return true;
}

LoadedExt::~LoadedExt() {
  if (zv::frame::Session().extGEM == ext) zv::frame::Session().extGEM = nullptr;
  zv::frame::TracedFree(ext);
  zv::frame::TracedFree(table);
}

bool LoadExt(const std::string& start, LoadedExt& loaded) {
  if (!InstallStartFolder(start)) return false;
  std::uint16_t count = 0;
  loaded.ext = zv::config::GetExtendedGEM(&loaded.table, &count);
  if (!loaded.ext) {
    std::fprintf(stderr, "zvkbx: no EMI configuration in %s (pkbx.emi or pkbx.emy)\n",
                 PathText(zv::frame::Session().SpousteciPath).c_str());
    return false;
  }
  zv::frame::Session().extGEM = loaded.ext;
  return true;
}

}  // namespace zvtool
