# parlavox_library(<name> [DEPS <targets...>])
# One static library from every source of the calling folder.
function(parlavox_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# parlavox_test(<name> LABEL <label> [DEPS <targets...>] [ENV <VAR=value...>])
# One GoogleTest program from every source of the calling folder, its cases registered with CTest.
function(parlavox_test name)
    cmake_parse_arguments(ARG "" "LABEL" "DEPS;ENV" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        PARLAVOX_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
        PARLAVOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        PARLAVOX_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABEL}"
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}"
                   # Fontconfig's process-long caches are not leaks of ours (sanitizer builds).
                   ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# The compile options of the test programs' own sources (see CMakeLists.txt): -Og unless the build
# is a Debug one.
set(PARLAVOX_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og>)

# The program folder of the build tree (read-only assets the build makes, such as the template
# database users/faq.edb). It sits where an installed program looks beside its bin/ folder; tests
# point PARLAVOX_PROGRAM_DIR at it.
set(PARLAVOX_PROGRAM_DIR ${PROJECT_BINARY_DIR}/share/parlavox)

# The program's modules (platform/win/Modules.h): ../lib/parlavox seen from build/app/, as an
# installation has them beside its bin/ folder.
set(PARLAVOX_MODULE_DIR ${PROJECT_BINARY_DIR}/lib/parlavox)

# parlavox_module(<name> SOURCES <files...> [DEPS <targets...>])
# A shared library the program loads on first use (lib<name>.so in the module folder). It exports
# its entry function alone and must resolve every symbol from its own code and the shared
# libraries it names: the program exports nothing, and a second copy of one of our static
# libraries inside it would hold its own settings, logs and windows.
function(parlavox_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${PARLAVOX_MODULE_DIR}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # The sanitizers' runtime comes with the executable.
    if(NOT PARLAVOX_SANITIZE)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# Precompiled headers. A set is compiled once, by a target that does nothing else, and reused by
# the targets with the same compile options (GCC refuses a header compiled with other ones, -fPIC
# included: everything that links Qt has it). The libraries get the standard library alone: Qt's
# headers would reach the subsystems, which must not include them, and their keyword macros
# (slots, signals, emit) would rewrite sources of platform/ that use these words as names.
# GCC 12 loses the silence of system headers for warnings of its optimiser when they come through
# a precompiled header: a few -Warray-bounds warnings about std::string's copies inside
# <bits/char_traits.h> show in optimised builds; they are that compiler's known false positives.
option(PARLAVOX_PCH "Precompile the standard library and GoogleTest headers" ON)
set(PARLAVOX_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
    <string> <string_view> <system_error> <thread> <utility> <vector>)
set(PARLAVOX_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>)

# parlavox_pch(<target> <std|test>)
function(parlavox_pch target kind)
    if(NOT PARLAVOX_PCH)
        return()
    endif()
    set(donor parlavox_pch_${kind})
    if(NOT TARGET ${donor})
        set(src ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
        file(CONFIGURE OUTPUT ${src} CONTENT "// Compiles the precompiled headers others reuse.\n")
        add_library(${donor} STATIC EXCLUDE_FROM_ALL ${src})
        # The compile options of the Qt users (Qt asks for -fPIC); none of Qt's headers.
        find_package(Qt6 REQUIRED COMPONENTS Core)
        target_link_libraries(${donor} PRIVATE Qt6::Core)
        set(headers ${PARLAVOX_PCH_STD})
        if(kind STREQUAL "test")
            find_package(nlohmann_json REQUIRED)
            target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
            target_compile_options(${donor} PRIVATE ${PARLAVOX_TEST_COMPILE_OPTIONS})
            list(APPEND headers ${PARLAVOX_PCH_TEST})
        endif()
        target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# Whether <target> links Qt, directly or through the project's libraries.
function(_parlavox_links_qt target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue t)
        if(t IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${t})
        if(t MATCHES "^Qt6::")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        if(TARGET ${t})
            get_target_property(imported ${t} IMPORTED)
            if(NOT imported)
                get_target_property(libs ${t} LINK_LIBRARIES)
                if(libs)
                    list(APPEND queue ${libs})
                endif()
            endif()
        endif()
    endwhile()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# parlavox_precompile_headers(<folder>): precompiled headers for the libraries and programs of
# <folder> and below, once every target exists. Programs of one source gain nothing from them.
function(parlavox_precompile_headers dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        get_target_property(srcs ${t} SOURCES)
        list(LENGTH srcs count)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR t MATCHES "^parlavox_pch_" OR count LESS 2)
            continue()
        endif()
        _parlavox_links_qt(${t} qt)
        if(NOT qt)
            continue()
        endif()
        get_target_property(libs ${t} LINK_LIBRARIES)
        if("GTest::gtest" IN_LIST libs)
            parlavox_pch(${t} test)
        else()
            parlavox_pch(${t} std)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        parlavox_precompile_headers(${sub})
    endforeach()
endfunction()

# parlavox_soname(<library file> <var>): the name the loader knows a shared library by (its
# SONAME, such as libcurl.so.4), for a library the program loads on first use instead of linking.
function(parlavox_soname library var)
    get_filename_component(file ${library} REALPATH)
    execute_process(COMMAND ${CMAKE_READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed OR NOT dynamic MATCHES "\\(SONAME\\)[^[]*\\[([^]]+)\\]")
        message(FATAL_ERROR "${library} names no shared library with a SONAME")
    endif()
    set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
