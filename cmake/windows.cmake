# The Windows executable: a 32-bit console program for Windows 6.0 and later, with its manifest and version
# embedded as resources, importing system DLLs only.
enable_language(RC)

target_compile_definitions(tonmar_core PUBLIC _WIN32_WINNT=0x0600 WINVER=0x0600)

configure_file(resources/version.h.in ${CMAKE_CURRENT_BINARY_DIR}/resources/version.h @ONLY)

if(MINGW)
  # windres hands its preprocessor's command line to a shell, which would expand a `$` or a quote in the folders'
  # names: it is run from the build folder with relative paths only, so that no folder's name reaches that shell.
  file(RELATIVE_PATH resource_sources ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/resources)
  add_custom_command(OUTPUT tonmar_resources.o
    COMMAND ${CMAKE_RC_COMPILER} -O coff -DWINVER=0x0600 -D_WIN32_WINNT=0x0600 -I resources -I ${resource_sources}
      ${resource_sources}/tonmar.rc tonmar_resources.o
    DEPENDS resources/tonmar.rc resources/tonmar.manifest ${CMAKE_CURRENT_BINARY_DIR}/resources/version.h
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    VERBATIM)
  add_executable(tonmar cli/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/tonmar_resources.o)
else()
  add_executable(tonmar cli/main.cpp resources/tonmar.rc)
  target_include_directories(tonmar PRIVATE
    ${CMAKE_CURRENT_BINARY_DIR}/resources
    ${CMAKE_CURRENT_SOURCE_DIR}/resources)
endif()
target_link_libraries(tonmar PRIVATE tonmar_core tonmar_product_options ole32)

if(MINGW)
  # The system C runtime's swprintf and wcstod, not MinGW's own: those would more than double the executable.
  target_compile_definitions(tonmar_core PUBLIC __USE_MINGW_ANSI_STDIO=0)
  # Nothing in the tool unwinds: it uses no exceptions, and no debugger or profiler needs its frames described.
  target_compile_options(tonmar_core PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  target_compile_options(tonmar PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
  target_compile_options(tonmar PRIVATE -municode)
  target_link_options(tonmar PRIVATE
    -municode
    -static
    -s
    -Wl,--subsystem,console:6.0
    -Wl,--major-os-version,6 -Wl,--minor-os-version,0
    -Wl,--dynamicbase -Wl,--nxcompat
    # No code registers a structured exception handler, so the image says so instead of carrying a SafeSEH table.
    -Wl,--no-seh
    -Wl,--tsaware
    -Wl,--no-insert-timestamp
    # Where each object's code landed, for the checks on the executable; the executable itself is unchanged by it.
    # Beside the executable, named from the build folder the linker runs in: CMake would mangle a `$` in the path.
    -Wl,-Map=tonmar.exe.map)
elseif(MSVC)
  # The C runtime linked statically, so that nothing needs installing; no timestamps, for reproducible builds.
  set_property(TARGET tonmar tonmar_core PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded")
  target_compile_options(tonmar_core PRIVATE /Brepro)
  target_compile_options(tonmar PRIVATE /Brepro)
  # The manifest comes from the resource script, so the linker must not add its own.
  target_link_options(tonmar PRIVATE /MANIFEST:NO /SUBSYSTEM:CONSOLE,6.00 /DYNAMICBASE /NXCOMPAT /Brepro)
endif()
