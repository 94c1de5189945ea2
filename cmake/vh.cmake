# Helpers shared by every folder's CMakeLists.txt.
#
#   vh_library(<name> <sources...>)
#       One static library per subsystem folder, named after the folder
#       (base/rtl -> base_rtl), with the product's precompiled header, its
#       sources compiled in batches (batch.cmake).
#   vh_tests(<name> <sources...> [LIBS <libs...>])
#       The folder's one test program, <name>_tests.exe, linked with GoogleTest
#       and the test support folder; registered with CTest when tests can run on
#       this machine (64-bit only).
#   vh_test_options(<target>)
#       The compile options of the tests' own sources (vh_tests applies them).
#   vh_test_path(<variable> <path>)
#       <path> relative to the folder's build folder, where CTest runs the
#       folder's test program: a path to compile into a test without making
#       its objects depend on where the clone lies (which would defeat the
#       compiler cache).

include(${CMAKE_CURRENT_LIST_DIR}/productpch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/batch.cmake)

function(vh_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${VH_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC vh_options)
    vh_product_pch_use(${name})
    vh_product_batches_later(${name})
endfunction()

# The tests' own sources are compiled lightly, the code they test as the
# product is: -O0 (about a third of the compile time of -O2, which the product
# and its libraries keep; -Og cost half again as much, and the tests ran hardly
# faster for it, as the work they measure is the product's), the headers nearly every test includes come precompiled
# once (vh_testpch), and the files are compiled in batches (batch.cmake).
# -Wno-subobject-linkage: a batch includes the test files, and GCC warns about
# a type from an anonymous namespace used in an included file.
function(vh_test_options target)
    target_compile_options(${target} PRIVATE -O0 -Wno-subobject-linkage)
    target_precompile_headers(${target} REUSE_FROM vh_testpch)
    vh_test_batches_later(${target})
endfunction()

function(vh_test_path variable path)
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_BINARY_DIR} ${path})
    set(${variable} ${relative} PARENT_SCOPE)
endfunction()

# A live test program run against one test server of tools/peers (the
# script server, its port passed as VH_PEER_<peer>), which
# tools/peers/withpeers.py starts for it; further arguments go to the
# program. Needs Python 3 found in the caller's folder.
function(vh_peer_live_test name exe peer server)
    if(Python3_FOUND AND VH_RUN_TESTS)
        add_test(NAME ${name}
            COMMAND ${Python3_EXECUTABLE} ${VH_SOURCE_ROOT}/tools/peers/withpeers.py
                --peer ${peer}=${VH_SOURCE_ROOT}/tools/peers/${server}
                -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}>
                --gtest_color=no ${ARGN})
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endif()
endfunction()

# Against the test game server (tools/peers/gcpeer.py).
function(vh_gc_live_test name exe)
    vh_peer_live_test(${name} ${exe} gc gcpeer.py ${ARGN})
endfunction()

# Against the test auth server (tools/peers/authpeer.py).
function(vh_auth_live_test name exe)
    vh_peer_live_test(${name} ${exe} auth authpeer.py ${ARGN})
endfunction()

function(vh_tests name)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    set(exe ${name}_tests)
    add_executable(${exe} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} ${name} vh_testsupport)
    vh_test_options(${exe})
    if(VH_RUN_TESTS)
        add_test(NAME ${exe} COMMAND ${exe} --gtest_color=no)
        set_tests_properties(${exe} PROPERTIES TIMEOUT 600)
    endif()
endfunction()
