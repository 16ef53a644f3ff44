# Writes the module-definition file of the DLL from the one export table.
#   cmake -DTABLE=src/exports/export_table.cpp -DOBJECTS=a.obj|b.obj -DNM=nm
#         -DDLL=zvkbxfwc.dll -DOUT=zvkbxfwc.def -P export_def.cmake
# Ordinals and names are the ZV_EXPORT rows of the table; the __stdcall
# decoration of each name (name@bytes of arguments) is read from the
# compiled objects, so no list is kept by hand. The DLL is linked with
# --kill-at: it exports the undecorated names at their ordinals, and its
# import library resolves the decorated names a caller's compiler asks for.
cmake_minimum_required(VERSION 3.25)
file(READ "${TABLE}" table)
string(REGEX MATCHALL "ZV_EXPORT\\([0-9]+, *[A-Za-z0-9_]+\\)" rows "${table}")
if(NOT rows)
  message(FATAL_ERROR "no ZV_EXPORT rows in ${TABLE}")
endif()

string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND "${NM}" --defined-only ${objects} OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the library's objects")
endif()

set(text "; The exports of ${DLL}: written at build time from src/exports/export_table.cpp.\n")
string(APPEND text "LIBRARY ${DLL}\nEXPORTS\n")
set(seen "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "ZV_EXPORT\\(([0-9]+), *([A-Za-z0-9_]+)\\)" "\\1;\\2" pair "${row}")
  list(GET pair 0 ordinal)
  list(GET pair 1 name)
  if(name IN_LIST seen)
    message(FATAL_ERROR "${name} is in the export table twice")
  endif()
  list(APPEND seen ${name})
  string(REGEX MATCH "[0-9a-fA-F]+ T _${name}@([0-9]+)\n" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${name} (ordinal ${ordinal}) is not defined as a __stdcall function")
  endif()
  string(APPEND text "  ${name}@${CMAKE_MATCH_1} @${ordinal}\n")
endforeach()

# Written only when it changes, so that the DLL is not linked again for
# nothing.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
