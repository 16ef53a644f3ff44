// A scratch post office for the configuration tests: drive C: mapped to a
// scratch folder with the trace file switched on, a fresh session, and
// helpers to put files there and read the trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/gem_record.h"
#include "frame/session.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "support/test_env.h"

#ifndef _WIN32
#include <sys/resource.h>

#include "support/run_tool.h"
#endif

namespace zvtest {

struct ConfigEnv {
  ScratchDir dir;
  MappedDrives drives{"C=" + dir.host + ";Z=/"};

  ConfigEnv() {
    zv::frame::ResetSession();
    WriteHostFile(dir.host + "/zv32kbx.err", "");
    zv::frame::AttachTracing();
  }
  ~ConfigEnv() {
    zv::frame::ResetSession();
    std::filesystem::remove(dir.host + "/zv32kbx.err");
    zv::frame::AttachTracing();
  }
  // Host path of "rel" under C:\ (forward slashes).
  std::string Host(const std::string& rel) const { return dir.host + "/" + rel; }
  void Put(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
    WriteHostFile(Host(rel), bytes);
  }
  void Put(const std::string& rel, const std::vector<std::uint8_t>& bytes) const {
    Put(rel, std::string(bytes.begin(), bytes.end()));
  }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Host(rel)); }
  // The trace file's lines, its CR LF line ends read as LF.
  std::string Trace() const {
    std::string t = ReadHostFile(Host("zv32kbx.err")), out;
    for (std::size_t i = 0; i < t.size(); ++i)
      if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) out += t[i];
    return out;
  }
  void ClearTrace() const { WriteHostFile(Host("zv32kbx.err"), ""); }
};

#ifndef _WIN32
// The tool run with F: mapped to `dir` and Z: to the host root, its files
// limited to `limit` bytes.
inline ToolRun RunToolOnF(const ScratchDir& dir, std::vector<std::string> args, rlim_t limit = RLIM_INFINITY) {
  args.insert(args.begin(), {"--drives", "F=" + dir.host + ";Z=/"});
  return RunToolWithFileLimit(args, limit);
}
#endif

// A cleared extended GEM record (GEM defaults, zero extension).
inline std::vector<std::uint8_t> ClearedExt() {
  std::vector<std::uint8_t> ext(zv::config::kExtGemSize, 0);
  zv::config::ClearGEM(ext.data());
  return ext;
}

}  // namespace zvtest
