/*
 * Keeps one process-wide callback with its context; installing another replaces both, and a null
 * callback makes running do nothing.
 */
#include "platform/pump.h"

#include "platform/platform.h"

namespace zv::platform {
namespace {
PumpCallback g_pump = nullptr;
void* g_pump_context = nullptr;
}  // namespace

void SetPumpCallback(PumpCallback callback, void* context) {
  g_pump = callback;
  g_pump_context = context;
}

void RunPumpCallback() {
  if (g_pump) g_pump(g_pump_context);
}

}  // namespace zv::platform
