// Host errno values and the run-time numbers the mail system's programs
// expect. Most coincide on Linux; the ones that differ are the conditions a
// Windows file server reports as "access denied" (a locked region, a folder
// opened as a file, no permission) or "not found" (a missing folder on the
// way).
#include <cerrno>

#include "platform/errors.h"
#include "platform/platform.h"

namespace zv::platform {

int MapHostError(int host_errno) {
  switch (host_errno) {
    case 0:
      return 0;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrNoEnt;
    case EACCES:
    case EPERM:
    case EAGAIN:
    case EISDIR:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EDEADLK:
      return kErrAccess;
    case EBADF:
      return kErrBadF;
    case ENOMEM:
      return kErrNoMem;
    case EEXIST:
    case ENOTEMPTY:
      return kErrExist;
    case EINVAL:
    case EOVERFLOW:
    case ESPIPE:
      return kErrInval;
    case EMFILE:
    case ENFILE:
      return kErrMFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrNoSpc;
    case EIO:
      return 5;
    case EXDEV:
      return 18;
    default:
      return UnknownHostError(host_errno);
  }
}

}  // namespace zv::platform
