# The tests of the pixel kernels, labelled "kernels": the entries of the test
# folders whose sources hold kernels. A clang build, or a build of plain
# kernels (-DQUELVIX_PLAIN_KERNELS=ON), runs them once more on the baseline
# loops, which a processor without AVX2 takes; it builds them with
# `cmake --build DIR --target kernel_tests` and runs `ctest -L kernels`.
# The folders are LXTEST_KERNEL_FOLDERS, and the program LXTEST_KERNEL_PROGRAM
# (tests/CMakeLists.txt): in those builds a program of their files alone.
add_custom_target(kernel_tests)
add_dependencies(kernel_tests ${LXTEST_KERNEL_PROGRAM})
get_target_property(kernel_entries ${LXTEST_KERNEL_PROGRAM} LXTEST_ENTRIES)
list(FILTER kernel_entries INCLUDE REGEX "^${LXTEST_KERNEL_FOLDERS}")
if(kernel_entries)
  set_property(TEST ${kernel_entries} APPEND PROPERTY LABELS kernels)
endif()
