# trivel_public_headers(TARGET header...): what the target gives to include, and only that. Its include
# folder (in the build tree) holds links to these headers under their own folder's name, so that
# `#include "console/renderer.h"` works as written, while a header of another folder is found only by
# linking that folder's library (the repository's root is nobody's include folder).
function(trivel_public_headers target)
    get_target_property(source_dir ${target} SOURCE_DIR)
    cmake_path(GET source_dir FILENAME folder)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${ARGN})
        file(CREATE_LINK ${source_dir}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
