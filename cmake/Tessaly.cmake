# Shared helpers for the project's CMake files.

# tessaly_library(<target> [QT] [DIR <folder>] [EXCLUDE <regex>])
# A static library from every .cpp and .h in a folder (not recursing), with the
# project's root on the include path so headers are included as "folder/File.h".
# QT runs Qt's meta-object compiler over the headers (for Q_OBJECT classes).
function(tessaly_library target)
    cmake_parse_arguments(ARG "QT" "DIR;EXCLUDE" "" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    if(NOT sources)
        # A folder whose code has not come yet: an empty library keeps links working.
        set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
        file(WRITE ${placeholder} "// nothing here yet\nnamespace {}\n")
        set(sources ${placeholder})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
endfunction()

# tessaly_test(<name> LABEL <unit|gui|printer|net> SOURCES ... LIBS ...)
# One test program; every GoogleTest case becomes a CTest test with the label.
function(tessaly_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tessaly_testsupport GTest::gmock GTest::gtest)
    if(ARG_LABEL STREQUAL "unit")
        target_link_libraries(${name} PRIVATE tessaly_test_main)
    else()
        target_link_libraries(${name} PRIVATE tessaly_gui_test_main)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    tessaly_discover_tests(${name} LABEL ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# tessaly_discover_tests(<target> LABEL <label> TIMEOUT <seconds>)
# Registers the GoogleTest cases of a test program with CTest. Every test finds
# the test data and runs on Qt's offscreen platform; tests labelled printer hold
# the lock of the one test queue, so they take turns on it.
# The environment and the lock are set by a file CTest reads after it has
# listed the cases: given to gtest_discover_tests, a list of variables falls
# apart into separate property names.
function(tessaly_discover_tests target)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "" ${ARGN})
    if(TESSALY_SANITIZE)
        # Leaks inside system libraries are not ours to mend: a file names
        # them. CTest reads this before it lists the cases, and sets it in its
        # own environment, so the listing, every test and every program a test
        # starts keep to it; what the caller's LSAN_OPTIONS holds stays. Quoted,
        # since the sanitizers part their options at spaces and colons.
        set(lsan ${CMAKE_BINARY_DIR}/lsan-suppressions.cmake)
        file(WRITE ${lsan}
             "set(suppressions [==[suppressions=\"${PROJECT_SOURCE_DIR}/scripts/lsan-suppressions.txt\"]==])\n"
             "string(FIND \"\$ENV{LSAN_OPTIONS}\" \"\${suppressions}\" found)\n"
             "if(found EQUAL -1)\n"
             "    set(ENV{LSAN_OPTIONS} \"\$ENV{LSAN_OPTIONS}:\${suppressions}\")\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lsan})
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
    set(properties "ENVIRONMENT [==[TESSALY_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;QT_QPA_PLATFORM=offscreen]==]")
    if(ARG_LABEL STREQUAL "printer")
        string(APPEND properties " RESOURCE_LOCK tessaly_test_queue")
    endif()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(WRITE ${file} "if(${target}_TESTS)\n"
                       "    set_tests_properties(\${${target}_TESTS} PROPERTIES ${properties})\n"
                       "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# tessaly_test_folder(<prefix> LIBS ...)
# One test program per label from the subfolders unit/, gui/, printer/ and net/
# of the calling folder: <prefix>_unit_tests and so on. Empty subfolders are skipped.
function(tessaly_test_folder prefix)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
    foreach(label unit gui printer net)
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.cpp
             ${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.h)
        list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
        set(cpp ${sources})
        list(FILTER cpp INCLUDE REGEX "\\.cpp$")
        if(cpp)
            tessaly_test(${prefix}_${label}_tests LABEL ${label} SOURCES ${sources} LIBS ${ARG_LIBS}
                         TIMEOUT ${ARG_TIMEOUT})
        endif()
    endforeach()
endfunction()
