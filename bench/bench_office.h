// The post office the archive and backlog benchmarks work on: provisioned
// by the tool (`emi init`) in a host folder, seen by this process through
// two drives over that one folder, the default drive `letter` and L:, which
// keeps its names in lower case, with the extended GEM record installed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/ext_gem.h"
#include "frame/session.h"
#include "platform/posix/drive_map.h"

namespace zvbench {

// Runs a shell command; empty when it exits with 0, else what went wrong.
inline std::string Failure(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "cannot run " + command;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  return pclose(p) == 0 ? "" : "failed: " + command + "\n" + out;
}

struct BenchOffice {
  std::string host;  // the host folder of the whole post office
  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
};

// Makes a new post office PRAHA in the folder `name` under the temporary
// folder, with `extra` host folders beside its own (start, post, box, gate,
// arch), provisioned by `tool` on drive `letter`. False, with the reason on
// standard error, when the tool or the configuration fails.
inline bool ProvisionOffice(BenchOffice& o, const std::string& name, char letter, const std::string& tool,
                            const std::string& extra) {
  namespace fs = std::filesystem;
  o.host = (fs::temp_directory_path() / name).string();
  fs::remove_all(o.host);
  for (const char* d : {"/start", "/post", "/box", "/gate", "/arch"}) fs::create_directories(o.host + d);
  if (!extra.empty()) fs::create_directories(o.host + "/" + extra);
  std::ofstream(o.host + "/coding") << "QWERTZUI98765432\n";
  const std::string d(1, letter);
  const std::string why =
      Failure("'" + tool + "' --drives '" + d + "=" + o.host + ";Z=/' -C '" + d + ":\\start' emi init " +
              "--set PostOfficeName=PRAHA --set-folder 'PostOfficeFolder=" + d + ":\\post' --set-folder 'MailBoxFolder=" +
              d + ":\\box' --set-folder 'MailServerFolder=" + d + ":\\gate' --set-folder 'ArchiveFolder=" + d +
              ":\\arch' --coding-string-file " + o.host + "/coding");
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }
  zv::platform::SetDriveMap(d + "=" + o.host + ";L=" + o.host + ";Z=/");
  zv::platform::SetLowerCaseDrives("L");
  std::snprintf(zv::frame::Session().SpousteciPath, sizeof zv::frame::Session().SpousteciPath, "%c:\\start\\", letter);
  std::uint16_t count = 0;
  o.ext = zv::config::GetExtendedGEM(&o.table, &count);
  if (!o.ext) return false;
  zv::frame::Session().extGEM = o.ext;
  return true;
}

}  // namespace zvbench
