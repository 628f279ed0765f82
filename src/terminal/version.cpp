// Placeholder translation unit so the engine library exists before its first real source.
namespace pylon::vt {
int engineAbiVersion() { return 1; }
}
