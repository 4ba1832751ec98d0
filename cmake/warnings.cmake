# The warnings of our own targets; outside code (GoogleTest, Boost) keeps its own flags, and its headers
# are included as system headers.
# g++ 12 at -O3 reports overlaps that cannot happen inside std::string's own insert and operator+ (a known
# false alarm of that compiler): with warnings as errors, each "text" + string could break an optimised build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set(trivel_false_warnings -Wno-restrict)
endif()
function(trivel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic ${trivel_false_warnings} ${ARGN})
endfunction()
