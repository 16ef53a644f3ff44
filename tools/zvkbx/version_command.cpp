// zvkbx --version, zvkbx version [--json]: the version of the tool and of
// the library it is built with.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "json_output.h"
#include "zvkbx/frame.h"
#include "zvkbx/version.h"

namespace zvtool {
namespace {

std::string VersionText(std::uint32_t v) {
  return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

int RunVersion() {
  const std::string library = VersionText(zvkbxVersion());
  if (WantJson())
    PrintJson({{"tool", ZVKBX_VERSION_STRING}, {"library", library}});
  else
    std::printf("zvkbx %s (library %s)\n", ZVKBX_VERSION_STRING, library.c_str());
  return 0;
}

}  // namespace

void AddVersionCommand(CLI::App& app) {
  app.set_version_flag("--version", "zvkbx " ZVKBX_VERSION_STRING);
  auto* version = app.add_subcommand("version", "the version of the tool and of its library");
  version->callback([] { std::exit(RunVersion()); });
}

}  // namespace zvtool
