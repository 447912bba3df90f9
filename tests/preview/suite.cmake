# Reads the produced PNGs back with libpng and HEIF files with libheif, and
# writes its TIFF files with libtiff, each itself.
pkg_check_modules(PREVIEW_TEST_DEPS REQUIRED IMPORTED_TARGET libpng libheif libtiff-4)
target_link_libraries(test_${suite} PRIVATE PkgConfig::PREVIEW_TEST_DEPS)
