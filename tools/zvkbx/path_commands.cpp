// zvkbx path normalize|net|dos PATH, zvkbx crc32 FILE..., zvkbx drives.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "commands.h"
#include "arguments.h"
#include "frame/crc32.h"
#include "json_output.h"
#include "office_text.h"
#include "frame/paths.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "zvkbx/zvkbx.h"

namespace zvtool {
namespace {

// Builds the short string the library's path calls take: the length in byte 0, the text after it.
// One byte can count to 255 at most, so a longer text is cut there; the unused rest of the 256
// bytes stays zero.
std::vector<unsigned char> ToShort(const std::string& s) {
  std::vector<unsigned char> out(256);
  std::size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = static_cast<unsigned char>(n);
  std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), out.begin() + 1);
  return out;
}

// The length comes from byte 0, not from a final zero, so the result may be shorter than the
// buffer it lies in.
std::string FromShort(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Shows `path` in the form named by `how`. "normalize" works on C strings, the other two on short
// strings, so a path over 255 bytes is cut for "net" and "dos". Any other word than the first two
// is taken as "dos"; the subcommands pass just these three.
int RunPath(const std::string& how, const std::string& path) {
  auto in = ToShort(path);
  unsigned char out[256];
  std::string result;
  if (how == "normalize") {
    char norm[zv::frame::kPathSize];
    zv::frame::NormalizePath(norm, path.c_str());
    result = norm;
  } else if (how == "net") {
    result = FromShort(zvNetPath(in.data(), out));
  } else {
    result = FromShort(zvDosPath(in.data(), out));
  }
  std::string host;
  // A host path is looked up for the normalized form alone; for the other two `mapped` stays false
  // and the document has no "host" member.
  const bool mapped = how == "normalize" && zv::platform::HostPath(result.c_str(), host);
  if (WantJson()) {
    nlohmann::json doc = {{"path", FromOfficeText(path)}, {how, FromOfficeText(result)}};
    // An empty host path stands for the root of the host's file system and is shown as "/". Null
    // means that the path has no host form.
    if (how == "normalize") doc["host"] = mapped ? nlohmann::json(host.empty() ? "/" : host) : nlohmann::json(nullptr);
    PrintJson(doc);
  } else {
    std::cout << result << "\n";
  }
  return 0;
}

// "-" is standard input.
int RunCrc(const std::vector<std::string>& files) {
  // A file that cannot be read does not stop the run: the rest are still summed, and the failure
  // is kept for the exit status.
  int status = 0;
  nlohmann::json doc = nlohmann::json::array();
  for (const std::string& name : files) {
    std::string bytes, why;
    if (!ReadInputFile(name, bytes, why)) {
      std::cerr << "zvkbx: cannot read " << why << "\n";
      status = kExitFailed;
      continue;
    }
    // The standard CRC-32 starts from all ones and ends with a complement. Both are done here,
    // around the update, which gets the whole file in one call.
    const std::uint32_t crc = ~zv::frame::CrcUpdate(0xFFFFFFFFu, bytes.data(), bytes.size());
    char hex[16];
    // Eight digits with leading zeros, so a sum of 0x1A is shown as 0000001a.
    std::snprintf(hex, sizeof hex, "%08x", crc);
    if (WantJson())
      doc.push_back({{"file", name}, {"crc32", hex}, {"size", bytes.size()}});
    else
      std::printf("%s  %s\n", hex, name.c_str());
  }
  if (WantJson()) PrintJson(doc);
  return status;
}

int RunDrives() {
  const zv::platform::DriveMap& map = zv::platform::CurrentDriveMap();
  const char* env = zv::platform::GetEnv("ZVKBX_DRIVES");
  // Both tests are needed: a variable set to the very text of the default still counts as set by
  // the user.
  const bool is_default = !env && map.text == zv::platform::kDefaultDriveMap;
  std::vector<std::string> errors;
  // The map in force is parsed a second time just to collect the entries it ignored; the map this
  // call returns is not used.
  zv::platform::ParseDriveMap(map.text, &errors);
  char cwd[260];
  const bool mapped = zv::platform::CurrentDirectory(cwd, sizeof cwd);
  if (WantJson()) {
    nlohmann::json drives = nlohmann::json::array(), shares = nlohmann::json::array();
    // The index is the letter's distance from A, so entry 25 is Z:.
    for (int i = 0; i < 26; ++i) {
      const auto& d = map.drives[static_cast<std::size_t>(i)];
      if (d.mapped)
        drives.push_back({{"drive", std::string(1, static_cast<char>('A' + i)) + ":"},
                          {"host", d.host.empty() ? "/" : d.host},
                          {"remote", d.remote}});
    }
    for (const auto& sh : map.shares) shares.push_back({{"share", sh.name}, {"host", sh.host.empty() ? "/" : sh.host}});
    PrintJson({{"map", map.text}, {"default", is_default}, {"ignored", errors}, {"drives", drives},
               {"shares", shares}, {"current_folder", mapped ? nlohmann::json(cwd) : nlohmann::json(nullptr)}});
    return 0;
  }
  std::printf("drive map: %s%s\n", map.text.c_str(), is_default ? "  (ZVKBX_DRIVES unset: the default)" : "");
  for (const std::string& e : errors) std::printf("ignored entry: %s\n", e.c_str());
  for (int i = 0; i < 26; ++i) {
    const auto& d = map.drives[static_cast<std::size_t>(i)];
    if (!d.mapped) continue;
    std::printf("%c:  %s%s%s\n", 'A' + i, d.host.empty() ? "/" : d.host.c_str(),
                d.remote.empty() ? "" : "  remote ", d.remote.c_str());
  }
  for (const auto& sh : map.shares)
    std::printf("%s  %s\n", sh.name.c_str(), sh.host.empty() ? "/" : sh.host.c_str());
  if (mapped)
    std::printf("current folder: %s\n", cwd);
  else
    std::printf("current folder: not on a mapped drive\n");
  return 0;
}

}  // namespace

void AddPathCommands(CLI::App& app) {
  auto* path = app.add_subcommand("path", "show a path as the library sees it");
  path->require_subcommand(1);
  // The option values must outlive this function, because the command line is parsed, and the
  // callbacks run, after it has returned. Each mode has its own slot, so the three subcommands do
  // not share a value.
  static std::string values[3];
  static std::vector<std::string> files;
  const char* modes[3] = {"normalize", "net", "dos"};
  for (int i = 0; i < 3; ++i) {
    std::string mode = modes[i];
    auto* sub = path->add_subcommand(mode, "the " + mode + " form of PATH");
    sub->add_option("PATH", values[i], "a Windows-form path")->required();
    // `mode` and `i` are captured by value since they end with the loop pass. The callback leaves
    // the process itself, so the command's result becomes the exit status and nothing after the
    // parse runs.
    sub->callback([mode, i] { std::exit(RunPath(mode, values[i])); });
  }
  auto* crc = app.add_subcommand("crc32", "standard CRC-32 of each file");
  crc->add_option("FILE", files, "files to check (- for standard input)")->required();
  crc->callback([] { std::exit(RunCrc(files)); });
  auto* drives = app.add_subcommand("drives", "the drive map in force");
  drives->callback([] { std::exit(RunDrives()); });
}

}  // namespace zvtool
