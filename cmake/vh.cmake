# Helpers shared by every folder's CMakeLists.txt.
#
#   vh_library(<name> <sources...>)
#       One static library per subsystem folder, named after the folder
#       (base/rtl -> base_rtl).
#   vh_tests(<name> <sources...> [LIBS <libs...>])
#       The folder's one test program, <name>_tests.exe, linked with GoogleTest
#       and the test support folder; registered with CTest when tests can run on
#       this machine (64-bit only).

function(vh_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${VH_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC vh_options)
endfunction()

function(vh_tests name)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    set(exe ${name}_tests)
    add_executable(${exe} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} ${name} vh_testsupport)
    if(VH_RUN_TESTS)
        add_test(NAME ${exe} COMMAND ${exe} --gtest_color=no)
        set_tests_properties(${exe} PROPERTIES TIMEOUT 600)
    endif()
endfunction()
