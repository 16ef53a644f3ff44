#include "writers/shared_files.h"

#include "frame/wait_lock.h"
#include "platform/platform.h"
#include "writers/whole_files.h"

namespace zvtool {
namespace {

namespace platform = zv::platform;
namespace frame = zv::frame;

int g_attempts = kTurnAttempts;

bool SameFile(const platform::FileStatus& a, const platform::FileStatus& b) {
  return a.device == b.device && a.file_number == b.file_number;
}

// The turn held on one file.
struct Turn {
  int handle = -1;
  bool made = false;       // the file is the empty form this writer created
  bool replaced = false;   // the turn's content is in place
};

enum class Taken { kHeld, kBusy, kFailed };

// Creates the missing file `f` in its empty form, under a scratch name
// renamed into place only where no file is. 1 created (`made` tells which
// file it is), 0 another writer created it first, -1 failed.
int CreateEmptyForm(const SharedFile& f, platform::FileStatus& made, std::string& error) {
  char temp[260];
  if (!platform::TempNameBeside(f.path.c_str(), temp, sizeof temp)) {
    error = "path too long: " + f.path;
    return -1;
  }
  int h = platform::Open(temp, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive |
                                   platform::kOpenBinary);
  if (h < 0) {
    error = "cannot create " + f.path + ErrorText();
    return -1;
  }
  const auto size = static_cast<std::uint32_t>(f.empty_form.size());
  bool ok = (size == 0 || platform::Write(h, f.empty_form.data(), size) == static_cast<int>(size)) &&
            platform::Flush(h) == 0 && platform::FStat(h, made) == 0;
  ok = platform::Close(h) == 0 && ok;
  if (ok && platform::Rename(temp, f.path.c_str()) == 0) return 1;
  const int err = platform::Error();
  platform::RemoveFile(temp);
  platform::SetError(err);
  platform::FileStatus there;
  if (ok && err == platform::kErrAccess && platform::Stat(f.path.c_str(), there) == 0) return 0;  // created meanwhile
  platform::SetError(err);
  error = "cannot create " + f.path + ErrorText();
  return -1;
}

// Removes the empty form `made` that this writer created for a turn it
// then did not get, when it can still be had and is still that file: under
// its lock nobody else is writing it. Otherwise it is left to the writer
// that holds it, who replaces it.
void RemoveMadeForm(const SharedFile& f, const platform::FileStatus& made) {
  const int err = platform::Error();
  int h = platform::Open(f.path.c_str(), platform::kOpenReadWrite | platform::kOpenBinary);
  if (h >= 0) {
    platform::FileStatus locked, named;
    if (frame::LockRegion(f.path.c_str(), h, 0, frame::kLockToTheEnd) && platform::FStat(h, locked) == 0 &&
        platform::Stat(f.path.c_str(), named) == 0 && SameFile(locked, named) && SameFile(locked, made))
      platform::RemoveFile(f.path.c_str());
    platform::Close(h);
  }
  platform::SetError(err);
}

// Locks the whole of the open file `h` of `path`, with attempts as the
// library's writers make them; the handle is closed unless it is held.
Taken LockWithAttempts(const std::string& path, int h, int& budget, std::string& error) {
  while (!frame::LockRegion(path.c_str(), h, 0, frame::kLockToTheEnd)) {
    const int err = platform::Error();
    if (err != platform::kErrAccess || !frame::NextAttempt(budget)) {
      platform::Close(h);
      platform::SetError(err);
      if (err == platform::kErrAccess) return Taken::kBusy;
      error = "cannot lock " + path + ErrorText();
      return Taken::kFailed;
    }
  }
  return Taken::kHeld;
}

// Takes the turn on `f`: its lock, on the file its name leads to.
Taken TakeOnce(const SharedFile& f, Turn& turn, int& budget, platform::FileStatus& made, bool& created,
               std::string& error) {
  auto busy = [&] {
    error = f.path + " is busy: another writer has held it for too long; nothing was changed";
    return Taken::kBusy;
  };
  for (;;) {
    int h = platform::Open(f.path.c_str(), platform::kOpenReadWrite | platform::kOpenBinary);
    if (h < 0) {
      if (platform::Error() != platform::kErrNoEnt) {
        error = "cannot open " + f.path + " to change it" + ErrorText();
        return Taken::kFailed;
      }
      int r = CreateEmptyForm(f, made, error);
      if (r < 0) return Taken::kFailed;
      created = created || r == 1;
      if (r == 0 && !frame::NextAttempt(budget)) return busy();
      continue;
    }
    const Taken lock = LockWithAttempts(f.path, h, budget, error);
    if (lock != Taken::kHeld) return lock == Taken::kBusy ? busy() : lock;
    platform::FileStatus locked, named;
    if (platform::FStat(h, locked) == 0 && platform::Stat(f.path.c_str(), named) == 0 && SameFile(locked, named)) {
      turn.handle = h;
      turn.made = created && SameFile(locked, made);
      return Taken::kHeld;
    }
    // Replaced (or removed) while this writer waited: the name is taken
    // again.
    platform::Close(h);
    if (!frame::NextAttempt(budget)) return busy();
  }
}

Taken TakeTurn(const SharedFile& f, Turn& turn, int& budget, std::string& error) {
  platform::FileStatus made;
  bool created = false;
  const Taken taken = TakeOnce(f, turn, budget, made, created, error);
  if (taken != Taken::kHeld && created) RemoveMadeForm(f, made);
  return taken;
}

bool ReadHeld(int h, SharedFile& f, std::string& error) {
  f.bytes.clear();
  if (platform::Seek(h, 0, platform::kSeekSet) != 0) {
    error = "cannot read " + f.path + ErrorText();
    return false;
  }
  char buf[8192];
  int n;
  while ((n = platform::Read(h, buf, sizeof buf)) > 0) f.bytes.append(buf, static_cast<std::size_t>(n));
  if (n == 0) return true;
  error = "cannot read " + f.path + ErrorText();
  return false;
}

// Ends the turns; the empty forms made for a turn that put nothing in
// their place are removed while their lock is still held.
void EndTurns(const std::vector<SharedFile>& files, std::vector<Turn>& turns) {
  for (std::size_t i = 0; i < turns.size(); ++i) {
    if (turns[i].handle < 0) continue;
    if (turns[i].made && !turns[i].replaced) platform::RemoveFile(files[i].path.c_str());
    platform::Close(turns[i].handle);
    turns[i].handle = -1;
  }
}

}  // namespace

bool RenameUnderTurn(const std::string& path, const std::string& new_name, std::string& error) {
  int budget = g_attempts;
  for (;;) {
    int h = platform::Open(path.c_str(), platform::kOpenReadWrite | platform::kOpenBinary);
    if (h < 0) {
      // A file no writer can open to write is renamed as it is.
      if (platform::Error() == platform::kErrAccess && platform::RenameInPlace(path.c_str(), new_name.c_str()) == 0)
        return true;
      error = "cannot rename " + path + ErrorText();
      return false;
    }
    const Taken lock = LockWithAttempts(path, h, budget, error);
    if (lock == Taken::kBusy) {
      error = path + " is busy: a writer has held it for too long; it was not renamed";
      return false;
    }
    if (lock == Taken::kFailed) return false;
    platform::FileStatus locked, named;
    if (platform::FStat(h, locked) == 0 && platform::Stat(path.c_str(), named) == 0 && SameFile(locked, named)) {
      const bool renamed = platform::RenameInPlace(path.c_str(), new_name.c_str()) == 0;
      if (!renamed) error = "cannot rename " + path + " to " + new_name + ErrorText();
      platform::Close(h);
      return renamed;
    }
    // Replaced by a writer while this one waited: its new file is taken.
    platform::Close(h);
    if (!frame::NextAttempt(budget)) {
      error = path + " is busy: a writer has held it for too long; it was not renamed";
      return false;
    }
  }
}

void SetTurnAttempts(int attempts) { g_attempts = attempts > 0 ? attempts : kTurnAttempts; }

bool UpdateSharedFiles(std::vector<SharedFile>& files, const SharedChange& change, std::string& error) {
  std::vector<Turn> turns(files.size());
  bool ok = true;
  for (std::size_t i = 0; ok && i < files.size(); ++i) {
    files[i].write = false;
    int budget = g_attempts;
    ok = TakeTurn(files[i], turns[i], budget, error) == Taken::kHeld && ReadHeld(turns[i].handle, files[i], error);
  }
  ok = ok && change(files, error);
  for (std::size_t i = 0; ok && i < files.size(); ++i) {
    if (!files[i].write) continue;
    if (platform::ReplaceWholeFile(files[i].path.c_str(), files[i].bytes.data(), files[i].bytes.size()) != 0) {
      error = "cannot write " + files[i].path + ErrorText();
      ok = false;
    } else {
      turns[i].replaced = true;
    }
  }
  EndTurns(files, turns);
  return ok;
}

}  // namespace zvtool
