# lumiqa_library(<target> <folder> [EXCLUDE files...] [DEPS targets...])
# Builds every .cpp of <folder> (and its sub-folders) into one static library.
# A folder with no sources yet becomes an interface library so that the layer
# order can be declared before the code lands. Paths are the project's own,
# so the libraries build the same when another project adds this one with
# add_subdirectory; each is also known as Lumiqa::<target>, the name an
# installed package gives it.
function(lumiqa_library target folder)
  cmake_parse_arguments(L "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${Lumiqa_SOURCE_DIR}/${folder}/*.cpp ${Lumiqa_SOURCE_DIR}/${folder}/*.c)
  foreach(ex ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${Lumiqa_SOURCE_DIR}/${folder}/${ex})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC
      $<BUILD_INTERFACE:${Lumiqa_SOURCE_DIR}> $<INSTALL_INTERFACE:include/lumiqa>)
    target_link_libraries(${target} PUBLIC ${L_DEPS})
    # The headers need C++20: a program that includes them gets that level
    # from the target, whatever its own default.
    target_compile_features(${target} PUBLIC cxx_std_20)
    # Only the libraries carry fuzzing coverage: the fuzz targets explore
    # them, and test programs and benchmarks add none of their own.
    if(LUMIQA_FUZZ AND LUMIQA_FUZZ_COVERAGE)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    # The sanitized test tree optimises only the libraries the tests spend
    # their time in; the others cost more to optimise than their tests run.
    if(LUMIQA_SANITIZE AND NOT LUMIQA_FUZZ_COVERAGE AND target IN_LIST LUMIQA_TEST_UNOPTIMISED)
      target_compile_options(${target} PRIVATE -O0)
    endif()
    if(LUMIQA_UNITY)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMIQA_UNITY_BATCH_LIB})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE
      $<BUILD_INTERFACE:${Lumiqa_SOURCE_DIR}> $<INSTALL_INTERFACE:include/lumiqa>)
    target_link_libraries(${target} INTERFACE ${L_DEPS})
    target_compile_features(${target} INTERFACE cxx_std_20)
  endif()
  add_library(Lumiqa::${target} ALIAS ${target})
endfunction()
