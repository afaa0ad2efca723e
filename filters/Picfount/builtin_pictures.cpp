// The built-in test pictures, generated at build time and embedded here as
// module resources of type "CUSTOM" (identifiers 107 to 110).
#include "picture_state.h"

#include "platform/module.h"
#include "platform/resources.h"

// Two macro levels make VG_BUILTIN_PICTURES_DIR expand to its value before it is turned into a
// string; with one level the macro's name itself would be stringized.
#define VG_STRINGIFY2(x) #x
#define VG_STRINGIFY(x) VG_STRINGIFY2(x)

// Each picture between a start and an end symbol, in read-only data.
#define VG_EMBED(name, file)                                                                                           \
    __asm__(".pushsection .rodata\n"                                                                                   \
            ".balign 16\n"                                                                                             \
            ".local " #name "_start\n" #name "_start:\n"                                                               \
            ".incbin \"" VG_STRINGIFY(VG_BUILTIN_PICTURES_DIR) "/" file "\"\n"                                         \
                                                               ".local " #name "_end\n" #name "_end:\n"                \
                                                               ".popsection\n");                                       \
    extern "C" const char name##_start[];                                                                              \
    extern "C" const char name##_end[];

// Each use emits the file's bytes into read-only data between local start and end labels, aligned
// to 16 bytes. It also declares those labels as C arrays, so the distance between them gives the
// size.
VG_EMBED(vg_bars107, "bars107.bmp")
VG_EMBED(vg_bars108, "bars108.bmp")
VG_EMBED(vg_bars109, "bars109.bmp")
VG_EMBED(vg_bars110, "bars110.bmp")

namespace picfount {

namespace {

// The byte count between an embedded picture's start and end labels; it has to fit a DWORD.
DWORD Span(const char* start, const char* end)
{
    return static_cast<DWORD>(end - start);
}

// For this module, registers a four-entry table of resources of type CUSTOM, each pairing an
// identifier constant with one embedded picture's address and length. The destructor unregisters
// the same table.
class CBuiltinPictures {
public:
    CBuiltinPictures()
        : m_module(VG_THIS_MODULE()),
          m_table{{u"CUSTOM", MAKEINTRESOURCEW(kBarsSD), vg_bars107_start, Span(vg_bars107_start, vg_bars107_end)},
                  {u"CUSTOM", MAKEINTRESOURCEW(kBarsHD), vg_bars108_start, Span(vg_bars108_start, vg_bars108_end)},
                  {u"CUSTOM", MAKEINTRESOURCEW(kBars100), vg_bars109_start, Span(vg_bars109_start, vg_bars109_end)},
                  {u"CUSTOM", MAKEINTRESOURCEW(kBars75), vg_bars110_start, Span(vg_bars110_start, vg_bars110_end)}}
    {
        VgRegisterModuleResources(m_module, m_table, 4);
    }
    ~CBuiltinPictures() { VgUnregisterModuleResources(m_module, m_table); }
    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module;
    VgResourceEntry m_table[4];
};

}  // namespace

// The function-local static is built on the first call, so the table is registered once and before
// the returned module is used for any lookup. It is destroyed at program exit.
HMODULE BuiltinPictureModule()
{
    static CBuiltinPictures pictures;
    return pictures.Module();
}

}  // namespace picfount
