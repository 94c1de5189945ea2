# The product's precompiled header, shared by the product's build and the
# native sanitizer build (tools/sanitize).
#
#   vh_product_pch()
#       Makes vh_productpch, which compiles the header once with vh_options
#       and the folder's options; call it once vh_options exists.
#   vh_product_pch_use(<library>)
#       The library's sources reuse it.
#   vh_product_pch_windows(<library> [D3D9])
#       The library's sources reuse a header that holds <windows.h> (and
#       <d3d9.h>) besides: for the Windows libraries, where nearly every file
#       includes them and parsing them was half a file's compile time and more.
#       A file that must see a header of its own before <windows.h> (one that
#       undoes a macro of it) sets SKIP_PRECOMPILE_HEADERS.
#
# The header holds the standard headers nearly every product file includes
# (each of these in two thirds of them or more): a file then parses only its
# own headers, about a fifth less compile time. A library or file with compile
# options of its own (those that forbid fused multiply-adds) compiles without
# it, so that nothing in it was parsed under other options.
set(VH_PRODUCT_PCH_HEADERS
    <algorithm> <array> <atomic> <bit> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <numbers> <string> <string_view> <system_error> <tuple>
    <unordered_map> <utility> <vector>)

function(vh_product_pch)
    set(source ${CMAKE_BINARY_DIR}/vh_productpch.cpp)
    file(CONFIGURE OUTPUT ${source}
        CONTENT "// The object that carries the product's precompiled header.\n")
    add_library(vh_productpch STATIC ${source})
    target_link_libraries(vh_productpch PRIVATE vh_options)
    target_precompile_headers(vh_productpch PRIVATE ${VH_PRODUCT_PCH_HEADERS})
endfunction()

function(vh_product_pch_windows target)
    cmake_parse_arguments(W "D3D9" "" "" ${ARGN})
    set(name vh_productpch_windows)
    set(headers ${VH_PRODUCT_PCH_HEADERS} <windows.h>)
    if(W_D3D9)
        set(name vh_productpch_d3d9)
        list(APPEND headers <d3d9.h>)
    endif()
    if(NOT TARGET ${name})
        set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
        file(CONFIGURE OUTPUT ${source}
            CONTENT "// The object that carries one of the product's precompiled headers.\n")
        add_library(${name} STATIC ${source})
        target_link_libraries(${name} PRIVATE vh_options)
        target_precompile_headers(${name} PRIVATE ${headers})
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${name})
endfunction()

function(vh_product_pch_use target)
    target_precompile_headers(${target} REUSE_FROM vh_productpch)
    # Options are set after the library is made: the check waits until every
    # folder is read.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vh_product_pch_check [[${target}]])")
endfunction()

function(vh_product_pch_check target)
    # Options the folder gives every target (the sanitizer build's) are the
    # header's own too.
    get_target_property(pch_options vh_productpch COMPILE_OPTIONS)
    get_target_property(target_options ${target} COMPILE_OPTIONS)
    foreach(variable pch_options target_options)
        if(NOT ${variable})
            set(${variable} "")
        endif()
    endforeach()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(NOT target_options STREQUAL pch_options OR options)
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()
