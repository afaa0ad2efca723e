// Translation unit that keeps the imaging library non-empty.
namespace vgimaging_anchor {
int anchor = 0;
}
