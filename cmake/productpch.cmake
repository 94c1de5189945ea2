# The product's precompiled header, shared by the product's build and the
# native sanitizer build (tools/sanitize).
#
#   vh_product_pch()
#       Makes vh_productpch, which compiles the header once with vh_options
#       and the folder's options; call it once vh_options exists.
#   vh_product_pch_use(<library>)
#       The library's sources reuse it.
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
