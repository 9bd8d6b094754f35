// `quillmere-cli export --format pokerstars|phh FILE... [--out DIR]`: stored hands as PokerStars
// hand-history text or PHH. Every file is read and replayed exactly as `verify` does; a refused file
// is named on err as "FILE\tHAND-ID\tMESSAGE" (verify's line) and skipped. Without --out the hands go
// to out one after another: PokerStars hands separated by two empty lines, PHH hands as the tables
// "[1]", "[2]", … of one bulk file. With --out each hand is written atomically (a temporary file
// renamed into place, not synced to the device) to DIR (created when missing) as "<hand id>.txt"
// or "<hand id>.phh", and out lists "FILE\tHAND-ID\tWRITTEN-FILE". Two different hands of one deal
// (a hand and a branch played on from it share the id) in one run are kept apart as
// "<hand id>-2.txt" and so on; the same hand given twice is written once.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qm::cli {

// args: the arguments after the command word. 0 when every file was exported, 1 when any file was
// refused or a write failed, 2 for a wrong command line.
int run_export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qm::cli
