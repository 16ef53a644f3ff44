// zvkbx: the administrator's tool around the library.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "json_output.h"
#include "office_root.h"
#include "platform/posix/drive_map.h"

namespace {

// The words of an unknown command: following the command words of argv
// down the tree, the first word that names no subcommand where one is
// needed. Empty when every command word is known.
std::string UnknownCommand(CLI::App& app, int argc, char** argv, std::string& known) {
  CLI::App* at = &app;
  known = "zvkbx";
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') {
      // An option: skip its value when it takes one and has it apart.
      const CLI::Option* o = nullptr;
      for (CLI::App* a = at; a && !o; a = a->get_parent())
        o = a->get_option_no_throw(word.substr(0, word.find('=')));
      if (o && o->get_type_size() > 0 && word.find('=') == std::string::npos && word.size() > 2 && i + 1 < argc) ++i;
      else if (o && o->get_type_size() > 0 && word.size() == 2 && i + 1 < argc) ++i;
      continue;
    }
    if (at->get_subcommands({}).empty()) return {};
    CLI::App* sub = nullptr;
    for (CLI::App* s : at->get_subcommands({}))
      if (s->check_name(word)) sub = s;
    if (!sub) return word;
    at = sub;
    known += " " + word;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zvkbx - look into and provision the files of a post office"};
  app.require_subcommand(1);
  // Global options may stand after the command words too.
  app.fallthrough();
  app.footer(zvtool::kExitStatusText);
  std::string drives;
  app.add_option("--drives", drives,
                 "drive map to use instead of ZVKBX_DRIVES (e.g. F=/srv/mail=\\\\SRV\\SYS;C=/tmp/c)")
      ->each([](const std::string& text) { zv::platform::SetDriveMap(text); });
  zvtool::AddOfficeRootOption(app);
  zvtool::AddJsonOption(app);
  zvtool::AddAllCommands(app);
  zvtool::RefuseJsonWhereNoneIsPrinted(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // help asked for
    std::string known;
    const std::string unknown = UnknownCommand(app, argc, argv, known);
    if (!unknown.empty()) {
      std::fprintf(stderr, "zvkbx: unknown command \"%s\" after \"%s\" (see %s --help)\n", unknown.c_str(),
                   known.c_str(), known.c_str());
      return zvtool::kExitUsage;
    }
    std::fprintf(stderr, "zvkbx: %s (see --help)\n", e.what());
    return zvtool::kExitUsage;
  }
  return 0;
}
