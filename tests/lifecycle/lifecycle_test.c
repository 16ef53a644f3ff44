/* A client of the mail system written in C99 on the public headers and the
 * exports of libzvkbx.so alone: on a post office that `zvkbx sample` wrote
 * (and on which the tool has already played the lifecycle once, through the
 * static library), it plays the life of a consignment again through the
 * shared library, and fails when a call answers wrongly or a step changes
 * a file it should not, or leaves one alone that it should change. Then the
 * archive both lifecycles wrote must verify.
 *
 * A second post office shows that the checks bite: between two steps the
 * sender's receipt record is taken away, and the one step whose files then
 * stay as they were (the receipt, which finds no record to mark) must be
 * the one step reported.
 *
 * Usage: test_lifecycle ZVKBX_TOOL. The post offices lie in a scratch
 * folder under $TMPDIR (else /tmp), mapped as drive F: through ZVKBX_DRIVES
 * for both programs. The library reads the drive map when it is loaded, so
 * the program starts itself again with the map in its environment (and the
 * scratch folder as its second argument).
 *
 * Built for Windows, the client loads zvkbxfwc.dll with LoadLibraryA and
 * takes every export by its ordinal (by_ordinal.h). The post offices are
 * then written beforehand by the tool on Linux (wine_lifecycle.sh), which
 * also verifies the archive afterwards; the client is given their Windows
 * folders: test_lifecycle F:\X\po F:\X\po2 */
#define _XOPEN_SOURCE 700

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <ftw.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <zvkbx/zvkbx.h>

#include "../../tools/zvkbx/sample/sample_lifecycle.h"

/* The steps of both runs: twelve with direct delivery (up to the listing),
 * fourteen with delivery reserved to the mail server (the Internet
 * sender's four included). */
#define kSteps 26
#define kStepReceiptRecord 5 /* the sender writes its .pot */
#define kStepReceipt 9       /* the addressee records the receipt into it */

typedef struct Tally {
  const char* host; /* the post office's host folder */
  int take_record;  /* take the .pot away after it is written */
  int steps, troubled, first_troubled;
} Tally;

static void Report(const LifecycleStep* step, void* context) {
  Tally* t = (Tally*)context;
  size_t k;
  ++t->steps;
  if (step->problems[0] && !t->troubled++) t->first_troubled = step->number;
  LifecyclePrint(step, stdout);
  if (!t->take_record || step->number != kStepReceiptRecord) return;
  for (k = 0; k < step->change_count; ++k) {
    const char* path = step->changes[k].path;
    size_t n = strlen(path);
    if (n > 4 && strcmp(path + n - 4, ".pot") == 0) {
      char host[1024];
      snprintf(host, sizeof host, "%s/%s", t->host, path);
      printf("    (the test removes %s)\n", path);
      remove(host);
    }
  }
}

#ifndef _WIN32
static int RemoveEntry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  return remove(path);
}

static int RunCommand(const char* command) {
  int status;
  fflush(stdout);
  status = system(command);
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return 1;
  fprintf(stderr, "FAIL: %s exited with %d\n", command, status);
  return 0;
}

#endif

/* The lifecycle played through the library on the post office in the
 * host folder `host`, `win` in Windows form. */
static int PlayOn(const char* host, const char* win, Tally* tally) {
  LifecycleOffice office;
  int failed;
  printf("\n==== the lifecycle again, through the library's exports, on %s\n", win);
  office.host = host;
  office.win = win;
  office.start = "start\\";
  tally->host = host;
  failed = LifecycleRun(&office, Report, tally);
  if (failed != tally->troubled || tally->steps != kSteps) {
    fprintf(stderr, "FAIL: %d steps, %d of them with problems, and the result %d (%d steps expected)\n",
            tally->steps, tally->troubled, failed, kSteps);
    return 0;
  }
  return 1;
}

static int Clean(const Tally* tally) {
  if (tally->troubled) {
    fprintf(stderr, "FAIL: %d of %d steps went wrong, the first %d\n", tally->troubled, tally->steps,
            tally->first_troubled);
    return 0;
  }
  printf("\nall %d steps changed the files they should, and only those\n", tally->steps);
  return 1;
}

static int OnlyReceiptFailed(const Tally* sabotaged) {
  if (sabotaged->troubled != 1 || sabotaged->first_troubled != kStepReceipt) {
    fprintf(stderr,
            "FAIL: without the receipt record, %d steps went wrong, the first %d (only step %d expected)\n",
            sabotaged->troubled, sabotaged->first_troubled, kStepReceipt);
    return 0;
  }
  printf("\nwithout the receipt record, step %d alone went wrong, as it should\n", kStepReceipt);
  return 1;
}

#ifdef _WIN32
#include "by_ordinal.h"

int main(int argc, char** argv) {
  Tally tally = {NULL, 0, 0, 0, 0};
  Tally sabotaged = {NULL, 1, 0, 0, 0};
  char win[2][300];
  int i;
  if (argc != 3) {
    fprintf(stderr, "usage: %s OFFICE_FOLDER SABOTAGED_OFFICE_FOLDER\n", argv[0]);
    return 2;
  }
  if (!LoadExportsByOrdinal("zvkbxfwc.dll")) return 1;
  for (i = 0; i < 2; ++i) snprintf(win[i], sizeof win[i], "%s\\", argv[i + 1]);
  if (!PlayOn(argv[1], win[0], &tally) || !Clean(&tally)) return 1;
  if (!PlayOn(argv[2], win[1], &sabotaged) || !OnlyReceiptFailed(&sabotaged)) return 1;
  return 0;
}
#else
/* A sample post office in scratch/NAME (drive F:), and the lifecycle
 * played on it through the library. */
static int Play(const char* tool, const char* scratch, const char* name, Tally* tally) {
  char host[600], win[64], command[2048];
  snprintf(host, sizeof host, "%s/%s", scratch, name);
  snprintf(command, sizeof command, "'%s' sample '%s'", tool, host);
  if (!RunCommand(command)) return 0;
  snprintf(win, sizeof win, "F:\\%s\\", name);
  return PlayOn(host, win, tally);
}

static int Check(const char* tool, const char* scratch) {
  Tally tally = {NULL, 0, 0, 0, 0};
  Tally sabotaged = {NULL, 1, 0, 0, 0};
  char command[2048];
  if (!Play(tool, scratch, "po", &tally) || !Clean(&tally)) return 0;

  /* Every member that both lifecycles archived, and every archived header
   * a receipt rewrote in place, decodes with its lengths and CRC. */
  printf("\n==== the archive\n");
  snprintf(command, sizeof command, "'%s' archive verify --all -C 'F:\\po\\start'", tool);
  if (!RunCommand(command)) return 0;

  return Play(tool, scratch, "po2", &sabotaged) && OnlyReceiptFailed(&sabotaged);
}

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  char scratch[512], drives[700];
  int ok;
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
  ok = Check(argv[1], argv[2]);
  nftw(argv[2], RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return ok ? 0 : 1;
}
#endif
