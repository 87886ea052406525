# Read by CMake after the project's own project() (CMAKE_PROJECT_INCLUDE, from debian/rules).
# dpkg-buildflags maps the source folder out of the debug information only where the folder's name needs no quoting
# for the shell; elsewhere (a space in the name) the name would reach the build id, which the stripped tool keeps,
# and two folders would give two packages. A compile option given to CMake is quoted by CMake itself, for any name.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
