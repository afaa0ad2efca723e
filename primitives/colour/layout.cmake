# YUV re-layouts and the conversions from RGB to YUV: every source below is a
# per-level kernel source holding the variant entry points of its operations;
# the dispatch tables and public entry points are plain code.
target_sources(vgpix PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layout_dispatch.cpp)
pix_add_kernels(vgpix LEVELS 0 1 2 3 4 5 SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/kernels/layout_packed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/layout_planar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kernels/layout_rgb.cpp)
