// The fault layer of builds made for testing.
#include "fault_layer.h"

#include <cstdlib>
#include <unordered_map>

namespace platform::faults {

namespace {

// The fault of the run, read from LEVEL_TOOLS_FAULT at the first call.
struct Plan {
  bool active = false;
  Call call = Call::open;
  std::string file;
  unsigned long long after = 0;
  int error = 0;
  unsigned long long done = 0;  // calls, or bytes, gone through so far
};

bool call_named(const std::string& name, Call& call) {
  const std::pair<const char*, Call> calls[] = {
      {"open", Call::open},   {"read", Call::read},     {"write", Call::write},   {"sync", Call::sync},
      {"close", Call::close}, {"claim", Call::claim},   {"lock", Call::lock},     {"rename", Call::rename},
      {"flush", Call::flush}, {"attributes", Call::attributes},
  };
  for (const auto& [known, value] : calls) {
    if (name == known) {
      call = value;
      return true;
    }
  }
  return false;
}

// "call=read,file=LEVEL02.LEV,after=50000,error=5"; a setting that cannot be
// read plants nothing.
Plan plan_of(const std::string& text) {
  Plan plan;
  bool has_call = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    size_t equals = item.find('=');
    std::string key = item.substr(0, equals);
    // An item without '=' is all key: substr(0, npos) above takes the whole of it, and its value
    // is empty.
    std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (key == "call") has_call = call_named(value, plan.call);
    if (key == "file") plan.file = value;
    if (key == "after") plan.after = std::strtoull(value.c_str(), nullptr, 10);
    if (key == "error") plan.error = std::atoi(value.c_str());
    start = end + 1;
  }
  // Both are needed: without a known call there is nothing to match, and error 0 would report a
  // failure without a reason. A missing or unreadable error number ends up as 0.
  plan.active = has_call && plan.error != 0;
  return plan;
}

Plan& plan() {
  static Plan the_plan = plan_of(std::getenv("LEVEL_TOOLS_FAULT") != nullptr ? std::getenv("LEVEL_TOOLS_FAULT") : "");
  return the_plan;
}

std::unordered_map<Handle, std::string>& names() {
  static std::unordered_map<Handle, std::string> the_names;
  return the_names;
}

// The last part of `path`. Both systems' separators end a folder name here:
// the names that tests plant hold neither.
std::string file_name_of(const std::string& path) {
  size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool concerns(Call call, const std::string& path) {
  const Plan& planned = plan();
  // A file the layer has no name for arrives here with an empty path, so only a plan without a
  // file name matches it.
  return planned.active && planned.call == call && (planned.file.empty() || file_name_of(path) == planned.file);
}

std::string name_of(const File& file) {
  auto found = names().find(file.handle());
  return found == names().end() ? std::string() : found->second;
}

}  // namespace

bool plant(const std::string& setting) {
  // Replaces the whole plan, so the count of calls or bytes gone through starts again from 0.
  plan() = plan_of(setting);
  return true;
}

bool fail(Call call, const std::string& path, int& error) {
  if (!concerns(call, path)) return false;
  Plan& planned = plan();
  // With after=2, the first two matching calls raise done to 2 and pass; the third fails, and so
  // does each one after it, as done then stays put.
  if (planned.done < planned.after) {
    ++planned.done;
    return false;
  }
  error = planned.error;
  return true;
}

bool fail(Call call, const File& file, int& error) { return fail(call, name_of(file), error); }

bool fail_transfer(Call call, const File& file, size_t& size, int& error) {
  if (!concerns(call, name_of(file))) return false;
  Plan& planned = plan();
  // The cut below keeps done from passing after, so long as the caller reports no more than the
  // cut size; otherwise this unsigned difference would wrap. With after=50000 and done=40000, a
  // read of 16384 bytes is cut to 10000; once those are reported, the next read fails.
  unsigned long long left = planned.after - planned.done;
  if (left == 0 && size > 0) {
    error = planned.error;
    return true;
  }
  if (size > left) size = static_cast<size_t>(left);
  return false;
}

void transferred(Call call, const File& file, size_t count) {
  if (concerns(call, name_of(file))) plan().done += count;
}

void opened(const File& file, const std::string& path) {
  if (file.is_open() && plan().active) names()[file.handle()] = path;
}

void copied(const File& from, const File& copy) {
  if (copy.is_open() && plan().active) names()[copy.handle()] = name_of(from);
}

void closed(const File& file) {
  // The system can give a closed handle's number to a later file, which must not be found under
  // the old name.
  if (plan().active) names().erase(file.handle());
}

}  // namespace platform::faults
