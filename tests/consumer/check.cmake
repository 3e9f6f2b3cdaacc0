# cmake -DMODE=subdirectory|package -DSOURCE=<checkout> -DBUILD=<build tree>
#       -DWORK=<scratch folder> -DGENERATOR=<gen> -DCXX=<compiler> -DFLAGS=<flags> -P check.cmake
# Builds and runs the consumer programs against this checkout or against an
# installation of the build tree, as another program would use the libraries.
file(REMOVE_RECURSE ${WORK})

# The README's two example programs, exactly as printed: its C++ blocks in order.
file(STRINGS ${SOURCE}/README.md readme)
set(block -1)
set(inside FALSE)
foreach(line IN LISTS readme)
  if(line STREQUAL "```cpp")
    math(EXPR block "${block} + 1")
    set(inside TRUE)
    set(text_${block} "")
  elseif(inside AND line STREQUAL "```")
    set(inside FALSE)
  elseif(inside)
    string(APPEND text_${block} "${line}\n")
  endif()
endforeach()
if(NOT block EQUAL 1)
  message(FATAL_ERROR "README.md should hold two C++ examples, found ${block} + 1")
endif()
file(WRITE ${WORK}/readme/jpeg_to_png.cpp "${text_0}")
file(WRITE ${WORK}/readme/themed_form.cpp "${text_1}")

# A newcomer's usual warnings: the project's headers must not trip them.
set(args -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 -DREADME_SOURCES=${WORK}/readme)
if(MODE STREQUAL "subdirectory")
  # Everything is compiled here, so the sanitizers' run-time is not needed;
  # one translation unit a library reads the shared headers once (any batch
  # size builds, and at -O0 parsing is most of the cost).
  list(APPEND args -DLUMIQA_CHECKOUT=${SOURCE} -DLUMIQA_UNITY_BATCH_LIB=400 "-DCMAKE_CXX_FLAGS=-Wall -Wextra")
else()
  # The installed libraries of a sanitized build need its run-time too.
  list(APPEND args "-DCMAKE_CXX_FLAGS=${FLAGS} -Wall -Wextra" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                  OUTPUT_QUIET RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "installing the build tree failed")
  endif()
  list(APPEND args -DCMAKE_PREFIX_PATH=${WORK}/prefix)
endif()

# Runs one step; it must end with the status given and print no warning.
function(step status)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc STREQUAL "${status}")
    message(FATAL_ERROR "consumer (${MODE}) ended with ${rc}, not ${status}, at ${ARGN}:\n${out}")
  endif()
  # A warning in the project's headers or build files reaches every user.
  if(out MATCHES "warning:")
    message(FATAL_ERROR "consumer (${MODE}) printed a warning at ${ARGN}:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

step(0 ${CMAKE_COMMAND} -S ${SOURCE}/tests/consumer -B ${WORK}/build ${args})
step(0 ${CMAKE_COMMAND} --build ${WORK}/build)
step(0 ${WORK}/build/consumer)
# The JPEG example writes a PNG of half the size; a file it cannot open is
# told, not thrown out of main.
set(jpeg ${SOURCE}/tests/data/jpeg/baseline.jpg)
step(0 ${WORK}/build/jpeg_to_png ${jpeg} ${WORK}/small.png)
step(1 ${WORK}/build/jpeg_to_png ${WORK}/missing.jpg ${WORK}/other.png)
if(NOT out MATCHES "Cannot open file")
  message(FATAL_ERROR "consumer (${MODE}): a missing photo was not told: ${out}")
endif()
step(1 ${WORK}/build/jpeg_to_png)
if(NOT out MATCHES "usage: jpeg_to_png")
  message(FATAL_ERROR "consumer (${MODE}): a call without files was not told its usage: ${out}")
endif()
# A photo cut short inside its coded data converts with the part decoded,
# but the caller is told, and the status says so as djpeg's does; the
# codec's texts hold "?" for their numbers, so none is printed.
execute_process(COMMAND head -c 700 ${jpeg} OUTPUT_FILE ${WORK}/cut.jpg RESULT_VARIABLE rc)
file(SIZE ${WORK}/cut.jpg cutSize)
if(rc OR NOT cutSize EQUAL 700)
  message(FATAL_ERROR "consumer (${MODE}): cannot cut the test photo (${rc}, ${cutSize} bytes)")
endif()
step(2 ${WORK}/build/jpeg_to_png ${WORK}/cut.jpg ${WORK}/cut.png)
if(NOT out MATCHES "cut.jpg is damaged \\([1-9][0-9]* JPEG codec warnings?\\): .*cut.png holds what could be decoded"
   OR out MATCHES "\\?")
  message(FATAL_ERROR "consumer (${MODE}): a photo cut short was not told: ${out}")
endif()
# A TIFF whose JPEG strip is damaged is told as a damaged JPEG file is.
step(2 ${WORK}/build/jpeg_to_png ${SOURCE}/tests/data/tiff/jpeg_damaged_strip.tif ${WORK}/strip.png)
if(NOT out MATCHES "jpeg_damaged_strip.tif is damaged \\([1-9][0-9]* JPEG codec warnings?\\)"
   OR out MATCHES "\\?")
  message(FATAL_ERROR "consumer (${MODE}): a TIFF with a damaged JPEG strip was not told: ${out}")
endif()
foreach(png small cut strip)
  if(NOT EXISTS ${WORK}/${png}.png)
    message(FATAL_ERROR "consumer (${MODE}): jpeg_to_png wrote no ${png}.png")
  endif()
  file(READ ${WORK}/${png}.png signature HEX LIMIT 8)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "consumer (${MODE}): ${png}.png is not a PNG (${signature})")
  endif()
endforeach()
# The form example with no display: it catches the refusal, says why and
# fails, rather than run unseen or abort. The program is run directly (not
# through `cmake -E env`, which reports an abort as status 1).
unset(ENV{DISPLAY})
unset(ENV{LUMIQA_BACKEND})
step(1 ${WORK}/build/themed_form)
if(NOT out MATCHES "lumiqa: no display: DISPLAY is not set")
  message(FATAL_ERROR "consumer (${MODE}): the form example did not say why it ended: ${out}")
endif()
set(ENV{LUMIQA_BACKEND} X11)
step(1 ${WORK}/build/themed_form)
if(NOT out MATCHES "unknown LUMIQA_BACKEND \"X11\"")
  message(FATAL_ERROR "consumer (${MODE}): the form example took an unknown back end: ${out}")
endif()
message(STATUS "consumer (${MODE}): ok")
