# The warnings every target of the project is built with. Each target links quorlen_warnings;
# QUORLEN_WERROR turns them into errors for the test command, never for a user's build.
option(QUORLEN_WERROR "Treat compiler warnings as errors" OFF)

add_library(quorlen_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(quorlen_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        # A designated initializer leaves the members it does not name at their defaults on
        # purpose; GCC would still warn of each.
        -Wno-missing-field-initializers
        $<$<BOOL:${QUORLEN_WERROR}>:-Werror>)
endif()
# A text becomes a QString through QStringLiteral, tr() or an explicit fromUtf8/fromLatin1,
# never by a silent conversion. Code that does not use Qt is not affected by the definition.
target_compile_definitions(quorlen_warnings INTERFACE QT_NO_CAST_FROM_ASCII)
# GCC 12's flow analysis, confused by the sanitizers' instrumentation, reports values of
# std::variant and std::function as maybe uninitialized where the Release build sees none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_compile_options(quorlen_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
