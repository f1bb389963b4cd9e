# Helpers that keep one library per source folder and one test program per test folder.
# Sources are globbed, so adding a file needs no CMake edit.

set(AMBRELIS_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(AMBRELIS_WERROR)
    list(APPEND AMBRELIS_WARNINGS -Werror)
endif()

# Headers nearly every file includes, compiled once per target.
set(AMBRELIS_PCH <QString> <QStringList> <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
    <QList> <QVariant> <algorithm> <functional> <memory> <optional> <string> <vector>)

# Every library and every test program shares one of two precompiled headers instead of
# building its own (they were a fifth of the whole compile time). The libraries' carrier is
# built like a library, the tests' like a test, so the flags match where each is reused. GCC
# refuses a header built with a macro the user lacks, so the carriers link the least (QtCore and
# -pthread, which every library and test has too); the other modules' QT_*_LIB macros are
# never read by these headers.
function(ambrelis_pch_carriers)
    file(WRITE ${CMAKE_BINARY_DIR}/ambrelis_pch_carrier.cpp "// Builds the shared precompiled header.\n")
    add_library(ambrelis_pch_lib STATIC ${CMAKE_BINARY_DIR}/ambrelis_pch_carrier.cpp)
    target_link_libraries(ambrelis_pch_lib PUBLIC Qt6::Core)
    target_precompile_headers(ambrelis_pch_lib PRIVATE ${AMBRELIS_PCH})
    ambrelis_compile_options(ambrelis_pch_lib)
    # The libraries a loadable module links too are position-independent with hidden symbols;
    # clang refuses a header built with other visibility or PIC settings, so they share their own.
    add_library(ambrelis_pch_module STATIC ${CMAKE_BINARY_DIR}/ambrelis_pch_carrier.cpp)
    target_link_libraries(ambrelis_pch_module PUBLIC Qt6::Core)
    target_precompile_headers(ambrelis_pch_module PRIVATE ${AMBRELIS_PCH})
    ambrelis_compile_options(ambrelis_pch_module)
    ambrelis_module_code(ambrelis_pch_module)
endfunction()

# A library whose code also goes into a loadable module: position-independent, symbols hidden,
# with the precompiled header built alike.
function(ambrelis_module_code target)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(NOT target STREQUAL "ambrelis_pch_module")
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ambrelis_pch_module)
    endif()
endfunction()

function(ambrelis_test_pch_carrier)
    add_library(ambrelis_pch_test STATIC ${CMAKE_BINARY_DIR}/ambrelis_pch_carrier.cpp)
    target_link_libraries(ambrelis_pch_test PUBLIC Qt6::Core GTest::gtest)
    target_precompile_headers(ambrelis_pch_test PRIVATE ${AMBRELIS_PCH} <gtest/gtest.h> <QTemporaryDir>)
    target_compile_options(ambrelis_pch_test PRIVATE -O1 -g0)
    ambrelis_compile_options(ambrelis_pch_test)
endfunction()

# Turns moc off for a target none of whose sources (or their same-named headers) declares a
# QObject class: its moc step and its empty moc unit, which still loads the precompiled header,
# cost seconds each. The check runs at configure time: a Q_OBJECT added to an existing file of
# such a target needs a new cmake run.
function(ambrelis_moc_when_needed target)
    foreach(source IN LISTS ARGN)
        get_filename_component(source ${source} ABSOLUTE)
        get_filename_component(dir ${source} DIRECTORY)
        get_filename_component(base ${source} NAME_WE)
        foreach(file IN ITEMS ${source} ${dir}/${base}.h)
            if(EXISTS ${file})
                file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
                if(hits)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Each folder's sources are compiled in batches of a few files: the Qt and project headers every
# file of a folder includes are then read once per batch, which more than halves a clean build
# (sixteen to a batch compile a window folder in a fifth less time than eight).
# Helpers in an anonymous namespace must therefore have names of their own within a folder.
option(AMBRELIS_UNITY_BUILD "Compile each folder's sources in batches" ON)
set(AMBRELIS_UNITY_BATCH 16)

function(ambrelis_unity_build target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${AMBRELIS_UNITY_BUILD}
        UNITY_BUILD_BATCH_SIZE ${AMBRELIS_UNITY_BATCH})
    if(AMBRELIS_UNITY_BUILD)
        # A class of a .cpp file may hold a type of that file's anonymous namespace; in a batch
        # the file is no longer the main file, which GCC would take for a header's fault.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

function(ambrelis_compile_options target)
    # -pthread everywhere, so every target defines _REENTRANT alike and shares the precompiled
    # header with the targets whose outside libraries (glib) add it.
    target_compile_options(${target} PRIVATE ${AMBRELIS_WARNINGS} -pthread)
    # glib (pulled in by libvips) uses "signals" as a name; Qt must not define it.
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

# ambrelis_library(<target> [EXCLUDE file...] [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# Builds every .cpp/.h in the current folder (not its sub-folders) into a static library
# whose include root is the repository's src folder.
function(ambrelis_library target)
    cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
    # RECURSE: one target for a floor whose subfolders by concern include each other both ways.
    if(ARG_RECURSE)
        set(glob GLOB_RECURSE)
    else()
        set(glob GLOB)
    endif()
    file(${glob} sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_precompile_headers(${target} REUSE_FROM ambrelis_pch_lib)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    ambrelis_compile_options(${target})
    ambrelis_unity_build(${target})
endfunction()

# ambrelis_program(<target> SOURCES ... LINKS ...)
function(ambrelis_program target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
    ambrelis_compile_options(${target})
    # Exported symbols give call-stack texts their function names.
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# Modules are linked with every symbol resolved, so that a missing one fails the build rather
# than the start. The ThreadSanitizer build (scripts/tsan.sh) turns this off: the sanitizer's
# runtime is linked into the programs alone (clang 14's shared runtime does not start), and a
# module's calls into it are resolved when a program loads it.
option(AMBRELIS_MODULE_NO_UNDEFINED "Link the loadable modules with every symbol resolved" ON)
set(AMBRELIS_MODULE_NO_UNDEFINED_FLAG $<$<BOOL:${AMBRELIS_MODULE_NO_UNDEFINED}>:-Wl,--no-undefined>)

# ambrelis_module(<target> SOURCES ... LINKS ...): a module of ours, opened by ProgramModuleEntry.
# Only its entry is exported; it links nothing of our own code, so it shares no globals with
# the program, and it is put beside the program, the tests and the benchmarks.
function(ambrelis_module target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${target} MODULE ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
    target_link_options(${target} PRIVATE ${AMBRELIS_MODULE_NO_UNDEFINED_FLAG} -Wl,--as-needed)
    ambrelis_compile_options(${target})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests ${CMAKE_BINARY_DIR}/bench
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/tests/
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/bench/)
    install(TARGETS ${target} LIBRARY DESTINATION bin)
endfunction()

# ambrelis_test(<target> [WIDGETS] [EACH_TEST] [PROCESSORS n] [LABEL name] LINKS ...)
# One test program per test folder: every *Test.cpp here, with the shared test main. ctest runs
# each test suite in one process (see TestSuites.cmake). EACH_TEST gives every test a process of
# its own (the desktop tier, whose tests each start their own X server and programs).
# PROCESSORS: the cores one of its tests keeps busy, so that ctest -j does not start more than
# the machine runs. LABEL: a tier run on its own with ctest -L name.
# SCREEN (with EACH_TEST): each test holds one of the "screens" that scripts/run-tests.sh gives
# ctest. Such a test mostly waits on its own X server, so it runs beside the others instead of in
# a core's place, and it starts early so that its waits overlap their work (plain ctest ignores
# the screens).
function(ambrelis_test target)
    cmake_parse_arguments(ARG "WIDGETS;RECURSE;EACH_TEST;SCREEN" "PROCESSORS;LABEL" "LINKS;EXTRA_SOURCES" ${ARGN})
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    set(label_property)
    if(ARG_LABEL)
        set(label_property PROPERTIES LABELS ${ARG_LABEL})
    endif()
    set(screen_property)
    if(ARG_SCREEN)
        set(screen_property PROPERTIES RESOURCE_GROUPS screens:1 COST 1000)
    endif()
    # RECURSE: the tests of a floor split by concern still link once.
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    endif()
    add_executable(${target} ${sources} ${ARG_EXTRA_SOURCES})
    ambrelis_moc_when_needed(${target} ${sources} ${ARG_EXTRA_SOURCES})
    if(ARG_WIDGETS)
        target_link_libraries(${target} PRIVATE ambrelis_test_main_widgets)
    else()
        target_link_libraries(${target} PRIVATE ambrelis_test_main)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    target_precompile_headers(${target} REUSE_FROM ambrelis_pch_test)
    # Test code needs no heavy optimisation or debug info; this halves its compile time.
    target_compile_options(${target} PRIVATE -O1 -g0)
    ambrelis_compile_options(${target})
    ambrelis_unity_build(${target})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests ENABLE_EXPORTS ON)
    if(ARG_EACH_TEST)
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            PROPERTIES TIMEOUT 300
            PROPERTIES PROCESSORS ${ARG_PROCESSORS}
            ${label_property}
            ${screen_property})
    else()
        ambrelis_test_suites(${target} "${ARG_PROCESSORS}" "${ARG_LABEL}")
    endif()
endfunction()

# Registers target's tests, one ctest test per suite, when ctest starts (TestSuites.cmake).
function(ambrelis_test_suites target processors label)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
    file(GENERATE OUTPUT ${base}_suites_include.cmake CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
    set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
    set(TEST_EMULATOR [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==])
    set(TEST_CTEST_FILE [==[${base}_suites.cmake]==])
    set(TEST_SETTINGS_FILE [==[${base}_suites_include.cmake]==])
    set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(TEST_TIMEOUT 600)
    set(TEST_PROCESSORS ${processors})
    set(TEST_LABEL [==[${label}]==])
    include([==[${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake]==])
    include([==[${base}_suites.cmake]==])
else()
    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites_include.cmake)
endfunction()

# ambrelis_bench(<target> SOURCES ... LINKS ...): a Google Benchmark program in build/bench.
function(ambrelis_bench target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    if(NOT TARGET benchmark::benchmark)
        return()
    endif()
    add_executable(${target} ${ARG_SOURCES})
    ambrelis_moc_when_needed(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} benchmark::benchmark)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
    ambrelis_compile_options(${target})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(ambrelis_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# The source folders after src/platform, in link order; tests/ mirrors them.
set(AMBRELIS_FOLDERS Library/Utils imaging controls dialogs admin main devices export print online
    screensaver slideplayer videothumb updater)

# Adds each folder of AMBRELIS_FOLDERS that exists below the current folder.
function(ambrelis_add_folders)
    foreach(folder IN LISTS AMBRELIS_FOLDERS)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()
