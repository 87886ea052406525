# The developers' targets: unit and end-to-end tests, static analysis, or (with TONMAR_FUZZ) the fuzz targets.
enable_testing()
if(TONMAR_FUZZ)
  # The conversions are instrumented along with the targets that drive them.
  target_compile_options(tonmar_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  add_subdirectory(tests/fuzz)
else()
  add_subdirectory(tests)
endif()
