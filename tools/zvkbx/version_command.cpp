// zvkbx --version, zvkbx version [--json]: the version of the tool and of
// the library it is built with.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "zvkbx/frame.h"
#include "zvkbx/version.h"

namespace zvtool {
namespace {

std::string VersionText(std::uint32_t v) {
  return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

int RunVersion(bool json) {
  const std::string library = VersionText(zvkbxVersion());
  if (json)
    std::cout << nlohmann::json{{"tool", ZVKBX_VERSION_STRING}, {"library", library}}.dump() << "\n";
  else
    std::cout << "zvkbx " << ZVKBX_VERSION_STRING << " (library " << library << ")\n";
  return 0;
}

}  // namespace

void AddVersionCommand(CLI::App& app) {
  app.set_version_flag("--version", "zvkbx " ZVKBX_VERSION_STRING);
  auto* version = app.add_subcommand("version", "the version of the tool and of its library");
  static bool json = false;
  version->add_flag("--json", json, "output as JSON");
  version->callback([] { std::exit(RunVersion(json)); });
}

}  // namespace zvtool
