/* The life of a consignment on a post office, played through the exports
 * of the library as the programs of the mail system call them: the
 * sender's client writes a consignment into the addressee's mailbox and
 * archives its copy, the addressee's client reads it, records the receipt,
 * sets a status bit and finds its saved listing; a second run, with
 * delivery reserved to the mail server, sends the confirmations through the
 * output queue, for a local sender and for an Internet sender.
 *
 * Plain C (C99) on the public headers alone, so that the same lifecycle
 * runs in `zvkbx sample` and in a C client built against libzvkbx.so.
 *
 * Each step takes a snapshot of every file under the post office's host
 * folder (size, modification time, content) before and after its calls and
 * compares the files that changed with the files the step should change;
 * a file changed beyond those, or one of those left alone, is a problem of
 * the step, as is an answer or a field the calls did not give as they
 * should.
 *
 * The post office is the one `zvkbx sample` writes: the users 0000002A
 * (NOVAKOVA, Jana Novakova, who has an Internet address) and 00000007
 * (SVOBODA, Petr Svoboda) with mailboxes in the post office folder; the
 * lifecycle adds the folder docs/ (the sender's own files) beside the
 * post office's folders. */
#ifndef ZVKBX_SAMPLE_LIFECYCLE_H
#define ZVKBX_SAMPLE_LIFECYCLE_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LifecycleOffice {
  const char* host;  /* host folder of the post office (no final slash) */
  const char* win;   /* the same folder in Windows form, ending with a backslash */
  const char* start; /* its start-up folder, relative to win, ending with a backslash ("start\") */
} LifecycleOffice;

/* One file that a step changed: '+' added, '~' changed, '-' removed; its
 * path below the post office's host folder ("post/00000007/0000012c.zas")
 * and its size afterwards (before, when removed). */
typedef struct LifecycleChange {
  char kind;
  char path[512];
  long size;
} LifecycleChange;

typedef struct LifecycleStep {
  int number;                     /* from 1 */
  const char* program;            /* which program acts */
  const char* calls;              /* what it called, one line each */
  const LifecycleChange* changes; /* what changed on disk, by path */
  size_t change_count;
  const char* problems; /* one line each; empty when the step went as it should */
} LifecycleStep;

typedef void (*LifecycleReport)(const LifecycleStep* step, void* context);

/* Runs both runs of the lifecycle on the post office, reporting each step
 * as it ends. The number of steps with problems; -1 when the lifecycle
 * could not start (no post office readable, no memory). Leaves the session
 * of the last program in force, with the extended GEM record that was
 * installed when it was called. */
int LifecycleRun(const LifecycleOffice* office, LifecycleReport report, void* context);

/* A report that prints each step to the FILE* `context`. */
void LifecyclePrint(const LifecycleStep* step, void* context);

#ifdef __cplusplus
}
#endif

#endif
