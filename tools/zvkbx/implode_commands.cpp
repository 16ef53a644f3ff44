// zvkbx implode [--text|--binary] [--dict 1024|2048|4096] IN OUT,
// zvkbx explode IN OUT.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "archive/implode.h"
#include "arguments.h"
#include "commands.h"
#include "host_errors.h"
#include "archive/explode.h"
#include "writers/whole_files.h"

namespace zvtool {
namespace {

// Closes the file on every return path. A null pointer is allowed, and RunImplode uses it for
// standard input, which must stay open.
struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

// Writes the whole output, or says why it could not.
bool WriteOutput(const std::string& name, const std::string& bytes) {
  // Nothing is returned but success or failure, since the reason has already gone to standard
  // error; callers just turn false into an exit status.
  std::string error;
  if (WriteOutputFile(name, bytes, error)) return true;
  std::cerr << "zvkbx: " << error << "\n";
  return false;
}

// Input of the compressor: first the bytes already read for the text test,
// then the rest of the file.
struct ImplodeInput {
  // Borrowed: RunImplode's FileCloser, or the C library for stdin, owns the stream.
  std::FILE* in;
  std::vector<unsigned char> head;
  std::size_t headUsed = 0;
  std::uint64_t bytesIn = 0;
  std::string out;
};

// Read callback for Implode; `context` is the ImplodeInput. A call serves either from `head` or
// from the file and does not join the two, so the last piece of the head can be shorter than
// `size` although the file goes on. For example, with 2048 head bytes and requests of 1500, the
// calls give 1500, then 548, then bytes from the file.
std::uint16_t ReadInput(unsigned char* buffer, std::uint16_t& size, void* context) {
  auto* io = static_cast<ImplodeInput*>(context);
  std::size_t n;
  if (io->headUsed < io->head.size()) {
    n = std::min<std::size_t>(size, io->head.size() - io->headUsed);
    std::memcpy(buffer, io->head.data() + io->headUsed, n);
    io->headUsed += n;
  } else {
    n = std::fread(buffer, 1, size, io->in);
  }
  // Counts head and file bytes alike, so the report shows the full input size.
  io->bytesIn += n;
  return static_cast<std::uint16_t>(n);
}

// Gathers the compressed stream in memory. The output file is therefore not touched until the
// input has been read to its end.
void CollectOutput(unsigned char* buffer, std::uint16_t& size, void* context) {
  static_cast<ImplodeInput*>(context)->out.append(reinterpret_cast<const char*>(buffer), size);
}

// The archive's choice of literal mode: text unless more than
// max(1, n / 100) of the first n <= 2048 bytes are control bytes other than
// tab, line feed and carriage return.
bool LooksLikeText(const std::vector<unsigned char>& head) {
  // With 2048 bytes the limit is 20: 20 control bytes still mean text, 21 mean binary. Below 200
  // bytes the limit is 1, and an empty file counts as text. Bytes from 128 up are not counted, so
  // accented text stays text.
  std::size_t binary = 0;
  for (unsigned char c : head)
    if (c < 32 && c != 9 && c != 10 && c != 13) ++binary;
  return binary <= std::max<std::size_t>(1, head.size() / 100);
}

int RunImplode(const std::string& mode, int dict, const std::string& inName, const std::string& outName) {
  FileCloser in{inName == "-" ? nullptr : std::fopen(inName.c_str(), "rb")};
  std::FILE* input = inName == "-" ? stdin : in.f;
  if (!input) {
    std::cerr << "zvkbx: cannot read " << inName << ": " << HostReason(errno, false) << "\n";
    return kExitFailed;
  }
  ImplodeInput io{input, std::vector<unsigned char>(2048), 0, 0, {}};
  // The head is cut to what was really read. Standard input cannot be rewound, so these bytes are
  // kept and handed to the compressor by ReadInput.
  io.head.resize(std::fread(io.head.data(), 1, io.head.size(), input));
  bool text = mode == "text" || (mode.empty() && LooksLikeText(io.head));
  // The output would replace the input: most likely a slip of the user.
  std::error_code same;
  // With the error_code form an output that does not exist yet gives false instead of an
  // exception.
  if (inName != "-" && std::filesystem::equivalent(inName, outName, same)) {
    std::cerr << "zvkbx: " << outName << " is the input file itself\n";
    return kExitFailed;
  }
  std::vector<unsigned char> work(zv::archive::kImplodeWorkSize);
  const std::uint16_t literalMode = text ? 1 : 0;
  const std::uint16_t dictSize = static_cast<std::uint16_t>(dict);
  zv::archive::Implode(ReadInput, CollectOutput, work.data(), literalMode, dictSize, &io);
  // ReadInput returns a short count for a read error just as for the end of the file. This test
  // tells them apart before a cut-off result is written.
  if (std::ferror(input) != 0) {
    std::cerr << "zvkbx: reading " << inName << " failed\n";
    return kExitFailed;
  }
  if (!WriteOutput(outName, io.out)) return kExitFailed;
  // The report goes to standard error when the output is standard output.
  std::fprintf(outName == "-" ? stderr : stdout, "%s: %llu bytes -> %llu bytes (%s, dictionary %d)\n", inName.c_str(),
              static_cast<unsigned long long>(io.bytesIn), static_cast<unsigned long long>(io.out.size()),
              text ? "text" : "binary", dict);
  return 0;
}

int RunExplode(const std::string& inName, const std::string& outName) {
  std::string bytes, why;
  if (!ReadInputFile(inName, bytes, why)) {
    std::cerr << "zvkbx: cannot read " << why << "\n";
    return kExitFailed;
  }
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  std::string out;
  // The sink accepts each piece and keeps it, so `out` also holds what came before any damage.
  ExplodeOutcome r = Explode(data.data(), data.size(), [&out](const unsigned char* piece, std::size_t n) {
    out.append(reinterpret_cast<const char*>(piece), n);
    return true;
  });
  // What was decoded before damage is written too, and said below.
  if (!WriteOutput(outName, out)) return kExitFailed;
  if (!r.ok) {
    std::cerr << "zvkbx: " << inName << ": damaged stream: " << r.error << "; the " << r.produced
              << " bytes decoded before it are in " << outName << "\n";
    return kExitFailed;
  }
  // Trailing bytes bring a warning but leave the exit status at 0.
  if (r.consumed < data.size())
    std::cerr << "zvkbx: " << inName << ": " << data.size() - r.consumed
              << " bytes after the end of the stream ignored\n";
  std::fprintf(outName == "-" ? stderr : stdout, "%s: %zu bytes -> %llu bytes\n", inName.c_str(), data.size(),
              static_cast<unsigned long long>(r.produced));
  return 0;
}

}  // namespace

void AddImplodeCommands(CLI::App& app) {
  // Static because the options store into these variables and the callbacks read them during
  // parsing, after this function has returned.
  static std::string mode, inName, outName, exInName, exOutName;
  static int dict = 4096;
  auto* imp = app.add_subcommand("implode", "compress a file as the archive does (implode format)");
  // Without either flag `mode` stays empty, which makes RunImplode test the head of the file.
  auto* text = imp->add_flag_callback(
      "--text", [] { mode = "text"; }, "code literals with the text code");
  auto* binary = imp->add_flag_callback(
      "--binary", [] { mode = "binary"; }, "send literals as plain bytes");
  text->excludes(binary);
  imp->add_option("--dict", dict, "dictionary size (default 4096)")->check(CLI::IsMember({1024, 2048, 4096}));
  imp->add_option("IN", inName, "file to compress, - for standard input")->required();
  imp->add_option("OUT", outName, "compressed file to write, - for standard output")->required();
  imp->footer("Without --text or --binary the mode is chosen as the archive chooses it.");
  // Exits here with the command's status, since main returns 0 after a parse that succeeds.
  // RunImplode has returned by then, so its file is already closed.
  imp->callback([] { std::exit(RunImplode(mode, dict, inName, outName)); });

  auto* exp = app.add_subcommand("explode", "expand an imploded file (an archive member's data)");
  exp->add_option("IN", exInName, "imploded file, - for standard input")->required();
  exp->add_option("OUT", exOutName, "file to write, - for standard output")->required();
  exp->callback([] { std::exit(RunExplode(exInName, exOutName)); });
}

}  // namespace zvtool
