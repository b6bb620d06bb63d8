#pragma once
// `korvel-deviced --configure`: asks for the account and the device name and saves them.

#include <istream>
#include <ostream>
#include <string>

namespace korvel {

// Asks on `in`/`out` for the identifier, the password (not echoed when `in` is a terminal) and
// the device name, then saves them in the data directory with a fresh device identifier. The
// current identifier and device name are shown; an empty answer keeps the current value (the
// password's too). Returns the process exit code.
int RunConfigure(const std::string& data_dir, std::istream& in, std::ostream& out,
                 std::ostream& err);

}  // namespace korvel
