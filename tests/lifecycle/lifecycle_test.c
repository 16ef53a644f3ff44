/* A client of the mail system written in C99 on the public headers and the
 * exports of libzvkbx.so alone: on a post office that `zvkbx sample` wrote
 * (and on which the tool has already played the lifecycle once, through the
 * static library), it plays the life of a consignment again through the
 * shared library, and fails when a call answers wrongly or a step changes
 * a file it should not, or leaves one alone that it should change.
 *
 * Usage: test_lifecycle ZVKBX_TOOL. The post office lies in a scratch
 * folder under $TMPDIR (else /tmp), mapped as drive F: through ZVKBX_DRIVES
 * for both programs. The library reads the drive map when it is loaded, so
 * the program starts itself again with the map in its environment (and the
 * scratch folder as its second argument). */
#define _XOPEN_SOURCE 700

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zvkbx/zvkbx.h>

#include "../../tools/zvkbx/sample_lifecycle.h"

/* The steps of both runs: eleven with direct delivery (up to the listing),
 * thirteen with delivery reserved to the mail server (the Internet sender's
 * four included). */
#define kSteps 26

typedef struct Tally {
  int steps, troubled;
} Tally;

static void Report(const LifecycleStep* step, void* context) {
  Tally* t = (Tally*)context;
  ++t->steps;
  if (step->problems[0]) ++t->troubled;
  LifecyclePrint(step, stdout);
}

static int RemoveEntry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  return remove(path);
}

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  char scratch[512], host[600], drives[700], command[2048];
  LifecycleOffice office;
  Tally tally = {0, 0};
  int status, failed;
  if (argc == 2) {
    char* again[4];
    snprintf(scratch, sizeof scratch, "%s/zvkbx-lifecycle-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(scratch)) {
      perror("mkdtemp");
      return 1;
    }
    snprintf(drives, sizeof drives, "F=%s;Z=/", scratch);
    setenv("ZVKBX_DRIVES", drives, 1);
    again[0] = argv[0];
    again[1] = argv[1];
    again[2] = scratch;
    again[3] = NULL;
    execv(argv[0], again);
    perror("execv");
    nftw(scratch, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 1;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: %s ZVKBX_TOOL\n", argv[0]);
    return 2;
  }
  snprintf(scratch, sizeof scratch, "%s", argv[2]);
  snprintf(host, sizeof host, "%s/po", scratch);
  snprintf(command, sizeof command, "'%s' sample '%s'", argv[1], host);
  fflush(stdout);
  status = system(command);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "FAIL: %s exited with %d\n", command, status);
    nftw(scratch, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 1;
  }

  printf("\n==== the lifecycle again, through libzvkbx.so\n");
  office.host = host;
  office.win = "F:\\po\\";
  office.start = "start\\";
  failed = LifecycleRun(&office, Report, &tally);
  if (failed != 0 || tally.troubled != 0 || tally.steps != kSteps) {
    fprintf(stderr, "FAIL: %d of %d steps went wrong (result %d, %d steps expected)\n", tally.troubled, tally.steps,
            failed, kSteps);
    nftw(scratch, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 1;
  }

  /* Every member that both lifecycles archived, and every archived header
   * a receipt rewrote in place, decodes with its lengths and CRC. */
  printf("\n==== the archive\n");
  snprintf(command, sizeof command, "'%s' archive verify --all --start 'F:\\po\\start'", argv[1]);
  fflush(stdout);
  status = system(command);
  nftw(scratch, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "FAIL: %s exited with %d\n", command, status);
    return 1;
  }
  printf("\nall %d steps changed the files they should, and only those\n", tally.steps);
  return 0;
}
