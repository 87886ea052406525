# The developers' targets: unit and end-to-end tests, static analysis, or (with TONMAR_FUZZ) the fuzz targets; in
# the Windows cross build, the scripted audio endpoint that the Wine cases run the executable against.
if(WIN32)
  add_subdirectory(tests/windows/scripted_endpoint)
  return()
endif()

enable_testing()
if(TONMAR_FUZZ)
  # The conversions are instrumented along with the targets that drive them.
  target_compile_options(tonmar_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  foreach(floor pulse_support pulse_wire pulse_lookup pulse_transport)
    target_compile_options(${floor} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endforeach()
  add_subdirectory(tests/fuzz)
else()
  add_subdirectory(tests)
endif()
