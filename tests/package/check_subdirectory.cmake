# A parent project that pulls the source tree in with add_subdirectory (tests
# and benchmarks off by default there) and builds one program against
# Vireograph::platform.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
vg_run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/parent -B ${WORK} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_CXX_COMPILER=${CXX} -DVIREOGRAPH_SOURCE=${SOURCE})
vg_run(${CMAKE_COMMAND} --build ${WORK} --target parent -j2)
vg_run(${WORK}/parent)
