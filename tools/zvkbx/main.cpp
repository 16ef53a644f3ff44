// zvkbx: the administrator's tool around the library.
#include <cstdlib>

#include "commands.h"
#include "platform/drive_map.h"

int main(int argc, char** argv) {
  CLI::App app{"zvkbx - look into and provision the files of a post office"};
  app.require_subcommand(1);
  std::string drives;
  app.add_option("--drives", drives,
                 "drive map to use instead of ZVKBX_DRIVES (e.g. F=/srv/mail=\\\\SRV\\SYS;C=/tmp/c)")
      ->each([](const std::string& text) { zv::platform::SetDriveMap(text); });
  zvtool::AddAllCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help asked for is done; every other parse error is a bad argument.
    return app.exit(e) == 0 ? 0 : 2;
  }
  return 0;
}
