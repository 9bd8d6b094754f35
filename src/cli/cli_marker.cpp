// Placeholder until the commands land.
namespace qm::cli { int module_marker() { return 0; } }
