// The entry point of zvkbxfwc.dll. Attached to a process, the library looks
// for its trace file ("c:\zv32kbx.err") and switches tracing on when it is
// there; the session state keeps its defaults until the caller sets it.
// Detaching does nothing; attaching always succeeds.
#include <windows.h>

#include "frame/trace.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) zv::frame::AttachTracing();
  return TRUE;
}
