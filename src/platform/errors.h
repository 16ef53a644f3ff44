// What the hosts' error maps share.
#pragma once

namespace zv::platform {

// A host code the map does not know: handed to the reporter (the frame
// traces it), and reported as access denied (13).
int UnknownHostError(int host_error);

}  // namespace zv::platform
