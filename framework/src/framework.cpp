// Translation unit that keeps the framework library non-empty.
namespace vgframework_anchor {
int anchor = 0;
}
