# Installs the build into an empty scratch root, as `make install DESTDIR=<root>` would.
# -D BUILD_DIR=<build folder> -D ROOT=<scratch root> -D PREFIX=<prefix inside the root>
file(REMOVE_RECURSE "${ROOT}")
set(ENV{DESTDIR} "${ROOT}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" COMMAND_ERROR_IS_FATAL ANY)
