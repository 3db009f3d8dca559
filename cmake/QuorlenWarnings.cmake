# The warnings every target of the project is built with. Each target links quorlen_warnings;
# QUORLEN_WERROR turns them into errors for the test command, never for a user's build.
option(QUORLEN_WERROR "Treat compiler warnings as errors" OFF)

add_library(quorlen_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(quorlen_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        $<$<BOOL:${QUORLEN_WERROR}>:-Werror>)
endif()
# Every text shown to the user goes through QStringLiteral or tr(), never a silent conversion.
target_compile_definitions(quorlen_warnings INTERFACE
    $<$<BOOL:$<TARGET_PROPERTY:AUTOMOC>>:QT_NO_CAST_FROM_ASCII>)
# GCC 12's flow analysis, confused by the sanitizers' instrumentation, reports values of
# std::variant and std::function as maybe uninitialized where the Release build sees none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_compile_options(quorlen_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
