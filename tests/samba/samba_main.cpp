// The Samba suite's program: the server runs from before the first test to
// after the last, and goes with the program when it is interrupted.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "samba_env.h"

namespace {

struct SambaServerEnvironment : ::testing::Environment {
  void SetUp() override { ASSERT_TRUE(sambatest::StartServer()) << sambatest::ServerProblem(); }
  void TearDown() override { sambatest::StopServer(); }
};

void StopOnSignal(int sig) {
  sambatest::StopServerOnSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new SambaServerEnvironment);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, StopOnSignal);
  return RUN_ALL_TESTS();
}
