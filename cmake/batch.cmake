# Sources compiled in batches, shared by the product's build and the native
# sanitizer build (tools/sanitize): several files of one target are included
# by one generated file and compiled as one translation unit. Most of a file's
# compile time is the headers it parses (the precompiled header's load, the
# project's own headers) and, in a test, the GoogleTest and standard library
# code every file instantiates again.
#
#   vh_test_batches_later(<target>)
#       Once every folder has added its sources to the test program <target>,
#       its test files are compiled VH_TEST_BATCH at a time.
#   vh_product_batches_later(<target>)
#       Once every folder has added its sources to the library or program
#       <target>, its own sources are compiled in batches of about
#       VH_PRODUCT_BATCH_BYTES of source each, in the order they are listed.
#       At the end of configuring, tools/checks/check_batch_names.py reads every
#       batched file of each such target and fails the configure step when
#       two files of one target define the same file-local name (the
#       batch_names/ lists in the build folder name them).
#
# Each batch file includes its files by their path under the source root,
# found through the include path, so that a batch compiles to the same object
# in every clone (the compiler cache serves another clone's objects; CMake's
# own unity files name absolute paths). A batched file is marked a header for
# its whole folder: a test file that two programs of a folder share is in a
# batch of each, and a product file that two targets of a folder compile
# compiles alone. Files made in the build folder compile alone, and so do
# those with compile options, definitions or precompiled-header settings of
# their own and those listed below.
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

set(VH_PRODUCT_BATCH_BYTES 120000 CACHE STRING
    "About how many bytes of a target's own sources one translation unit compiles")

set(VH_PRODUCT_FILES_ALONE
    # Includes its class header before <windows.h> and undoes its DrawText
    # macro: a file of the same batch including <windows.h> first would
    # rename the method.
    base/os/win32/oswindow.cpp
    # The fuzz targets of the message connections link their own copy
    # (tools/fuzz/CMakeLists.txt): the library's must come as this file alone.
    base/services/bignum.cpp)

# Libraries that compile file by file: those whose files a test's fake
# defines again (testsupport/fakegr.cpp, faketext.cpp, the fakes of
# game/ui/controls' tests), and those whose files call into them from the
# test programs that link the fakes. Such a program takes each file of the
# library as it needs it, and a batch would bring a faked file in beside the
# fake (its functions defined twice) or a file whose calls the program does
# not link. (A file of such a library that calls a library its own only names,
# as engine/controls/ctlmodel.cpp calls the model library, is thereby alone
# too.)
set(VH_PRODUCT_LIBRARIES_UNBATCHED
    engine_gr engine_text engine_frame engine_controls game_const game_ui_controls)

function(vh_product_batches_later target)
    if(target IN_LIST VH_PRODUCT_LIBRARIES_UNBATCHED)
        return()
    endif()
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vh_product_batches [[${target}]])")
    set_property(GLOBAL APPEND PROPERTY VH_PRODUCT_BATCHED_TARGETS ${target})
    get_property(checking GLOBAL PROPERTY VH_PRODUCT_BATCH_CHECK)
    if(NOT checking)
        set_property(GLOBAL PROPERTY VH_PRODUCT_BATCH_CHECK ON)
        # Deferred after the first target's batches: it runs after every
        # target deferred before it, and the later ones defer theirs now.
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vh_product_batch_check_later)")
    endif()
endfunction()

# In <variable>: "" when <source> of <target> compiles alone, or else the
# settings of its own that a batch's files must share.
function(vh_batch_signature variable target source relative)
    set(signature "batch")
    get_source_file_property(value ${source} TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
    get_source_file_property(generated ${source} TARGET_DIRECTORY ${target} GENERATED)
    if(relative IN_LIST VH_PRODUCT_FILES_ALONE OR value OR generated)
        set(signature "")
    else()
        foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                SKIP_PRECOMPILE_HEADERS)
            get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
            if(NOT value STREQUAL "NOTFOUND")
                string(APPEND signature "|${property}=${value}")
            endif()
        endforeach()
    endif()
    set(${variable} "${signature}" PARENT_SCOPE)
endfunction()

# In <variable>: the sources (absolute paths) that more than one target of
# <directory> compiles. Such a file compiles alone: marking it a header for a
# batch would take it from the other targets too (the property is the
# folder's).
function(vh_batch_shared_sources variable directory)
    get_property(done DIRECTORY ${directory} PROPERTY VH_BATCH_SHARED_DONE)
    if(NOT done)
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        set(seen "")
        set(shared "")
        foreach(other ${targets})
            get_target_property(type ${other} TYPE)
            if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
                continue()
            endif()
            get_target_property(other_sources ${other} SOURCES)
            get_target_property(other_dir ${other} SOURCE_DIR)
            foreach(source ${other_sources})
                get_filename_component(path ${source} ABSOLUTE BASE_DIR ${other_dir})
                if(path IN_LIST seen)
                    list(APPEND shared ${path})
                else()
                    list(APPEND seen ${path})
                endif()
            endforeach()
        endforeach()
        set_property(DIRECTORY ${directory} PROPERTY VH_BATCH_SHARED "${shared}")
        set_property(DIRECTORY ${directory} PROPERTY VH_BATCH_SHARED_DONE ON)
    endif()
    get_property(shared DIRECTORY ${directory} PROPERTY VH_BATCH_SHARED)
    set(${variable} "${shared}" PARENT_SCOPE)
endfunction()

function(vh_product_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    vh_batch_shared_sources(shared ${source_dir})
    # The files that may be batched, and each one's settings.
    set(signatures "")
    set(all_members "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR source MATCHES "_test\\.cpp$")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        file(RELATIVE_PATH relative ${VH_SOURCE_ROOT} ${path})
        string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
        if(relative MATCHES "^\\.\\./" OR in_build EQUAL 0 OR NOT EXISTS ${path}
                OR path IN_LIST shared)
            continue()
        endif()
        vh_batch_signature(signature ${target} ${source} ${relative})
        if(signature STREQUAL "")
            continue()
        endif()
        string(MD5 key "${signature}")
        if(NOT key IN_LIST signatures)
            list(APPEND signatures ${key})
            set(files_${key} "")
        endif()
        list(APPEND files_${key} ${path})
        list(APPEND all_members ${path})
    endforeach()
    # Files with the same settings, in the order they are listed, a batch at
    # a time: a file that would take the batch past its size starts the next.
    set(index 0)
    foreach(key ${signatures})
        set(members "")
        set(bytes 0)
        foreach(path ${files_${key}} "")
            set(size 0)
            if(path)
                file(SIZE ${path} size)
            endif()
            math(EXPR after "${bytes} + ${size}")
            if(members AND (NOT path OR after GREATER VH_PRODUCT_BATCH_BYTES))
                vh_product_batch_write(${target} ${binary_dir} ${index} "${members}")
                math(EXPR index "${index} + 1")
                set(members "")
                set(after ${size})
            endif()
            if(path)
                list(APPEND members ${path})
            endif()
            set(bytes ${after})
        endforeach()
    endforeach()
    # The list the name check reads: the target, then every batched file.
    string(REPLACE ";" "\n" lines "${target};${all_members}")
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/batch_names/${target}.txt CONTENT "${lines}\n" @ONLY)
endfunction()

function(vh_product_batch_write target binary_dir index members)
    list(LENGTH members count)
    if(count LESS 2)
        return()  # one file compiles as itself
    endif()
    set(text "")
    foreach(path ${members})
        file(RELATIVE_PATH relative ${VH_SOURCE_ROOT} ${path})
        string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    set(batch ${binary_dir}/CMakeFiles/${target}.dir/unit_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
    # The batch compiles with the settings its files share.
    list(GET members 0 first)
    foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
            SKIP_PRECOMPILE_HEADERS)
        get_source_file_property(value ${first} TARGET_DIRECTORY ${target} ${property})
        if(NOT value STREQUAL "NOTFOUND")
            set_source_files_properties(${batch} TARGET_DIRECTORY ${target}
                PROPERTIES ${property} "${value}")
        endif()
    endforeach()
    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batch})
endfunction()

function(vh_product_batch_check_later)
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vh_product_batch_check)")
endfunction()

function(vh_product_batch_check)
    get_property(targets GLOBAL PROPERTY VH_PRODUCT_BATCHED_TARGETS)
    set(lists "")
    foreach(target ${targets})
        list(APPEND lists ${CMAKE_BINARY_DIR}/batch_names/${target}.txt)
    endforeach()
    find_package(Python3 COMPONENTS Interpreter QUIET)
    if(NOT Python3_FOUND)
        message(WARNING "No Python 3: the names of the files compiled in batches are not checked")
        return()
    endif()
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${VH_SOURCE_ROOT}/tools/checks/check_batch_names.py ${lists}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Files compiled in one batch define the same file-local names:\n${output}")
    endif()
endfunction()
