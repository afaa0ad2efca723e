# Per-instruction-set kernels of the pixel library.
#
#   pix_add_kernels(<target> LEVELS <l>... SOURCES <src>...)
#
# compiles every source once per level, each time in a translation unit of its
# own with that level's instruction set and PIX_LEVEL defined:
#   level 0  generic (no SIMD intrinsics)
#   level 1  -msse2
#   level 2  -msse3
#   level 3  -mssse3
#   level 4  -msse4.1
#   level 5  -msse4.1 (the AVX-class processors run the SSE4.1 code)
# A kernel source names its per-variant entry points with PIX_VFN(Name), which
# gives Name_v<level>, and keeps every other symbol inside namespace PIX_KNS
# (see pix/pix_kernel.h), so that the copies of one source never collide.
set(PIX_LEVEL_FLAGS_0 "")
set(PIX_LEVEL_FLAGS_1 "-msse2")
set(PIX_LEVEL_FLAGS_2 "-msse3")
set(PIX_LEVEL_FLAGS_3 "-mssse3")
set(PIX_LEVEL_FLAGS_4 "-msse4.1")
set(PIX_LEVEL_FLAGS_5 "-msse4.1")

function(pix_add_kernels target)
  cmake_parse_arguments(PK "" "" "LEVELS;SOURCES" ${ARGN})
  if(NOT DEFINED PK_LEVELS)
    set(PK_LEVELS 0 1 2 3 4 5)
  endif()
  foreach(src IN LISTS PK_SOURCES)
    get_filename_component(abs "${src}" ABSOLUTE)
    get_filename_component(stem "${src}" NAME_WE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    string(MAKE_C_IDENTIFIER "${rel}" relid)
    foreach(level IN LISTS PK_LEVELS)
      set(out "${PROJECT_BINARY_DIR}/pixk/${relid}_L${level}.cpp")
      set(content "// generated: ${rel} at level ${level}\n#define PIX_LEVEL ${level}\n#include \"${abs}\"\n")
      if(EXISTS "${out}")
        file(READ "${out}" old)
      else()
        set(old "")
      endif()
      if(NOT old STREQUAL content)
        file(WRITE "${out}" "${content}")
      endif()
      target_sources(${target} PRIVATE "${out}")
      # Source properties are directory-scoped: set them where the target lives,
      # so that kernels added from a family's sub-folder get their flags too.
      set_source_files_properties("${out}" TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS "${PIX_LEVEL_FLAGS_${level}}"
        OBJECT_DEPENDS "${abs}")
    endforeach()
  endforeach()
endfunction()

#   pix_add_wide_kernels(<target> SOURCES <src>...)
#
# compiles the 256-bit kernels variant 5 runs where the processor has AVX2
# (chosen at run time, see PixWideKernels): each source once, with -mavx2 and
# in a translation unit of its own. Such a source includes no per-level
# kernel header and keeps all its code in an unnamed namespace except the
# entries it declares for the variant-5 code, so no AVX2 instruction reaches
# code that runs on other processors.
function(pix_add_wide_kernels target)
  cmake_parse_arguments(PW "" "" "SOURCES" ${ARGN})
  foreach(src IN LISTS PW_SOURCES)
    get_filename_component(abs "${src}" ABSOLUTE)
    target_sources(${target} PRIVATE "${abs}")
    set_source_files_properties("${abs}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-mavx2")
  endforeach()
endfunction()

# Flags every translation unit of the pixel library gets: results are defined
# byte for byte, so no contraction of floating-point operations.
function(pix_library_flags target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()
