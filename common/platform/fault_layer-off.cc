// The fault layer of the builds that ship: nothing is planted, nothing fails.
#include "fault_layer.h"

namespace platform::faults {

bool plant(const std::string&) { return false; }
bool fail(Call, const std::string&, int&) { return false; }
bool fail(Call, const File&, int&) { return false; }
bool fail_transfer(Call, const File&, size_t&, int&) { return false; }
void transferred(Call, const File&, size_t) {}
void opened(const File&, const std::string&) {}
void copied(const File&, const File&) {}
void closed(const File&) {}

}  // namespace platform::faults
