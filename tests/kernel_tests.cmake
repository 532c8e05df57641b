# The tests of the pixel kernels, labelled "kernels": the entries of the test
# folders whose sources hold kernels. A clang build, or a build of plain
# kernels (-DQUELVIX_PLAIN_KERNELS=ON), runs them once more on the baseline
# loops, which a processor without AVX2 takes; it builds them with
# `cmake --build DIR --target kernel_tests` and runs `ctest -L kernels`.
add_custom_target(kernel_tests)
add_dependencies(kernel_tests gnr_picture_tests)
get_target_property(kernel_entries gnr_picture_tests LXTEST_ENTRIES)
list(FILTER kernel_entries INCLUDE REGEX
  "^gnr_picture/(picmemAPI|PicBufAPI|FloatPicBufAPI|BinPicBufAPI|stretch|wavelets)/")
if(kernel_entries)
  set_property(TEST ${kernel_entries} APPEND PROPERTY LABELS kernels)
endif()
