// The ordinal table of the exports: ordinal, name and function of every
// export the library implements. The mail system's programs reach the
// exports by these fixed ordinals; ordinals from 2000 up are our own
// additions.
#pragma once

#include <cstdint>
#include <span>

namespace zv::exports {

using AnyFunction = void (*)();

struct ExportEntry {
  std::uint32_t ordinal;
  const char* name;
  AnyFunction function;
};

std::span<const ExportEntry> ExportTable();
const ExportEntry* FindExport(std::uint32_t ordinal);

}  // namespace zv::exports
