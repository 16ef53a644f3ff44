// Whole files as the tool reads and writes them. Every file the tool writes
// appears whole or not at all: the bytes go to a scratch file in the
// target's folder, are flushed, and the scratch file is renamed over the
// target only when it is complete; on failure the scratch file is removed
// and the target is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zvtool {

// " (error N)" with the platform's last error number, for a message.
std::string ErrorText();

enum class FileRead { kRead, kMissing, kFailed };
// Reads a whole file (Windows-form path); `bytes` is empty unless kRead.
FileRead ReadWholeFile(const std::string& path, std::string& bytes);

// Replaces a file (Windows-form path) whole.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error);
// Writes an output file of the user's (a host path): "-" is standard
// output, a device or pipe that is there is written straight, anything
// else is replaced whole.
bool WriteOutputFile(const std::string& host_name, const std::string& bytes, std::string& error);
// Writes `size` bytes as the coded data file `path` (library path) of the
// coding type, with the coding set in force, replacing the file whole.
bool WriteCodedFile(const std::string& path, std::uint8_t type, const void* data, std::size_t size,
                    std::string& error);

}  // namespace zvtool
