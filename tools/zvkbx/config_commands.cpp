// zvkbx emi show|init, zvkbx folders, zvkbx gateway show, zvkbx charset:
// the configuration of a post office as the library reads it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "config/charset.h"
#include "config/emi_file.h"
#include "config/ext_gem.h"
#include "config/gateway_info.h"
#include "config/gem_record.h"
#include "writers/emi_writer.h"
#include "frame/traced_io.h"
#include "host_errors.h"
#include "json_output.h"
#include "office_root.h"
#include "office_text.h"
#include "secret_input.h"
#include "views.h"
#include "writers/whole_files.h"

namespace zvtool {
namespace {

using namespace zv::config;

// Secrets (the coding string, the RM password) are shown by their length
// only.
int RunEmiShow(bool emy) {
  // OfficeRoot yields the folder that pkbx.emi or, with --emy, pkbx.emy is read from. Either
  // failing step ends the command with status 3 before anything goes to standard output, so a
  // caller never gets half a view.
  std::string folder;
  if (!OfficeRoot(folder)) return kExitFailed;
  EmiView view;
  if (!ReadEmiView(folder, emy, view)) return kExitFailed;
  if (!WantJson()) {
    PrintEmiView(view, true);
    return 0;
  }
  PrintJson(EmiViewJson(view));
  return 0;
}

// The raw texts from the command line, unchecked until RunEmiInit reads them. The initial values
// are what remains when an option is not given: an empty file name means that option is absent,
// and an empty list means no entries.
struct InitOptions {
  std::string mail_type = "LAN";
  std::vector<std::string> sets;
  std::vector<std::string> folders;
  std::vector<std::string> rights;
  std::string coding_file;
  std::string password_file;
  bool force = false;
};

int RunEmiInit(const InitOptions& o) {
  int mail_type = -1;
  for (int i = 0; i < 5; ++i) {
    std::string code = kMailTypeCodes[i];
    while (!code.empty() && code.back() == ' ') code.pop_back();
    if (code == o.mail_type) mail_type = i;
  }
  if (mail_type < 0) return Usage("mail type must be one of NET, LAN, SM, RM, RMV");
  EmiSource s = NewEmiSource(mail_type);
  std::uint8_t* g = s.gem.data();
  std::string coding;
  if (!o.coding_file.empty()) {
    if (!ReadFirstLine(o.coding_file, coding)) return Fail("cannot read " + o.coding_file);
    if (coding.size() != 8 && coding.size() != 16) return Usage("the coding string has 8 or 16 characters");
  } else {
    coding = RandomCodingString();
  }
  PutText(g, kGemCodingStr, coding);
  if (!o.password_file.empty()) {
    std::string pw;
    if (!ReadFirstLine(o.password_file, pw)) return Fail("cannot read " + o.password_file);
    if (pw.size() > kGemRMPassword.width - 1) return Usage("the RM password holds at most 30 characters");
    PutText(g, kGemRMPassword, pw);
  }
  for (const std::string& set : o.sets) {
    std::size_t eq = set.find('=');
    const GemFieldInfo* f = eq == std::string::npos ? nullptr : FindGemField(set.substr(0, eq));
    if (!f) return Usage("unknown setting in '" + set + "' (NAME=VALUE; see zvkbx emi fields)");
    std::string why;
    if (!SetGemField(g, *f, set.substr(eq + 1), why)) return Usage(why);
  }
  FolderPaths ini_folders;
  for (const std::string& fs : o.folders) {
    std::size_t eq = fs.find('=');
    int which = -1;
    for (int i = 0; i < kFolderCount && eq != std::string::npos; ++i) {
      std::string key = fs.substr(0, eq);
      if (key == kFolders[i].english_key || key == kFolders[i].czech_key) which = i;
    }
    if (which < 0) return Usage("unknown folder in '" + fs + "' (e.g. PostOfficeFolder=F:\\MAIL\\POST)");
    std::string why;
    if (!SetNewFolder(s, ini_folders, which, fs.substr(eq + 1), why)) return Usage(why);
  }
  for (const std::string& rs : o.rights) {
    std::size_t eq = rs.find('=');
    if (eq == std::string::npos) return Usage("rights entries are USERID=RIGHTS in hexadecimal");
    char* e1 = nullptr;
    char* e2 = nullptr;
    std::string user = rs.substr(0, eq), rights = rs.substr(eq + 1);
    unsigned long u = std::strtoul(user.c_str(), &e1, 16);
    unsigned long v = std::strtoul(rights.c_str(), &e2, 16);
    if (user.empty() || rights.empty() || *e1 || *e2 || u > 0xFFFFFFFFul || v > 0xFFFF)
      return Usage("bad rights entry '" + rs + "'");
    s.rights.push_back({static_cast<std::uint32_t>(u), static_cast<std::uint16_t>(v)});
  }
  if (IsRMType(s.mail_type) && !s.rights.empty()) return Usage("the RM mail types keep no rights table");
  if (s.rights.size() > 0xFFFF) return Usage("too many rights entries");

  // The office root is found through the drive's checked calls (a folder
  // inside its mapped drive); the files are written through them too.
  std::string dir;
  if (!OfficeRoot(dir)) return kExitFailed;
  std::string why;
  std::size_t size = 0;
  if (!WriteConfigurationFiles(dir, s, ini_folders, o.force ? ExistingEmi::kReplace : ExistingEmi::kRefuse, size, why))
    return Fail(why);
  std::printf("wrote %s%s (%zu bytes, mail type %s, coding string %zu characters, %zu rights entries) and %spskbx.ini\n",
              dir.c_str(), kEmiFileName, size, o.mail_type.c_str(), coding.size(), s.rights.size(), dir.c_str());
  return 0;
}

int RunFolders() {
  LoadedExt loaded;
  if (!LoadExt("", loaded)) return kExitFailed;
  if (!WantJson()) {
    PrintFolders(loaded.ext);
    return 0;
  }
  PrintJson(FoldersJson(loaded.ext));
  return 0;
}

// The description as JSON: the fields the text form shows.
void PrintGatewayJson(const std::string& name, const std::uint8_t* r) {
  const std::uint16_t kind = Get(r, kGiKind);
  nlohmann::json texts = nlohmann::json::array(), short_texts = nlohmann::json::array();
  if (kind == kGatewayKindStandIn) {
    texts = {OutputText(Text(r, kGiTarget)), OutputText(Text(r, kGiTarget2)), OutputText(Text(r, kGiTargetText))};
  } else if (kind == 3) {
    texts.push_back(OutputText(Text(r, kGiKind3Text)));
  } else {
    for (std::uint32_t i = 0; i < 8; ++i) texts.push_back(OutputText(Text(r, kGiTexts1102[i])));
  }
  for (std::uint32_t i = 0; i < 8; ++i) short_texts.push_back(OutputText(Text(r, kGiTexts1758[i])));
  nlohmann::json matrices = nlohmann::json::object();
  for (auto [label, at] : {std::pair{"A", kGiMatrixA}, std::pair{"B", kGiMatrixB}}) {
    nlohmann::json rows = nlohmann::json::array();
    for (std::uint32_t row = 0; row < kMatrixRows; ++row) {
      std::string bits;
      for (std::uint32_t c = 0; c < kMatrixCols; ++c) bits += r[at + row * kMatrixCols + c] ? '1' : '.';
      rows.push_back(bits);
    }
    matrices[label] = rows;
  }
  PrintJson({{"gateway", name},
             {"name", OutputText(Text(r, kGiName))},
             {"kind", kind},
             {"stand_in", kind == kGatewayKindStandIn},
             {"options", Get(r, kGiOptions)},
             {"limits", {GetSigned(r, kGiLimit1), GetSigned(r, kGiLimit2)}},
             {"texts", texts},
             {"short_texts", short_texts},
             {"matrices", matrices}});
}

int RunGatewayShow(const std::string& name) {
  LoadedExt loaded;
  if (!LoadExt("", loaded)) return kExitFailed;
  std::unique_ptr<std::uint8_t, void (*)(void*)> info(GetGatewayInfo(name.c_str(), loaded.ext), zv::frame::TracedFree);
  if (!info) {
    std::fprintf(stderr, "zvkbx: no usable description of gateway %s in %s\n", name.c_str(),
                 PathText(FolderText(loaded.ext, Folder::kGateway)).c_str());
    return kExitNegative;
  }
  const std::uint8_t* r = info.get();
  if (WantJson()) {
    PrintGatewayJson(name, r);
    return 0;
  }
  std::uint16_t kind = Get(r, kGiKind);
  std::printf("gateway: %s\nname: %s\nkind: %u\n", name.c_str(), OutputText(Text(r, kGiName)).c_str(), kind);
  std::printf("options: 0x%04X\nlimits: %d %d\n", Get(r, kGiOptions), GetSigned(r, kGiLimit1), GetSigned(r, kGiLimit2));
  std::printf("words: %u %u %u  from .gid: %u %u\n", Get(r, kGiWord1001), Get(r, kGiWord1003), Get(r, kGiWord1005),
              Get(r, kGiWord1099), Get(r, kGiByte1101));
  if (kind == kGatewayKindStandIn) {
    std::printf("stands for: %s\nsecond name: %s\ntext: %s\n", OutputText(Text(r, kGiTarget)).c_str(), OutputText(Text(r, kGiTarget2)).c_str(),
                OutputText(Text(r, kGiTargetText)).c_str());
  } else if (kind == 3) {
    std::printf("text: %s\n", OutputText(Text(r, kGiKind3Text)).c_str());
  } else {
    for (std::uint32_t i = 0; i < 8; ++i)
      if (!IsEmpty(r, kGiTexts1102[i])) std::printf("text %u: %s\n", i + 1, OutputText(Text(r, kGiTexts1102[i])).c_str());
  }
  for (std::uint32_t i = 0; i < 8; ++i)
    if (!IsEmpty(r, kGiTexts1758[i])) std::printf("short text %u: %s\n", i + 1, OutputText(Text(r, kGiTexts1758[i])).c_str());
  for (auto [label, field] : {std::pair{"text 1007", kGiText1007}, std::pair{"text 1016", kGiText1016},
                              std::pair{"text 2094", kGiText2094}, std::pair{"text 2143", kGiText2143}})
    if (!IsEmpty(r, field)) std::printf("%s: %s\n", label, OutputText(Text(r, field)).c_str());
  for (auto [label, at] : {std::pair{"matrix A", kGiMatrixA}, std::pair{"matrix B", kGiMatrixB}}) {
    std::printf("%s:\n", label);
    for (std::uint32_t row = 0; row < kMatrixRows; ++row) {
      std::printf("  ");
      for (std::uint32_t c = 0; c < kMatrixCols; ++c) std::putchar(r[at + row * kMatrixCols + c] ? '1' : '.');
      std::putchar('\n');
    }
  }
  return 0;
}

// Converts byte for byte, so the output is as long as the input and the block borders do not
// matter. A from of 0 or more selects the direction into the internal set; otherwise to is used.
// The caller makes sure that one of them is set.
int RunCharset(int from, int to, bool approximate) {
  std::vector<char> buf(1 << 16);
  // The last read usually comes up short and counts as failed, so gcount decides whether there is
  // still something to convert. With 70000 bytes the first round takes 65536, the failed second
  // read still delivers 4464, and the third delivers none and ends the loop.
  while (std::cin.read(buf.data(), static_cast<std::streamsize>(buf.size())) || std::cin.gcount() > 0) {
    std::size_t n = static_cast<std::size_t>(std::cin.gcount());
    for (std::size_t i = 0; i < n; ++i) {
      auto b = static_cast<std::uint8_t>(buf[i]);
      b = from >= 0 ? ConvertToInternal(from, b) : ConvertByteFromInternal(to, b, !approximate);
      buf[i] = static_cast<char>(b);
    }
    std::cout.write(buf.data(), static_cast<std::streamsize>(n));
  }
  return std::cout ? 0 : kExitFailed;
}

}  // namespace

// The option variables are static because the parser fills them after this function has returned,
// and the callbacks, which capture nothing, read them later still. Each callback ends the process
// with the status of its command, after the locals of the Run function have been destroyed.
void AddConfigCommands(CLI::App& app) {
  auto* emi = app.add_subcommand("emi", "the EMI configuration file pkbx.emi");
  emi->require_subcommand(1);

  static bool show_emy = false;
  auto* show = emi->add_subcommand("show", "header, mail type, folders, options and rights of the office root's pkbx.emi");
  show->add_flag("--emy", show_emy, "read pkbx.emy instead");
  show->callback([] { std::exit(RunEmiShow(show_emy)); });

  static InitOptions init;
  auto* in = emi->add_subcommand("init", "write pkbx.emi and pskbx.ini into the office root for a new post office");
  in->add_option("--mail-type", init.mail_type, "NET, LAN, SM, RM or RMV (default LAN)");
  in->add_option("--set", init.sets, "a GEM setting NAME=VALUE (see zvkbx emi fields)");
  in->add_option("--set-folder", init.folders,
                 "a folder KEY=PATH (PostOfficeFolder, MailBoxFolder, ArchiveFolder, MailServerFolder, ...): "
                 "the GEM default and the pskbx.ini entry");
  in->add_option("--rights", init.rights, "a rights entry USERID=RIGHTS, both hexadecimal");
  in->add_option("--coding-string-file", init.coding_file,
                 "host file (- for standard input) whose first line is the coding string (8 or 16 characters; default random)");
  in->add_option("--rm-password-file", init.password_file, "host file (- for standard input) whose first line is the RM password");
  in->add_flag("--force", init.force, "replace an existing pkbx.emi");
  in->callback([] { std::exit(RunEmiInit(init)); });

  auto* fields = emi->add_subcommand("fields", "the GEM settings emi init --set knows");
  fields->callback([] {
    // The text form prints line by line, while the JSON form collects the rows and prints one
    // array after the loop.
    nlohmann::json doc = nlohmann::json::array();
    for (const GemFieldInfo& f : GemFields()) {
      // A text field gives up one byte for its end, so a width of 31 is shown as up to 30. A kind
      // that is not tested for here is shown as byte.
      const std::string kind = f.kind == GemFieldInfo::kShort  ? "text, up to " + std::to_string(f.width - 1)
                               : f.kind == GemFieldInfo::kWord ? "16-bit number"
                               : f.kind == GemFieldInfo::kLong ? "32-bit number"
                                                               : "byte";
      if (WantJson())
        doc.push_back({{"name", f.name}, {"kind", kind}});
      else
        std::printf("%-22s %s\n", f.name.c_str(), kind.c_str());
    }
    if (WantJson()) PrintJson(doc);
    std::exit(0);
  });

  auto* folders = app.add_subcommand("folders", "the nine folders of the post office, as the library resolves them");
  folders->callback([] { std::exit(RunFolders()); });

  auto* gateway = app.add_subcommand("gateway", "gateway descriptions");
  gateway->require_subcommand(1);
  static std::string gw_name;
  auto* gshow = gateway->add_subcommand("show", "the merged gateway information of NAME");
  gshow->add_option("NAME", gw_name, "gateway name (at most 11 characters)")->required();
  gshow->callback([] { std::exit(RunGatewayShow(gw_name)); });

  // -1 stands for not given. The range check of the options starts at 0, so no code page can be
  // mistaken for it.
  static int cs_from = -1, cs_to = -1;
  static bool cs_approx = false;
  auto* cs = app.add_subcommand("charset", "convert stdin to stdout between the internal set (852) and code page N");
  auto* f = cs->add_option("--from", cs_from, "from code page N to the internal set")->check(CLI::Range(0, 255));
  auto* t = cs->add_option("--to", cs_to, "from the internal set to code page N")->check(CLI::Range(0, 255));
  // The parser refuses both directions together; the case of neither is caught in the callback.
  f->excludes(t);
  cs->add_flag("--approximate", cs_approx, "with --to: letters with diacritics become plain letters first");
  cs->callback([] {
    if (cs_from < 0 && cs_to < 0) {
      std::fprintf(stderr, "zvkbx: charset needs --from N or --to N\n");
      std::exit(kExitUsage);
    }
    std::exit(RunCharset(cs_from, cs_to, cs_approx));
  });
}

}  // namespace zvtool
