// The pump callback a program may install, on both hosts.
#pragma once

namespace zv::platform {

// Calls the installed pump callback, when there is one.
void RunPumpCallback();

}  // namespace zv::platform
