# Conversions to RGB (planar 4:2:0, YUY2, UYVY) and the four-channel HLS and
# analog YUV conversions: dispatch entries plus one kernel copy per level.
target_sources(vgpix PRIVATE ${CMAKE_CURRENT_LIST_DIR}/torgb_dispatch.cpp)
pix_add_kernels(vgpix LEVELS 0 1 2 3 4 5 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kernels/torgb_i420.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/torgb_packed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/torgb_ac4.cpp)
