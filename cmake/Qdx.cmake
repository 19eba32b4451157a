# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# qdx_add_subdirectories(a b c): adds the listed sub-folders that exist.
function(qdx_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# qdx_add_deliverable(NAME SOURCES ... LIBS ...): a COM in-process server library
# ("NAME.so" in build/lib). Only the four Dll* entry points are exported, unless MAP
# names a version script of the library's own.
function(qdx_add_deliverable name)
  cmake_parse_arguments(ARG "" "MAP" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_MAP)
    set(ARG_MAP ${CMAKE_SOURCE_DIR}/cmake/deliverable.map)
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qdxplatform)
  target_link_options(${name} PRIVATE -Wl,--no-undefined
                      -Wl,--version-script=${ARG_MAP})
endfunction()

# qdx_add_static(NAME SOURCES ... LIBS ...): code linked into several deliverables.
function(qdx_add_static name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} qdxplatform)
endfunction()

# qdx_unity_tests(TARGET): the test program's sources compile in batches, one
# translation unit each, so that GoogleTest, Qt and the project's headers are parsed
# once a batch rather than once a file (QDX_UNITY_TESTS=OFF compiles them one by one).
function(qdx_unity_tests target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${QDX_UNITY_TESTS}
                        UNITY_BUILD_BATCH_SIZE ${QDX_UNITY_TESTS_BATCH})
endfunction()

# qdx_add_test(NAME SOURCES ... LIBS ...): a GoogleTest executable whose cases are
# registered with CTest one by one; each case runs in a process of its own with a
# private QDX_ROOT tree and the offscreen Qt platform (see tests/common/test_main.cpp).
function(qdx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qdx_unity_tests(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qdx_test_main GTest::gmock)
  set(environment)
  if(QDX_SANITIZE)
    # Leak detection stays on; what system libraries keep for the process's life is
    # suppressed by library name. Programs the tests run inherit the setting.
    set(environment ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300 ${environment})
endfunction()

# qdx_version_note(OUT major minor release build): assembles, at configure time, an
# object holding the ELF note ".note.qdx.version" (name "QDX", type 1, four 32-bit
# numbers) and sets OUT to its path. ELF files have no version resource; every linked
# program and library carries this note instead (GetFileVersion reads it).
function(qdx_version_note out major minor release build)
  set(base ${CMAKE_BINARY_DIR}/version-notes/qdx_version_${major}_${minor}_${release}_${build})
  if(NOT EXISTS ${base}.o)
    file(WRITE ${base}.s
         "  .section .note.qdx.version,\"a\",@note\n  .balign 4\n  .long 4, 16, 1\n"
         "  .asciz \"QDX\"\n  .long ${major}, ${minor}, ${release}, ${build}\n"
         "  .section .note.GNU-stack,\"\",@progbits\n")
    execute_process(COMMAND ${CMAKE_C_COMPILER} -c ${base}.s -o ${base}.o RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot assemble the version note")
    endif()
  endif()
  set(${out} ${base}.o PARENT_SCOPE)
endfunction()
