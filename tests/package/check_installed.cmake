# Installs the built tree into WORK/prefix, then builds the examples against
# it with find_package and runs them: the pixel and frame programs, and the
# example filter registered with the installed regsvr into a registry of our
# own and run in a graph. One example also builds from pkg-config alone.
# find_package takes the library components and refuses an unknown one by
# name. The installed vg-demo runs the installed filters with its installed
# pictures.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
set(prefix ${WORK}/prefix)
vg_run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(private pix/pix_kernel.h imaging/frame_rows.h guarded.h test_filters.h)
  file(GLOB_RECURSE found ${prefix}/include/*/${private})
  if(found)
    message(FATAL_ERROR "a private header is installed: ${found}")
  endif()
endforeach()

vg_run(${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${WORK}/examples -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_PREFIX_PATH=${prefix})
vg_run(${CMAKE_COMMAND} --build ${WORK}/examples -j2)
vg_run(${WORK}/examples/pixels/pixels)
vg_run(${WORK}/examples/frames/frames)
vg_run(${CMAKE_COMMAND} -E env VIREOGRAPH_REGISTRY=${WORK}/registry.db
       ${prefix}/bin/regsvr ${WORK}/examples/inplace_filter/libdarken.so)
vg_run(${CMAKE_COMMAND} -E env VIREOGRAPH_REGISTRY=${WORK}/registry.db ${WORK}/examples/inplace_filter/run_darken)

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs vireograph-pix OUTPUT_VARIABLE pc
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(flags UNIX_COMMAND "${flags}")
vg_run(${CXX} -std=c++20 ${flags} ${SOURCE}/examples/pixels/main.cpp ${pc} -o ${WORK}/pixels-pc)
vg_run(${WORK}/pixels-pc)

set(components ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/components -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
               -DCMAKE_PREFIX_PATH=${prefix})
vg_run(${components} -B ${WORK}/components -DVG_REQUIRED=platform,imaging -DVG_OPTIONAL=nosuch)
execute_process(COMMAND ${components} -B ${WORK}/components-unknown -DVG_REQUIRED=platform,nosuch,other
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "Vireograph has no component nosuch, other")
  message(FATAL_ERROR "find_package(Vireograph COMPONENTS platform nosuch other) is not refused by name (${rc}):\n${out}")
endif()

set(ENV{VIREOGRAPH_REGISTRY} ${WORK}/demo-registry.db)
foreach(name Picfount Cadencer Forkwise Snapcatch Haltgate)
  vg_run(${prefix}/bin/regsvr /s ${prefix}/lib/vireograph/lib${name}.so)
endforeach()
execute_process(COMMAND ${prefix}/bin/vg-demo --help WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE help
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT help MATCHES "Default: bars\\|${prefix}/share/vireograph/vg-demo/meadow.png")
  message(FATAL_ERROR "the installed vg-demo does not show its installed picture:\n${help}")
endif()
vg_run(${prefix}/bin/vg-demo --frames 2 --out ${WORK}/frames)
