# The warnings of our own targets; outside code (GoogleTest, Boost) keeps its own flags, and its headers
# are included as system headers.
function(trivel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic ${ARGN})
endfunction()
