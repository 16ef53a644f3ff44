# The DLL exports exactly the export table: every ZV_EXPORT row of
# src/exports/export_table.cpp at its ordinal under its undecorated name,
# nothing else; and it imports from the system's DLLs alone.
#   cmake -DDLL=zvkbxfwc.dll -DTABLE=export_table.cpp -DOBJDUMP=objdump -P check_dll_exports.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${TABLE}" table)
string(REGEX MATCHALL "ZV_EXPORT\\([0-9]+, *[A-Za-z0-9_]+\\)" rows "${table}")
set(expected "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "ZV_EXPORT\\(([0-9]+), *([A-Za-z0-9_]+)\\)" "\\1 \\2" pair "${row}")
  list(APPEND expected "${pair}")
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

# The export name table: its lines read "\t[  41] zvName", the index into
# the export address table, which is the ordinal less the ordinal base.
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" base_line "${dump}")
if(NOT base_line)
  message(FATAL_ERROR "${DLL} has no export table")
endif()
set(base ${CMAKE_MATCH_1})
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
string(SUBSTRING "${dump}" ${at} -1 names)
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [A-Za-z0-9_@]+" lines "${names}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "\t\\[ *([0-9]+)\\] ([A-Za-z0-9_@]+)" "\\1;\\2" pair "${line}")
  list(GET pair 0 index)
  list(GET pair 1 name)
  math(EXPR ordinal "${index} + ${base}")
  list(APPEND found "${ordinal} ${name}")
endforeach()
list(SORT expected COMPARE NATURAL)
list(SORT found COMPARE NATURAL)
if(NOT expected STREQUAL found)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "exports differ from the table\n  missing: ${missing}\n  not in the table: ${extra}")
endif()
list(LENGTH found count)

# Imports: the system's own DLLs alone (the run-time libraries are linked
# in).
string(REGEX MATCHALL "DLL Name: [A-Za-z0-9_.-]+" imports "${dump}")
set(allowed KERNEL32.DLL USER32.DLL MPR.DLL MSVCRT.DLL)
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${import}")
  string(TOUPPER "${name}" name)
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "${DLL} imports ${name}; only ${allowed} are expected")
  endif()
endforeach()
message(STATUS "${count} exports at their ordinals; imports: ${imports}")
