# quorlen_expose_headers(target [folder]): the target's users include its headers as
# "<folder>/Name.h" and see no other folder of src/. The include folder of each library, in the
# build tree, holds one link named after the library's folder, so a header of another library is
# found only through a library the target links: an include against the dependency direction
# fails to compile. folder defaults to the source folder's name; a part of the windows gives
# its path below src/ ("ui/document"), so that its link sits in a folder "ui" of its own.
function(quorlen_expose_headers target)
    if(ARGC GREATER 1)
        set(folder "${ARGV1}")
    else()
        get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    endif()
    set(root "${PROJECT_BINARY_DIR}/include/${target}")
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    # A build folder from before the windows were split holds a link where this folder goes.
    if(IS_SYMLINK "${parent}")
        file(REMOVE "${parent}")
    endif()
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${root}")
endfunction()

# quorlen_ui_part(target folder SOURCES...): a part of the windows as a library of its own,
# its headers included as "ui/<folder>/Name.h", its Designer forms' headers visible to its users
# (the window classes derive from them).
function(quorlen_ui_part target folder)
    add_library(${target} STATIC ${ARGN})
    target_link_libraries(${target} PRIVATE quorlen_warnings)
    quorlen_expose_headers(${target} "ui/${folder}")
    target_include_directories(${target}
        PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include")
endfunction()
