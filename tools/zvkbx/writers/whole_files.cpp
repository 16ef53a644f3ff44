#include "writers/whole_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "codedfile/coded_file.h"
#include "platform/platform.h"

namespace zvtool {
namespace {

namespace platform = zv::platform;
namespace cf = zv::codedfile;

// The coded bytes under the scratch name, flushed; false leaves the scratch
// file for the caller to remove.
bool WriteCodedScratch(const char* temp, std::uint8_t type, const char* data, std::size_t size) {
  int h = cf::CodedOpen(1, type, temp, cf::kFlagsWriteCreateTruncate | platform::kOpenExclusive);
  if (h < 0) return false;
  bool ok = true;
  // Pieces of at most 65535 bytes, as the store takes them.
  for (std::size_t done = 0; ok && done < size;) {
    const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(size - done, 65528));
    ok = cf::CodedWriteKeep(h, data + done, piece) == static_cast<std::int32_t>(piece);
    done += piece;
  }
  // The close writes the final block of a block file: flush after it.
  if (cf::CodedClose(h) != 0) ok = false;
  if (!ok) return false;
  int raw = platform::Open(temp, platform::kOpenRead | platform::kOpenBinary);
  if (raw < 0) return false;
  ok = platform::Flush(raw) == 0;
  return platform::Close(raw) == 0 && ok;
}

}  // namespace

std::string ErrorText() { return " (error " + std::to_string(platform::Error()) + ")"; }

FileRead ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int h = platform::Open(path.c_str(), platform::kOpenRead | platform::kOpenBinary);
  if (h < 0) return platform::Error() == platform::kErrNoEnt ? FileRead::kMissing : FileRead::kFailed;
  char buf[4096];
  int n;
  while ((n = platform::Read(h, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
  platform::Close(h);
  if (n == 0) return FileRead::kRead;
  bytes.clear();
  return FileRead::kFailed;
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  if (platform::ReplaceWholeFile(path.c_str(), bytes.data(), bytes.size()) == 0) return true;
  error = "cannot write " + path + ErrorText();
  return false;
}

bool WriteOutputFile(const std::string& host_name, const std::string& bytes, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(host_name, ec);
  if (host_name == "-" || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
                           !std::filesystem::is_directory(status))) {
    // Nothing can be renamed over standard output, a device or a pipe.
    std::ofstream stream;
    std::ostream* out = &std::cout;
    if (host_name != "-") {
      stream.open(host_name, std::ios::binary);
      out = &stream;
    }
    out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out->flush();
    if (*out) return true;
    error = "writing " + host_name + " failed";
    return false;
  }
  // A link stays a link: the file it leads to is replaced.
  std::string target = host_name;
  std::error_code link_ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(host_name, ec)))
    target = std::filesystem::weakly_canonical(host_name, link_ec).string();
  if (!link_ec && platform::ReplaceHostFile(target.c_str(), bytes.data(), bytes.size()) == 0) return true;
  error = "cannot write " + host_name + (link_ec ? ": " + link_ec.message() : ErrorText());
  return false;
}

bool WriteCodedFile(const std::string& path, std::uint8_t type, const void* data, std::size_t size,
                    std::string& error) {
  // The rename would put the file in place of a folder or a device. Asked
  // through the drive's checked calls first: what a link leading out of the
  // mapped folder reaches is not looked at.
  platform::FileStatus st;
  std::string host;
  std::error_code ec;
  if (platform::Stat(path.c_str(), st) == 0 &&
      (st.is_dir || (platform::HostPath(path.c_str(), host) && std::filesystem::exists(host, ec) &&
                     !std::filesystem::is_regular_file(host, ec)))) {
    error = path + " is not a file";
    return false;
  }
  char temp[260];
  if (!platform::TempNameBeside(path.c_str(), temp, sizeof temp)) {
    error = "path too long: " + path;
    return false;
  }
  if (WriteCodedScratch(temp, type, static_cast<const char*>(data), size) &&
      platform::RenameOver(temp, path.c_str()) == 0)
    return true;
  error = "writing " + path + " failed" + ErrorText();
  const int err = platform::Error();
  platform::RemoveFile(temp);
  platform::SetError(err);
  return false;
}

}  // namespace zvtool
