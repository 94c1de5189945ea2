# Helpers shared by every folder's CMakeLists.txt.
#
#   vh_library(<name> <sources...>)
#       One static library per subsystem folder, named after the folder
#       (base/rtl -> base_rtl).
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

function(vh_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${VH_SOURCE_ROOT})
    target_link_libraries(${name} PUBLIC vh_options)
endfunction()

# The tests' own sources are compiled lightly, the code they test as the
# product is: -Og (about half the compile time of -O2, which the product and
# its libraries keep), and the headers nearly every test includes come
# precompiled once (vh_testpch, below). A program's test files are compiled
# VH_TEST_BATCH at a time, each batch one translation unit: most of a test
# file's cost is the GoogleTest, standard library and <windows.h> code every
# file instantiates again. A file that cannot share a unit with others (macros
# set before an include) sets SKIP_UNITY_BUILD_INCLUSION in its folder.
# -Wno-subobject-linkage: a batch includes the test files, and GCC warns about
# a type from an anonymous namespace used in an included file.
set(VH_TEST_BATCH 8 CACHE STRING "Test files compiled as one translation unit")
function(vh_test_options target)
    target_compile_options(${target} PRIVATE -Og -Wno-subobject-linkage)
    target_precompile_headers(${target} REUSE_FROM vh_testpch)
    # After every folder has added its sources to the program (a deferred
    # call's arguments are read when it runs: the name goes in as text).
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vh_test_batches [[${target}]])")
endfunction()

# The batches of a test program. Each batch file includes its test files by
# their path under the source root, found through the include path, so that
# a batch compiles to the same object in every clone (the compiler cache
# serves another clone's objects; CMake's own unity files name absolute
# paths). Files made in the build folder compile alone.
function(vh_test_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(text "")
    set(members "")
    set(count 0)
    set(index 0)
    foreach(source IN LISTS sources ITEMS "")
        set(flush FALSE)
        if(source STREQUAL "")
            set(flush TRUE)  # the end of the list
        elseif(source MATCHES "\\.cpp$")
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
            file(RELATIVE_PATH relative ${VH_SOURCE_ROOT} ${path})
            get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
            if(NOT relative MATCHES "^\\.\\./" AND NOT skip)
                string(APPEND text "#include \"${relative}\"\n")
                list(APPEND members ${path})
                math(EXPR count "${count} + 1")
                if(count EQUAL VH_TEST_BATCH)
                    set(flush TRUE)
                endif()
            endif()
        endif()
        if(flush AND count GREATER 1)
            set(batch ${binary_dir}/CMakeFiles/${target}.dir/batch_${index}.cpp)
            file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
            set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
            target_sources(${target} PRIVATE ${batch})
            math(EXPR index "${index} + 1")
        endif()
        if(flush)
            set(text "")
            set(members "")
            set(count 0)
        endif()
    endforeach()
endfunction()

function(vh_test_path variable path)
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_BINARY_DIR} ${path})
    set(${variable} ${relative} PARENT_SCOPE)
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
