// Placeholder until the root screen lands.
namespace qm::app { int module_marker() { return 0; } }
