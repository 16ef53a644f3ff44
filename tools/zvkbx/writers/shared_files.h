// Files of the post office that more than one writer updates: the user
// registry (pkbx.usr, pkbx.ses, pkbx.acc), the gateway address directories
// and pkbx.xmd, pkbx.emi and pskbx.ini. Several administrators, or several
// runs of the tool from one script, may change them at the same moment;
// each read-modify-write takes a turn on its files so that no writer reads
// a copy another writer is about to replace.
//
// The turn on a file is a write lock on the whole file (offset 0 "to the
// end", as the library's own writers lock the files they share), taken by
// single attempts without waiting with the library's short random pauses
// between them. The file is then replaced by a scratch file renamed over
// its name, so the lock stays with the old file: a writer that got the lock
// checks that the name still leads to the file it locked, and starts again
// with the new file when it does not. The locks belong to the open file, so
// the system drops them when their holder dies; no lock file is left
// behind and no name is added to the post office's folders.
//
// A missing file cannot be locked: it is first created in its empty form
// (renamed into place only when no other writer created it meanwhile) and
// then taken like any other. Readers see the empty form until the turn's
// own content replaces it; a turn that fails removes the empty form it
// made.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zvtool {

struct SharedFile {
  std::string path;        // Windows form
  std::string empty_form;  // the file as created when it is missing (an empty record set)
  std::string bytes;       // its content under the turn; what `write` replaces it with
  bool write = false;      // set by the change: replace the file with `bytes`
};

// Changes the files in place; false with the reason in `error` leaves
// every file as it was.
using SharedChange = std::function<bool(std::vector<SharedFile>& files, std::string& error)>;

// Takes the turn on every file, in the order given (every writer of a set
// of files names them in one order), reads them, runs `change`, replaces
// each file it marked, whole and in the order given, and ends the turn.
// False with a message in `error` when a turn is not had within the
// attempts (another writer holds the file), a file cannot be opened, read
// or replaced, or `change` refuses; nothing is changed then, except that
// files replaced before a later one failed stay replaced.
bool UpdateSharedFiles(std::vector<SharedFile>& files, const SharedChange& change, std::string& error);

// Renames the file `path` to `new_name` in its folder (RenameInPlace)
// under its turn: a writer that holds the file is waited for, as another
// writer would wait, so that its replacement is not put under the old name
// beside the renamed file. False with a message in `error` when the turn
// is not had within the attempts or the rename fails; the file keeps its
// name then.
bool RenameUnderTurn(const std::string& path, const std::string& new_name, std::string& error);

// Attempts at the lock of one file before the writer gives up: with the
// pauses between them, about ten seconds.
inline constexpr int kTurnAttempts = 5000;
// Sets the attempts of every later turn (a test's short wait); 0 restores
// kTurnAttempts.
void SetTurnAttempts(int attempts);

}  // namespace zvtool
