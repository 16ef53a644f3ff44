// zvkbx decode / encode: a coded data file of the mail system to plain
// bytes and back, with the coding type, coding string and key number the
// file was written with. The coded file is named as the library names files
// (Windows form through the drive map, or a host path on the default map);
// the plain side is a host file, or "-" for standard input or output; a
// coded file "-" is standard input or output too. Both commands choose the
// coding string by one rule (ChooseCodingString): the one given (-s, -x, a
// file, standard input); else, with -C, the configuration's, with the key of
// the folder the file lies in unless -k says otherwise; else none, which is
// refused for the coded types rather than coding with an empty string.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "codedfile/des.h"
#include "arguments.h"
#include "commands.h"
#include "consign/zas_file.h"
#include "host_errors.h"
#include "json_output.h"
#include "key_choice.h"
#include "office_root.h"
#include "platform/platform.h"
#include "secret_input.h"
#include "views.h"
#include "writers/whole_files.h"

namespace zvtool {
namespace {

namespace cf = zv::codedfile;

struct CodingArgs {
  int type = 0;
  std::string text;
  std::string hex;
  std::string key;            // empty: chosen by the file's folder with the configuration's string, else 0
  CodingStringSource source;  // the text from a file or standard input instead
  bool given = false;         // a coding string given, in any of the ways
  bool from_config = false;   // the coding string of the office root's configuration
};

// The coding string as the GEM record holds it: a short string in a buffer
// of 256 bytes, zero past its characters.
bool CodingString(const CodingArgs& a, std::vector<unsigned char>& out) {
  std::string chars = a.text;
  if (!a.hex.empty()) {
    if (a.hex.size() % 2) return false;
    chars.clear();
    for (std::size_t i = 0; i < a.hex.size(); i += 2) {
      unsigned char hi = static_cast<unsigned char>(a.hex[i]), lo = static_cast<unsigned char>(a.hex[i + 1]);
      if (!std::isxdigit(hi) || !std::isxdigit(lo)) return false;
      chars += static_cast<char>(std::stoi(a.hex.substr(i, 2), nullptr, 16));
    }
  }
  if (chars.size() > 255) return false;
  out.assign(256, 0);
  out[0] = static_cast<unsigned char>(chars.size());
  std::copy(chars.begin(), chars.end(), out.begin() + 1);
  return true;
}

// Hexadecimal, as user identifiers are everywhere ("2A" is 0000002A; a
// 0x in front is allowed), or -1.
bool KeyNumber(const std::string& text, std::int32_t& n) {
  if (text == "-1") {
    n = -1;
    return true;
  }
  std::uint32_t id = 0;
  const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!ParseHexId(prefixed ? text.substr(2) : text, id)) return false;
  n = static_cast<std::int32_t>(id);
  return true;
}

// The configuration of the office root, for the life of the command.
LoadedExt g_config;

// Files of the other types transfer nothing; say so instead of giving an
// empty result or a stale error number.
bool UsableType(const CodingArgs& a) {
  if (cf::IsUsableType(static_cast<std::uint8_t>(a.type))) return true;
  std::cerr << "zvkbx: coding type " << a.type << " cannot hold data (the types are 0, 1, 2, 3 and 255)\n";
  return false;
}

// The one rule of both commands: the coding string given; else, with -C,
// the configuration's; else none.
void ChooseCodingString(CLI::App* cmd, CodingArgs& a) {
  a.given = a.source.Given() || cmd->get_option("--string")->count() > 0 || cmd->get_option("--hex")->count() > 0;
  a.from_config = !a.given && OfficeRootGiven();
}

// Builds both key sets as the coding string and key number say. 0, or the
// exit status after a message.
int Prepare(CodingArgs& a, const std::string& coded) {
  if (!UsableType(a)) return kExitUsage;
  std::vector<unsigned char> s;
  std::int32_t n = 0;
  if (!a.key.empty() && !KeyNumber(a.key, n)) {
    std::cerr << "zvkbx: the key number must be -1, 0 or a user identifier in hexadecimal\n";
    return kExitUsage;
  }
  if (!a.given && (!a.from_config || a.type == 255)) {
    if (a.type == 255) return 0;  // plain: no key is used
    std::cerr << "zvkbx: coding type " << a.type << " needs the coding string: give it (-s, -x, "
                 "--coding-string-file, --coding-string-stdin) or the post office whose configuration holds it (-C)\n";
    return kExitUsage;
  }
  if (a.from_config) {
    if (!LoadExt("", g_config)) return kExitFailed;
    s.assign(256, 0);
    zv::consign::GemCodingString(s.data());
  } else {
    if (!ReadCodingString(a.source, a.text)) return kExitFailed;
    if (!CodingString(a, s)) {
      std::cerr << "zvkbx: the coding string does not read (--hex wants pairs of hexadecimal digits)\n";
      return kExitUsage;
    }
  }
  if (a.key.empty() && a.from_config) {
    const KeyChoice c = KeyByLocation(coded);
    n = c.common ? 0 : static_cast<std::int32_t>(c.owner);
  }
  cf::SetCodingStr(s.data(), n);
  cf::SetDeCodingStr(s.data(), n);
  return 0;
}

const char* TypeName(int type) {
  switch (type) {
    case 0: return "byte scrambler, built coding string";
    case 1: return "byte scrambler, mixed coding string";
    case 2: return "DES on 8-byte blocks, key 1";
    case 3: return "DES on 8-byte blocks, key 1 then key 2";
    case 255: return "plain";
    default: return "unusable (reads and writes transfer nothing)";
  }
}

// "cannot open PATH: REASON"; returns kExitFailed.
int CannotOpen(const std::string& coded) {
  const std::string path = PathText(coded);
  return Fail("cannot open " + path + ": " + HostReason(zv::platform::Error(), false));
}

int Info(const CodingArgs& a, const std::string& coded) {
  zv::platform::FileStatus st;
  if (zv::platform::Stat(coded.c_str(), st) != 0) return CannotOpen(coded);
  int h = cf::CodedOpen(0, static_cast<std::uint8_t>(a.type), coded.c_str(), cf::kFlagsRead);
  if (h < 0) return CannotOpen(coded);
  const int logical = cf::CodedSize(h);
  cf::CodedClose(h);
  nlohmann::json doc = {{"type", a.type}, {"type_name", TypeName(a.type)}, {"raw_size", st.size},
                        {"logical_size", logical}};
  std::vector<std::string> lines = {"type " + std::to_string(a.type) + ": " + TypeName(a.type),
                                    "raw size " + std::to_string(st.size), "logical size " + std::to_string(logical)};
  int status = 0;
  if ((a.type == 2 || a.type == 3) && st.size < 8) {
    lines.push_back("no final block (raw size below 8: logical size 0)");
  } else if (a.type == 2 || a.type == 3) {
    if (st.size % 8) lines.push_back("damaged: the raw size is not a multiple of 8");
    doc["whole_blocks"] = st.size % 8 == 0;
    int raw = zv::platform::Open(coded.c_str(), zv::platform::kOpenRead | zv::platform::kOpenBinary);
    std::uint8_t block[8];
    bool got = raw >= 0 && zv::platform::Seek(raw, st.size - 8, zv::platform::kSeekSet) >= 0 &&
               zv::platform::Read(raw, block, 8) == 8;
    if (raw >= 0) zv::platform::Close(raw);
    if (got) {
      const cf::KeySet& set = cf::DeCodingSet();
      cf::SetKey(set.Key1);
      if (a.type == 3) cf::SetKey2(set.Key2);
      cf::DecodeBlock(block, static_cast<std::uint8_t>(a.type));
      lines.push_back("final block at " + std::to_string(st.size - 8) + ", count " + std::to_string(block[7]) +
                      (block[7] > 7 ? " (above 7: taken as 7)" : ""));
      lines.push_back("data blocks " + std::to_string(st.size / 8 - 1));
      doc["final_block"] = {{"offset", st.size - 8}, {"count", block[7]}};
      doc["data_blocks"] = st.size / 8 - 1;
    } else {
      std::cerr << "zvkbx: " << PathText(coded) << ": the final block cannot be read\n";
      status = kExitFailed;
    }
  }
  if (WantJson())
    PrintJson(doc);
  else
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return status;
}

int Decode(const CodingArgs& a, const std::string& coded, const std::string& out_name) {
  int h = cf::CodedOpen(0, static_cast<std::uint8_t>(a.type), coded.c_str(), cf::kFlagsRead);
  if (h < 0) return CannotOpen(coded);
  std::string plain;
  std::vector<char> buf(32768);
  std::int32_t n;
  while ((n = cf::CodedRead(h, buf.data(), static_cast<std::uint32_t>(buf.size()))) > 0)
    plain.append(buf.data(), static_cast<std::size_t>(n));
  cf::CodedClose(h);
  if (n < 0) {
    std::cerr << "zvkbx: reading " << coded << " failed\n";
    return kExitFailed;
  }
  std::string error;
  if (!WriteOutputFile(out_name, plain, error)) return Fail(error);
  return 0;
}

// A coded file given as "-" passes through a scratch file under $TMPDIR
// (else /tmp), since the coding layer works on files of a mapped drive;
// the file goes with the object.
struct ScratchCoded {
  std::string host, win;
  ~ScratchCoded() {
    if (!host.empty()) ::unlink(host.c_str());
  }
};

bool MakeScratch(ScratchCoded& s, std::string& why) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  std::string name = dir + "/zvkbx-coded-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    why = dir + ": " + HostReason(errno, true);
    return false;
  }
  ::close(fd);
  s.host = name;
  if (!WindowsFormOfHost(s.host, s.win)) {
    why = dir + " is on no mapped drive, so a coded file cannot pass through standard input or output there "
                "(see zvkbx drives)";
    return false;
  }
  return true;
}

// "-": standard input copied into a scratch coded file; `path` names it.
int CodedFromInput(const std::string& coded, ScratchCoded& scratch, std::string& path) {
  path = coded;
  if (coded != "-") return 0;
  std::string bytes, why;
  if (!ReadInputFile("-", bytes, why) || !MakeScratch(scratch, why)) return Fail(why);
  std::ofstream f(scratch.host, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f.flush()) {
    std::cerr << "zvkbx: " << scratch.host << ": " << HostReason(errno, false) << "\n";
    return kExitFailed;
  }
  path = scratch.win;
  return 0;
}

int RunDecode(const CodingArgs& a, const std::string& in, const std::string& out, bool info) {
  ScratchCoded scratch;
  std::string coded;
  if (int r = CodedFromInput(in, scratch, coded)) return r;
  return info ? Info(a, coded) : Decode(a, coded, out);
}

int Encode(const CodingArgs& a, const std::string& in_name, const std::string& coded) {
  std::string data;
  std::string error;
  if (!ReadInputFile(in_name, data, error)) {
    std::cerr << "zvkbx: cannot read " << error << "\n";
    return kExitFailed;
  }
  ScratchCoded scratch;
  if (coded == "-" && !MakeScratch(scratch, error)) return Fail(error);
  const std::string path = coded == "-" ? scratch.win : coded;
  if (!WriteCodedFile(path, static_cast<std::uint8_t>(a.type), data.data(), data.size(), error)) return Fail(error);
  if (coded == "-") {
    std::string bytes;
    if (!ReadInputFile(scratch.host, bytes, error) || !WriteOutputFile("-", bytes, error)) return Fail(error);
  }
  return 0;
}

void AddCodingOptions(CLI::App* cmd, CodingArgs& a) {
  cmd->add_option("-t,--type", a.type, "coding type: 0, 1 (byte scrambler), 2, 3 (DES), 255 (plain)")
      ->required()
      ->check(CLI::Range(0, 255));
  auto* text = cmd->add_option("-s,--string", a.text, "the coding string (the GEM CodingStr) as text");
  auto* hex = cmd->add_option("-x,--hex", a.hex, "the coding string as hexadecimal bytes");
  text->excludes(hex);
  AddCodingStringSources(cmd, a.source, {text, hex});
  cmd->add_option("-k,--key", a.key,
                  "key number in hexadecimal: 0 for the post office's files, the user's identifier for a mailbox "
                  "(default: chosen by the file's folder when the coding string is the configuration's, else 0)");
}

}  // namespace

void AddCodedCommands(CLI::App& app) {
  static CodingArgs dec, enc;
  static std::string dec_in, dec_out = "-", enc_in, enc_out;
  static bool info = false;
  auto* d = app.add_subcommand("decode", "turn a coded data file into plain bytes");
  AddCodingOptions(d, dec);
  d->add_flag("--info", info, "show the layout facts of the file instead of its bytes");
  d->add_option("CODED", dec_in, "the coded file (library path), - for standard input")->required();
  d->add_option("OUT", dec_out, "host file for the plain bytes, - for standard output")
      ->capture_default_str();
  d->callback([d] {
    if (dec.source.from_stdin && dec_in == "-") {
      std::cerr << "zvkbx: standard input cannot give both the coding string and the coded bytes\n";
      std::exit(kExitUsage);
    }
    ChooseCodingString(d, dec);
    if (int r = Prepare(dec, dec_in)) std::exit(r);
    std::exit(RunDecode(dec, dec_in, dec_out, info));
  });
  auto* e = app.add_subcommand("encode", "turn plain bytes into a coded data file");
  AddCodingOptions(e, enc);
  e->add_option("PLAIN", enc_in, "host file of plain bytes, - for standard input")->required();
  e->add_option("CODED", enc_out, "the coded file to create or replace (library path), - for standard output")
      ->required();
  e->callback([e] {
    if (enc.source.from_stdin && enc_in == "-") {
      std::cerr << "zvkbx: standard input cannot give both the coding string and the plain bytes\n";
      std::exit(kExitUsage);
    }
    ChooseCodingString(e, enc);
    if (int r = Prepare(enc, enc_out)) std::exit(r);
    std::exit(Encode(enc, enc_in, enc_out));
  });
}

}  // namespace zvtool
