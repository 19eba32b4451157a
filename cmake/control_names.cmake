# cmake -DROOT=DIR -DFOLDERS=A|B|... -DOUTPUT=FILE -P control_names.cmake
# Writes FILE: every string literal of the sources under ROOT/A, ROOT/B... that reads
# as a name, each a C string literal on a line of its own, sorted and once. Controls
# are named from these literals, alone or joined ("ebOther" + "Button") or numbered
# ("BTN_WELL" + n): qdxhost checks the names of --press against them before a run, so
# that a name no window can have stops the run before any window acts.
string(REPLACE "|" ";" folders "${FOLDERS}")
set(names)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  foreach(file IN LISTS files)
    file(READ "${file}" text)
    string(REGEX MATCHALL "\"[A-Za-z_][A-Za-z0-9_]*\"" literals "${text}")
    list(APPEND names ${literals})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(JOIN names ",\n" body)
set(content "// Made by cmake/control_names.cmake from the sources; do not edit.\n${body},\n")
# Written only when changed, so that what includes it is not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
