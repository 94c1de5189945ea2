# Test files compiled in batches, shared by the product's build and the native
# sanitizer build (tools/sanitize).
#
#   vh_test_batches_later(<target>)
#       Once every folder has added its sources to the test program <target>,
#       its test files are compiled VH_TEST_BATCH at a time, each batch one
#       translation unit: most of a test file's cost is the GoogleTest and
#       standard library code every file instantiates again.
#
# Each batch file includes its test files by their path under the source
# root, found through the include path, so that a batch compiles to the same
# object in every clone (the compiler cache serves another clone's objects;
# CMake's own unity files name absolute paths). Only test files (*_test.cpp)
# are batched: a batched file is marked a header for its whole folder, and a
# fake or stand-in may be a library's source there too; a test file that two
# programs of a folder share is in a batch of each. Files made in the build
# folder compile alone, and so do those below.
set(VH_TEST_BATCH 8 CACHE STRING "Test files compiled as one translation unit")

set(VH_TEST_FILES_ALONE
    # Each includes a generated table or fixture that another test file of its
    # program includes too.
    base/rtl/exe/exearchiveopen_test.cpp
    engine/gr/grcloud_test.cpp
    engine/gr/grlightning_test.cpp
    engine/gr/grmatrix_test.cpp
    engine/gr/grstreak_test.cpp
    engine/gr/grtrans_test.cpp
    engine/gr/grview_test.cpp
    engine/gr/dx9/dxshaderbinary_test.cpp
    engine/sound/sndutility_test.cpp
    engine/text/textencode_test.cpp
    engine/text/textfixup_test.cpp
    engine/text/textparse_test.cpp
    game/cinematic/cinescript_test.cpp
    game/download/dnstart_test.cpp
    # Includes the window header before <windows.h> and undoes its DrawText
    # macro: a file of the same batch including <windows.h> first would rename
    # the method.
    base/os/win32/oswindow_test.cpp
    # Its pixel helpers have the names of ctl_dx9_test.cpp's.
    engine/controls/ctlslider_dx9_test.cpp
    # Another file's "using namespace" makes its names ambiguous here.
    engine/map/path/pathbuild_test.cpp
    # Its picture constants have the names of uictl_dx9_test.cpp's.
    game/ui/controls/uictlform_dx9_test.cpp
    # The message header's item constants are defined again by the item
    # constants' header.
    game/item/itemmsg_test.cpp
    # Its frame headers must come before what another file of the program
    # includes.
    game/main/mainscript_test.cpp)

function(vh_test_batches_later target)
    # A deferred call's arguments are read when it runs: the name goes in as text.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vh_test_batches [[${target}]])")
endfunction()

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
        elseif(source MATCHES "_test\\.cpp$")
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
            file(RELATIVE_PATH relative ${VH_SOURCE_ROOT} ${path})
            string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
            if(NOT relative MATCHES "^\\.\\./" AND NOT in_build EQUAL 0
                    AND NOT relative IN_LIST VH_TEST_FILES_ALONE)
                string(APPEND text "#include \"${relative}\"\n")
                list(APPEND members ${path})
                math(EXPR count "${count} + 1")
                if(count EQUAL VH_TEST_BATCH)
                    set(flush TRUE)
                endif()
            endif()
        endif()
        if(flush AND count GREATER 0)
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
