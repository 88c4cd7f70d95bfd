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

# The program folder of the build tree (read-only assets the build makes, such as the template
# database users/faq.edb). It sits where an installed program looks beside its bin/ folder; tests
# point PARLAVOX_PROGRAM_DIR at it.
set(PARLAVOX_PROGRAM_DIR ${PROJECT_BINARY_DIR}/share/parlavox)
