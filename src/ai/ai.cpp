// Model services arrive with their own modules; this unit keeps the library non-empty.
namespace qm::ai { int module_marker() { return 0; } }
