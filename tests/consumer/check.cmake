# cmake -DMODE=subdirectory|package -DSOURCE=<checkout> -DBUILD=<build tree>
#       -DWORK=<scratch folder> -DGENERATOR=<gen> -DCXX=<compiler> -DFLAGS=<flags> -P check.cmake
# Builds and runs the consumer program against this checkout or against an
# installation of the build tree, as another program would use the libraries.
file(REMOVE_RECURSE ${WORK})
# A newcomer's usual warnings: the project's headers must not trip them.
set(args -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0
    "-DCMAKE_CXX_FLAGS=${FLAGS} -Wall -Wextra" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
if(MODE STREQUAL "subdirectory")
  list(APPEND args -DLUMIQA_CHECKOUT=${SOURCE})
else()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                  OUTPUT_QUIET RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "installing the build tree failed")
  endif()
  list(APPEND args -DCMAKE_PREFIX_PATH=${WORK}/prefix)
endif()
# The JPEG example writes a PNG of half the size; the form example runs on
# the display in memory and closes itself.
set(jpeg ${SOURCE}/tests/data/jpeg/baseline.jpg)
foreach(step
    "${CMAKE_COMMAND};-S;${SOURCE}/tests/consumer;-B;${WORK}/build;${args}"
    "${CMAKE_COMMAND};--build;${WORK}/build"
    "${WORK}/build/consumer"
    "${WORK}/build/jpeg_to_png;${jpeg};${WORK}/small.png"
    "${CMAKE_COMMAND};-E;env;LUMIQA_BACKEND=headless;${WORK}/build/themed_form;1")
  execute_process(COMMAND ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "consumer (${MODE}) failed at ${step}:\n${out}")
  endif()
  # A warning in the project's headers or build files reaches every user.
  if(out MATCHES "warning:")
    message(FATAL_ERROR "consumer (${MODE}) printed a warning at ${step}:\n${out}")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/small.png)
  message(FATAL_ERROR "consumer (${MODE}): jpeg_to_png wrote no PNG")
endif()
file(READ ${WORK}/small.png png HEX LIMIT 8)
if(NOT png STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "consumer (${MODE}): small.png is not a PNG (${png})")
endif()
message(STATUS "consumer (${MODE}): ok")
