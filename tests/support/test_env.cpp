#include "support/test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/posix/drive_map.h"

namespace zvtest {

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvkbx-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  host = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(host, ec);
}

MappedDrives::MappedDrives(const std::string& map_text) { zv::platform::SetDriveMap(map_text); }
MappedDrives::~MappedDrives() { zv::platform::ReloadDriveMapFromEnvironment(); }

WorkFolderDrives::WorkFolderDrives()
    : drives("C=" + c.host + ";F=" + f.host + "=\\\\SRV\\SYS;Z=/"),
      old_cwd(std::filesystem::current_path().string()) {
  std::filesystem::create_directory(c.host + "/WORK");
  std::filesystem::current_path(c.host + "/WORK");
}

WorkFolderDrives::~WorkFolderDrives() {
  std::error_code ec;
  std::filesystem::current_path(old_cwd, ec);
}

void WriteHostFile(const std::string& host_path, const std::string& bytes) {
  std::ofstream f(host_path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + host_path);
}

std::string ReadHostFile(const std::string& host_path) {
  std::ifstream f(host_path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool HostFileExists(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0;
}

std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      tree[std::filesystem::relative(e.path(), root).string()] = ReadHostFile(e.path().string());
  return tree;
}

std::vector<unsigned char> Short(const std::string& text) {
  std::vector<unsigned char> out(256, 0);
  std::size_t n = text.size() > 255 ? 255 : text.size();
  out[0] = static_cast<unsigned char>(n);
  for (std::size_t i = 0; i < n; ++i) out[i + 1] = static_cast<unsigned char>(text[i]);
  return out;
}

std::string FromShort(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace zvtest
