# quorlen_expose_headers(target): the target's users include its headers as "<folder>/Name.h"
# and see no other folder of src/. The include folder of each library, in the build tree, holds
# one link named after the library's folder, so a header of another library is found only
# through a library the target links: an include against the dependency direction fails to
# compile.
function(quorlen_expose_headers target)
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    set(root "${PROJECT_BINARY_DIR}/include/${target}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
