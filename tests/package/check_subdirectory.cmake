# A parent project that pulls the source tree in with add_subdirectory and
# builds one program against Vireograph::platform: by default only the
# libraries are there; the deliverables, the tools and vg-demo come when the
# parent turns them on. Every path in the CMake files must be relative to the
# project or the current folder, never to the top of someone else's tree.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
file(GLOB_RECURSE lists ${SOURCE}/CMakeLists.txt ${SOURCE}/*.cmake)
foreach(f IN LISTS lists)
  string(FIND "${f}" "${SOURCE}/build/" inBuild)
  if(inBuild EQUAL 0)
    continue()
  endif()
  file(STRINGS ${f} bad REGEX "\\\${CMAKE_(SOURCE|BINARY)_DIR}")
  if(bad)
    message(SEND_ERROR "${f} uses the top project's folders: ${bad}")
  endif()
endforeach()
vg_run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/parent -B ${WORK} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_CXX_COMPILER=${CXX} -DVIREOGRAPH_SOURCE=${SOURCE})
vg_run(${CMAKE_COMMAND} --build ${WORK} --target parent -j2)
vg_run(${WORK}/parent)
vg_run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/parent -B ${WORK}/all -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_CXX_COMPILER=${CXX} -DVIREOGRAPH_SOURCE=${SOURCE} -DVG_BUILD_DELIVERABLES=ON -DVG_BUILD_TOOLS=ON
       -DVG_BUILD_DEMO=ON -DVG_PARENT_WANTS_ALL=ON)
