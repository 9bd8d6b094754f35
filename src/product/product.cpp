// Lesson content arrives with its own modules; this unit keeps the library non-empty.
namespace qm::product { int module_marker() { return 0; } }
