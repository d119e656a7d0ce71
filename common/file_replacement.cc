#include "file_replacement.h"

#include <exception>
#include <optional>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "ascii_text.h"
#include "dos_names.h"
#include "failure.h"
#include "open_failure.h"
#include "platform/interrupt.h"
#include "platform/replacement.h"

namespace {

using Clock = std::chrono::steady_clock;

// Symbolic links followed to reach a target, at the most, as the system's
// own limit for a path.
const int kMostLinks = 40;

// A name that keeps changing under the tool is given up after this many
// looks (error 17).
const int kClaimAttempts = 1000;

// How long a run waits quietly, and by default at all, for another run.
const auto kQuietWait = std::chrono::seconds(1);
const int kDefaultWaitSeconds = 60;
const long kLongestWaitSeconds = 24 * 3600;

// Waiting for another run to let go of `path`: short pauses, one line on
// standard error after a second, and an end at the limit.
class Wait {
 public:
  explicit Wait(std::string path) : path_(std::move(path)) {}

  // Pauses once; false when the limit has passed.
  bool pause() {
    if (!started_) {
      started_ = true;
      start_ = Clock::now();
      limit_ = std::chrono::seconds(wait_limit_seconds(std::getenv("LEVEL_TOOLS_WAIT_SECONDS")));
    }
    Clock::duration waited = Clock::now() - start_;
    // A wait long enough to notice is told, even one that ends here.
    if (!said_ && waited >= kQuietWait) {
      said_ = true;
      print_diagnostic(diagnostic_line(
          running_tool(), "note",
          {path_, 0,
           formatted("waiting for another run that holds it (at most %lld s)...", static_cast<long long>(limit_.count()))}));
    }
    if (waited >= limit_) return false;
    // Short pauses first, so that runs following each other lose little time.
    std::this_thread::sleep_for(waited < kQuietWait ? std::chrono::milliseconds(2) : std::chrono::milliseconds(20));
    return true;
  }

 private:
  std::string path_;
  bool started_ = false;
  bool said_ = false;
  Clock::time_point start_;
  std::chrono::seconds limit_{0};
};

ReplacementProblem problem(ReplacementProblem::Step step, int error) { return ReplacementProblem{step, error}; }

// The path of `name` in the folder of `path`.
std::string beside(const std::string& path, const std::string& name) {
  return path.substr(0, platform::name_start(path)) + name;
}

// True when something stands at `path` exactly as spelled.
bool stands_at(const std::string& path) {
  platform::Entry entry;
  int error = 0;
  return platform::look_at(path, entry, error) && entry.kind != platform::Entry::Kind::missing;
}

// The file name of what stands at `path` in another case of its letters
// when nothing stands there exactly as spelled; empty otherwise.
std::string case_variant_of(const std::string& path) {
  std::string spelled;
  int error = 0;
  if (stands_at(path) || !platform::resolve_path(path, spelled, error) || spelled == path) return "";
  if (!stands_at(spelled)) return "";
  return spelled.substr(platform::name_start(spelled));
}

}  // namespace

// Anything but such a number is not taken on a guess: the default is.
int wait_limit_seconds(const char* setting) {
  if (setting == nullptr) return kDefaultWaitSeconds;
  char* end = nullptr;
  long seconds = std::strtol(setting, &end, 10);
  bool digits_only = *setting != '\0';
  for (const char* c = setting; *c != '\0'; ++c) digits_only = digits_only && *c >= '0' && *c <= '9';
  if (!digits_only || *end != '\0' || seconds > kLongestWaitSeconds) {
    print_diagnostic(diagnostic_line(
        running_tool(), "warning",
        {"", 0,
         formatted("LEVEL_TOOLS_WAIT_SECONDS=\"%s\" is not a whole number of seconds from 0 to %ld; the default, "
                   "%d, is taken",
                   shown(setting).c_str(), kLongestWaitSeconds, kDefaultWaitSeconds)}));
    return kDefaultWaitSeconds;
  }
  return static_cast<int>(seconds);
}

Diagnostic diagnostic_of(const ReplacementProblem& problem, const std::string& target_name,
                         const std::string& temp_name) {
  using Step = ReplacementProblem::Step;
  const std::string cause = error_text(problem.error);
  switch (problem.step) {
    case Step::none:
      break;
    case Step::finding_target:
    case Step::opening_target:
      return {target_name, 0, "cannot open: " + cause, open_failure_notes(target_name, problem.error)};
    case Step::own_file:
      return {target_name, 0, "is another file of this run; nothing is written to it"};
    case Step::foreign_file:
      return {target_name, 0, "holds somebody's work, not a file of this kind; it is left as it is"};
    case Step::link_refused:
      return {target_name, 0,
              "is, or is reached through, a link of another user in a folder that every user may write to; "
              "the link is not followed"};
    case Step::reading_target:
      return {target_name, 0, "cannot read: " + cause};
    case Step::target_read_only:
      return {target_name, 0, "its permissions deny writing to this user; it is left as it is"};
    case Step::claiming:
      return {temp_name, 0, "cannot open for writing: " + cause, temporary_file_notes(temp_name, problem.error)};
    case Step::waiting:
      return {target_name, 0,
              "another run held it, or its temporary file, past the time limit (LEVEL_TOOLS_WAIT_SECONDS)"};
    case Step::writing:
      return {temp_name, 0, "cannot write: " + cause};
    case Step::writing_in_place:
      return {target_name, 0, "cannot write: " + cause};
    case Step::target_changed:
      if (std::string variant = case_variant_of(target_name); !variant.empty()) {
        return {target_name, 0,
                shown(variant) + " was made in its place, its name in another case, during the run; it is left as it is"};
      }
      return {target_name, 0, "another program replaced or changed it during the run; its text is kept"};
    case Step::renaming:
      return {temp_name, 0, "cannot rename to " + shown(target_name) + ": " + cause};
    case Step::flushing_folder:
      return {target_name, 0, "holds the new text, but its folder cannot be flushed to the disk: " + cause};
  }
  return {};
}

namespace {

// How the run names what failed, for its messages.
struct FailureNames {
  std::string target;
  std::string temp;
  std::string other;  // the run's other file that the target is
};

// `message` with its {tokens} replaced, in one pass, so that a name that
// holds such a token stays as it is.
std::string message_of(std::string_view message, const ReplacementProblem& problem, const OutputWords& words,
                       const FailureNames& names) {
  const struct {
    std::string_view token;
    std::string value;
  } tokens[] = {
      {"{lead}", words.lead},
      {"{error}", formatted("%d", problem.error)},
      {"{line}", formatted("%ld", words.line)},
      {"{target}", shown(names.target)},
      {"{temp}", shown(names.temp)},
      {"{other}", names.other},
  };
  std::string text;
  for (size_t at = 0; at < message.size();) {
    bool replaced = false;
    for (const auto& [token, value] : tokens) {
      if (message.substr(at, token.size()) == token) {
        text += value;
        at += token.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += message[at++];
  }
  return text;
}

// The messages of the steps that every output words alike; {lead} is the
// output's. An output's own table comes first.
const FailureWords kSharedFailureWords[] = {
    {ReplacementProblem::Step::finding_target, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::link_refused, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::opening_target, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::reading_target, "{lead}Error {error} reading file {target}!\n"},
    {ReplacementProblem::Step::target_read_only, "{lead}Error {error} opening file {target} for write!\n"},
    {ReplacementProblem::Step::claiming, "{lead}Error {error} opening file {temp} for write!\n"},
    {ReplacementProblem::Step::waiting, "{lead}Error: {target} is held by another run; gave up waiting for it!\n"},
    {ReplacementProblem::Step::writing, "{lead}Error {error} writing file {temp}!\n"},
    {ReplacementProblem::Step::target_changed,
     "{lead}Error: {target} changed while it was being rewritten; it is left as it is!\n"},
    {ReplacementProblem::Step::renaming, "{lead}Error {error} renaming file {temp} to {target}!\n"},
    {ReplacementProblem::Step::none, "{lead}Error {error} writing file {target}!\n"},
};

const FailureWords* row_of(std::span<const FailureWords> words, ReplacementProblem::Step step) {
  for (const FailureWords& row : words) {
    if (row.step == step) return &row;
  }
  return nullptr;
}

// The row of `step`: the output's own, else the shared one; for a step
// without either, the output's row of step none, else the shared one.
const FailureWords* words_of(std::span<const FailureWords> words, ReplacementProblem::Step step) {
  for (ReplacementProblem::Step each : {step, ReplacementProblem::Step::none}) {
    if (const FailureWords* row = row_of(words, each); row != nullptr) return row;
    if (const FailureWords* row = row_of(kSharedFailureWords, each); row != nullptr) return row;
  }
  return nullptr;
}

}  // namespace

namespace {

// Follows `path`, where `entry` stands, through symbolic links to the file
// they lead to, and looks at that; stops at a name that stands for one of
// the process's descriptors (`descriptor`).
ReplacementProblem follow_links(std::string& path, platform::Entry& entry, int& descriptor) {
  using Step = ReplacementProblem::Step;
  int error = 0;
  for (int links = 0;; ++links) {
    // The same rule for every link on the way, in each path's folders too.
    switch (platform::check_folder_links(path, error)) {
      case platform::FolderLinks::allowed:
        break;
      case platform::FolderLinks::refused:
        return problem(Step::link_refused, platform::kAccessDenied);
      case platform::FolderLinks::failed:
        return problem(Step::finding_target, error);
    }
    if (links > 0 && !platform::look_at(path, entry, error)) return problem(Step::finding_target, error);
    if (entry.kind != platform::Entry::Kind::link) break;
    descriptor = platform::descriptor_named(path);
    if (descriptor >= 0) break;
    if (links == kMostLinks) return problem(Step::finding_target, platform::kLinkLoop);
    // The kernel's rule for links in shared folders, whatever it is set to.
    if (!platform::may_follow(path, entry)) return problem(Step::link_refused, platform::kAccessDenied);
    std::string leads_to;
    if (!platform::read_link(path, leads_to, error)) return problem(Step::finding_target, error);
    path = platform::is_absolute(leads_to) ? leads_to : beside(path, leads_to);
  }
  return {};
}

// A TextWriter that writes nothing: for a text made only for what making it
// reads and reports.
class Discarding {
 public:
  Discarding() : comparison_(platform::File(), FileComparison::Lines::not_counted), writer_(comparison_) {}
  TextWriter& writer() { return writer_; }

 private:
  FileComparison comparison_;
  TextWriter writer_;
};

// One run of the door for one output (see replace_file).
class Replacement final : public TargetFile, private TextWriter::Turn {
 public:
  Replacement(const std::string& target_path, const std::string& temp_name, OutputText& text, const RunFiles& files,
              RunMode mode)
      : text_(text),
        files_(files),
        mode_(mode),
        judging_from_reads_(mode == RunMode::write && text.made_from_target()),
        target_path_(target_path),
        temp_name_(temp_name.substr(platform::name_start(temp_name))) {}
  ~Replacement() override { discard(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Every step; the verdict of a dry run or a check into `output`. Gives
  // where the target stands.
  FilePlace run(RunOutput& output);

  // The guards alone.
  void check();

  bool exists() const override { return target_.exists; }
  TextReader reader(TextReader::CtrlZ ctrl_z) override;

 private:
  // The target as found on disk.
  struct Target {
    std::string name;       // the name given, as it stands on disk (before any link)
    bool through_link = false;
    std::string path;       // the file itself (the end of any link)
    std::string temp_file;  // its temporary file, beside it
    bool exists = false;
    bool special = false;   // no regular file: written in place
    int descriptor = -1;    // a descriptor of this process that the name stands for, or -1
    // The rights to write the target are asked for only once its text is
    // known to differ: an unchanged file needs none.
    bool rights_unknown = false;
    platform::Entry entry;  // as found, for the rights
    FilePlace place;
  };
  enum class Phase { closed, judging, replacing };

  [[noreturn]] void fail(ReplacementProblem::Step step, int error);
  bool open_target_as_named();
  void find_target();
  void refuse_own_files();
  void refuse_other_kinds(platform::File existing);
  void write_in_place(RunOutput& output);
  void write_new_file();
  void judge(RunOutput& output);
  void make_again();
  void start_judging();
  platform::File start_writing(std::uint64_t same_bytes) override;
  // Claims the temporary file and locks the target. Without `may_wait`,
  // false where another holds either, nothing more done.
  bool claim(bool may_wait);
  platform::File temporary_file_writer();
  bool claim_temporary_file(bool may_wait);
  bool lock_target(bool may_wait);
  void put_in_place();
  void open_comparison();
  bool text_equals_target();
  bool target_as_found() const;
  bool remove_temporary_file();
  void discard();

  OutputText& text_;
  const RunFiles& files_;
  RunMode mode_;
  bool judging_from_reads_;
  std::string target_path_;
  std::string temp_name_;
  Target target_;
  std::string other_;  // the phrase of the run's file that the target is
  Phase phase_ = Phase::closed;
  platform::File target_reading_;  // judging: the handle the tool reads first
  platform::File claim_;           // the temporary file, held by this run
  bool claim_created_ = false;     // made by the claim, so holding no leftover text
  platform::File target_lock_;     // the target, open and locked while replacing
  bool claimed_ = false;           // the temporary file claimed and the target locked
  platform::FileIdentity judged_;  // the target as judging opened it
  platform::FileIdentity found_;   // the target as locked
  // A failure met when the text turned to writing, told once the text is
  // made, so that the failures of reading come first as in a run that reads
  // before it writes.
  std::exception_ptr deferred_;
  std::optional<std::uint64_t> found_digest_;  // the target's text, where its times are coarse
  // The comparison is destroyed after the writer that hands it blocks.
  std::optional<FileComparison> comparison_;
  std::optional<TextWriter> writer_;
  bool owner_kept_ = true;
  long long target_owner_ = -1;
  bool in_place_ = false;
};

void Replacement::fail(ReplacementProblem::Step step, int error) {
  using Step = ReplacementProblem::Step;
  const ReplacementProblem problem{step, error};
  const OutputWords words = text_.words();
  const FailureNames names{target_path_, beside(target_path_, temp_name_), other_};
  const FailureWords* row = words_of(words.table, step);
  Diagnostic diagnostic = diagnostic_of(problem, names.target, names.temp);
  if (step == Step::own_file) {
    diagnostic.text = std::string(RunFiles::name_of(text_.role())) + " would be " + other_ +
                      " of this run; nothing is written to it";
  } else if (step == Step::foreign_file && !words.not_its_kind.text.empty()) {
    diagnostic = words.not_its_kind;
    if (diagnostic.file.empty()) diagnostic.file = names.target;
  }
  fatal(words.status, row != nullptr ? message_of(row->message, problem, words, names) : "", std::move(diagnostic));
}

FilePlace Replacement::run(RunOutput& output) {
  check();
  if (target_.special) {
    write_in_place(output);
    return target_.place;
  }
  text_.found(target_.exists);
  if (!target_.exists && mode_ == RunMode::write) {
    write_new_file();
  } else {
    judge(output);
  }
  return target_.place;
}

// The target as it stands on disk, and beside it the name of its temporary
// file; then the guards. A link that leads nowhere leads to a new file
// where it points, when that folder exists.
void Replacement::check() {
  find_target();
  refuse_own_files();
  if (target_.special) {
    // The text of a file that is no regular file cannot be read to be kept.
    if (text_.made_from_target()) fail(ReplacementProblem::Step::opening_target, platform::kInvalid);
    return;
  }
  if (target_.exists && text_.checks_kind()) {
    int error = 0;
    platform::File existing = platform::open_found_for_reading(target_.path, error);
    if (!existing.is_open()) fail(ReplacementProblem::Step::opening_target, error);
    refuse_other_kinds(std::move(existing));
  }
}

// A text made from its target, a regular file named as it stands in the
// current folder, as a level file is: opened at once, and what it is seen
// on the open file, so that an unchanged one costs an open, a look, a read
// and a close. Anything else is looked at by name (find_target).
bool Replacement::open_target_as_named() {
  if (!text_.made_from_target() || platform::name_start(target_path_) != 0) return false;
  platform::Entry entry;
  if (!platform::open_regular_at(target_path_, target_reading_, entry, judged_)) return false;
  target_.name = target_.path = target_path_;
  target_.exists = true;
  target_.place.known = target_.place.exists = true;
  target_.place.volume = judged_.volume;
  target_.place.index = judged_.index;
  target_.temp_file = beside(target_path_, temp_name_);
  target_.rights_unknown = true;
  target_.entry = entry;
  return true;
}

void Replacement::find_target() {
  using Step = ReplacementProblem::Step;
  if (open_target_as_named()) return;
  int error = 0;
  std::string path;
  platform::Entry entry;
  if (!platform::look_at(target_path_, entry, error, platform::Spelling::any_case)) fail(Step::finding_target, error);
  path = entry.path;
  target_.name = path;
  target_.through_link = entry.kind == platform::Entry::Kind::link;
  target_.descriptor = platform::descriptor_named(path);
  if (target_.descriptor < 0) {
    if (ReplacementProblem followed = follow_links(path, entry, target_.descriptor); followed.failed()) {
      fail(followed.step, followed.error);
    }
  }
  target_.path = path;
  if (target_.descriptor >= 0) {
    target_.special = true;
    target_.place = place_of(path);
    return;
  }
  switch (entry.kind) {
    case platform::Entry::Kind::missing: {
      platform::Entry folder;
      if (!platform::look_at(platform::folder_of(path), folder, error)) fail(Step::finding_target, error);
      if (folder.kind != platform::Entry::Kind::directory) fail(Step::opening_target, platform::kNoSuchFile);
      target_.place = place_of(path);
      break;
    }
    case platform::Entry::Kind::regular:
      target_.exists = true;
      target_.place.known = target_.place.exists = true;
      target_.place.volume = entry.volume;
      target_.place.index = entry.index;
      break;
    case platform::Entry::Kind::directory:
      fail(Step::opening_target, platform::kIsDirectory);
    default:
      target_.special = true;
      target_.place = place_of(path);
      return;
  }
  // A target that stands exactly as named has its temporary file exactly as
  // named, so that a crowded folder is listed only when needed; otherwise a
  // leftover in another case is looked for.
  if (target_.exists && path == target_path_) {
    target_.temp_file = beside(path, temp_name_);
  } else if (!platform::resolve_path(beside(path, temp_name_), target_.temp_file, error)) {
    fail(Step::claiming, error);
  }
  // The target's rights are judged once its text would change: a file
  // that holds its text already is left as it is, whoever may write it.
  target_.rights_unknown = target_.exists;
  target_.entry = entry;
}

// The run's other files: its exports and drawings, its level files, its
// other outputs, by where they stand.
void Replacement::refuse_own_files() {
  if (const RunFiles::File* other = files_.other_at(target_.place, text_.role()); other != nullptr) {
    other_ = other->phrase;
    fail(ReplacementProblem::Step::own_file, 0);
  }
}

// An existing file that is none of the output's kind is somebody's work,
// kept as it is.
void Replacement::refuse_other_kinds(platform::File existing) {
  TextReader reader(std::move(existing));
  bool own_kind = text_.is_own_kind(reader);
  if (reader.error() != 0) fail(ReplacementProblem::Step::reading_target, reader.error());
  if (!own_kind) fail(ReplacementProblem::Step::foreign_file, 0);
}

// A device, a FIFO or a descriptor: the text goes in as it is made, with no
// temporary file and no rename; standard output's own after what the run
// printed there.
void Replacement::write_in_place(RunOutput& output) {
  using Step = ReplacementProblem::Step;
  text_.found(false);
  if (mode_ != RunMode::write) {
    Discarding discarded;
    text_.make(*this, discarded.writer(), Making::first);
    text_.verdict_follows();
    output.would_write(target_path_);
    return;
  }
  int error = 0;
  platform::File file;
  if (target_.descriptor >= 0) {
    if (flush_output() != 0 && target_.descriptor == 1) fail(Step::writing_in_place, platform::kInputOutput);
    file = platform::writing_descriptor(target_.descriptor, error);
  } else {
    file = platform::open_special_for_writing(target_.path, error);
  }
  if (!file.is_open()) fail(Step::writing_in_place, error);
  TextWriter writer(std::move(file));
  text_.make(*this, writer, Making::first);
  if (!writer.finish(false, error)) fail(Step::writing_in_place, error);
}

void Replacement::write_new_file() {
  claim(true);
  writer_.emplace(temporary_file_writer());
  phase_ = Phase::replacing;
  text_.make(*this, *writer_, Making::first);
  put_in_place();
}

// Judging comes first, in every mode: see replace_file. In a real run the
// text is made once: at the first difference the writer turns to writing
// (start_writing), and judging goes on as the writing of the rest.
void Replacement::judge(RunOutput& output) {
  start_judging();
  text_.make(*this, *writer_, Making::first);
  writer_->end_text();
  int ignored = 0;
  // A handle the tool did not take would keep Windows from renaming over it.
  platform::close_file(target_reading_, ignored);
  if (deferred_) std::rethrow_exception(deferred_);
  if (mode_ != RunMode::write) {
    if (comparison_->error() != 0) fail(ReplacementProblem::Step::reading_target, comparison_->error());
    // A real run would be refused the change of a file it may not write.
    if (target_.rights_unknown && comparison_->differs() && !platform::may_write(target_.path, target_.entry)) {
      fail(ReplacementProblem::Step::target_read_only, platform::kAccessDenied);
    }
    text_.verdict_follows();
    if (target_.exists) {
      output.compared(target_path_, *comparison_);
    } else {
      output.would_create(target_path_);
    }
    return;
  }
  if (writer_->writes()) {
    // Turned at the first difference: the whole text is in the temporary file.
    comparison_.reset();
    put_in_place();
    return;
  }
  const bool unchanged = comparison_->decided() && comparison_->error() == 0 && !comparison_->differs();
  writer_.reset();
  comparison_.reset();
  phase_ = Phase::closed;
  // A target not read to its end, or changed before it was locked, is
  // replaced by a text made again under the lock.
  if (!unchanged) make_again();
}

void Replacement::make_again() {
  if (!claimed_) claim(true);
  platform::File file = temporary_file_writer();
  phase_ = Phase::replacing;
  if (found_.exists) open_comparison();
  if (comparison_) {
    writer_.emplace(std::move(file), *comparison_);
  } else {
    writer_.emplace(std::move(file));
  }
  text_.make(*this, *writer_, Making::again);
  put_in_place();
}

// At the first difference of a real run: the temporary file is claimed and
// the target locked. Only the very file judged, unchanged since it was
// opened, holds the bytes before the difference as they were compared:
// they are copied from it, and the writer writes the rest. A target changed
// meanwhile, or one whose coarse times could hide an edit in place, gets
// no file: its text is made again under the lock once this one is done.
// So does a target that another run holds: this run does not wait for it
// with the target open for judging, which on Windows would keep the other
// from renaming over it. A failure waits until the text is made
// (deferred_).
platform::File Replacement::start_writing(std::uint64_t same_bytes) {
  try {
    if (!claim(false)) return {};
    if (!found_.exists || !(found_ == judged_) || found_.times_are_coarse()) return {};
    platform::File file = temporary_file_writer();
    int error = 0;
    if (!platform::copy_start(target_lock_, file, same_bytes, error)) fail(ReplacementProblem::Step::writing, error);
    return file;
  } catch (...) {
    deferred_ = std::current_exception();
    return {};
  }
}

// The handle the tool reads the target through first, and the comparison
// with the new text: by its own handle, or fed by the tool's reads. A real
// run needs only to know whether the text differs; a dry run tells the line.
void Replacement::start_judging() {
  int error = 0;
  if (target_.exists && text_.made_from_target() && !target_reading_.is_open()) {
    target_reading_ = platform::open_found_for_reading(target_.path, error);
    if (!target_reading_.is_open()) fail(ReplacementProblem::Step::opening_target, error);
    judged_ = platform::identity_of(target_reading_);
  }
  const FileComparison::Lines lines =
      mode_ == RunMode::write ? FileComparison::Lines::not_counted : FileComparison::Lines::counted;
  if (judging_from_reads_) {
    comparison_.emplace(FileComparison::FedByReads{}, lines);
  } else {
    platform::File existing = target_.exists ? platform::open_found_for_reading(target_.path, error) : platform::File();
    if (target_.exists && !existing.is_open()) fail(ReplacementProblem::Step::opening_target, error);
    if (existing.is_open() && mode_ == RunMode::write) judged_ = platform::identity_of(existing);
    comparison_.emplace(std::move(existing), lines);
  }
  if (mode_ == RunMode::write) {
    writer_.emplace(*comparison_, static_cast<TextWriter::Turn&>(*this));
  } else {
    writer_.emplace(*comparison_);
  }
  phase_ = Phase::judging;
}

// While judging, the handle judging took, read through to the comparison
// when the target is judged from the tool's reads; while replacing, one on
// the very file locked.
TextReader Replacement::reader(TextReader::CtrlZ ctrl_z) {
  int error = 0;
  platform::File file;
  if (phase_ == Phase::replacing) {
    if (!target_lock_.is_open()) fail(ReplacementProblem::Step::opening_target, platform::kNoSuchFile);
    file = platform::duplicate(target_lock_, error);
  } else if (target_reading_.is_open()) {
    file = std::move(target_reading_);
  } else {
    file = platform::open_for_reading(target_.path, error);
  }
  if (!file.is_open()) fail(ReplacementProblem::Step::opening_target, error);
  TextReader reader(std::move(file), ctrl_z);
  const platform::FileIdentity& opened = phase_ == Phase::replacing ? found_ : judged_;
  if (opened.exists) reader.end_at_short_read(opened.size);
  if (phase_ == Phase::judging && judging_from_reads_) reader.copy_reads_to(&*comparison_);
  return reader;
}

void Replacement::discard() {
  writer_.reset();
  comparison_.reset();
  if (claim_.is_open() && !in_place_) remove_temporary_file();
  int ignored = 0;
  platform::close_file(claim_, ignored);
  platform::close_file(target_lock_, ignored);
  platform::close_file(target_reading_, ignored);
}

bool Replacement::claim_temporary_file(bool may_wait) {
  using Step = ReplacementProblem::Step;
  const std::string& path = target_.temp_file;
  Wait wait(path);
  int error = 0;
  // A name that changes is looked at again, up to a limit; a wait is no change.
  for (int changes = 0; changes < kClaimAttempts; ++changes) {
    platform::Entry entry;
    if (!platform::look_at(path, entry, error)) fail(Step::claiming, error);
    switch (entry.kind) {
      case platform::Entry::Kind::missing:
        break;
      case platform::Entry::Kind::directory:
        fail(Step::claiming, platform::kIsDirectory);
      case platform::Entry::Kind::regular:
        if (entry.links == 1) break;
        [[fallthrough]];
      default:
        // Never followed or written through: the name is the tool's.
        if (!platform::remove_name(path, error)) fail(Step::claiming, error);
        continue;
    }
    // Another user's leftover is taken over only when it could be removed;
    // it is removed once nobody holds it.
    bool foreign = entry.kind == platform::Entry::Kind::regular && !entry.owned_by_user;
    if (foreign && !platform::may_remove(path, entry)) fail(Step::claiming, platform::kNotPermitted);
    bool created = false;
    platform::Claim claim;
    {
      // Registered for removal before an interrupt can be handled.
      InterruptsHeld held;
      claim = platform::claim_name(path, claim_, created, error);
      if (claim == platform::Claim::claimed) remove_on_interrupt(path);
    }
    switch (claim) {
      case platform::Claim::claimed:
        break;
      case platform::Claim::held:
        if (!may_wait) return false;
        if (!wait.pause()) fail(Step::waiting, platform::kWouldBlock);
        --changes;
        continue;
      case platform::Claim::changed:
        continue;
      case platform::Claim::failed:
        fail(Step::claiming, error);
    }
    claim_created_ = created;
    if (created || !foreign) return true;
    // Another user's leftover may still be open to them: made afresh.
    if (!remove_temporary_file()) fail(Step::claiming, platform::kNotPermitted);
  }
  fail(Step::claiming, platform::kExists);
}

// Removes the claimed temporary file; one that stays is named on standard
// error, and the next run takes it over.
bool Replacement::remove_temporary_file() {
  InterruptsHeld held;
  int error = 0;
  bool removed = platform::remove_claimed(target_.temp_file, claim_, error);
  clear_remove_on_interrupt();
  if (!removed) {
    print_diagnostic(diagnostic_line(
        running_tool(), "warning",
        {target_.temp_file, 0, "cannot be removed: " + error_text(error) + "; it is left, remove it by hand"}));
  }
  return removed;
}

bool Replacement::lock_target(bool may_wait) {
  using Step = ReplacementProblem::Step;
  Wait wait(target_.path);
  int error = 0;
  for (int changes = 0; changes < kClaimAttempts; ++changes) {
    platform::File file = platform::open_for_reading(target_.path, error);
    if (!file.is_open()) {
      if (error != platform::kNoSuchFile) fail(Step::opening_target, error);
      found_ = platform::FileIdentity();
      return true;
    }
    switch (platform::try_lock(file, error)) {
      case platform::Lock::locked:
      case platform::Lock::unsupported:
        break;
      case platform::Lock::held:
        if (!may_wait) return false;
        if (!wait.pause()) fail(Step::waiting, platform::kWouldBlock);
        --changes;
        continue;
      case platform::Lock::failed:
        fail(Step::opening_target, error);
    }
    // A run that held the lock may have replaced the target meanwhile.
    found_ = platform::identity_of(file);
    platform::FileIdentity named = platform::identity_at(target_.path);
    if (found_.same_file(named)) {
      target_lock_ = std::move(file);
      return true;
    }
    // A file saved meanwhile at the name in another case is theirs.
    if (!named.exists && !case_variant_of(target_.path).empty()) fail(Step::target_changed, 0);
  }
  fail(Step::opening_target, platform::kExists);
}

bool Replacement::claim(bool may_wait) {
  using Step = ReplacementProblem::Step;
  if (target_.rights_unknown && !platform::may_write(target_.path, target_.entry)) {
    fail(Step::target_read_only, platform::kAccessDenied);
  }
  // A temporary file claimed by an attempt that found the target held
  // stays this run's.
  if (!claim_.is_open() && !claim_temporary_file(may_wait)) return false;
  if (!lock_target(may_wait)) return false;
  // What another run made of the target meanwhile is judged as the target was.
  if (found_.exists && text_.checks_kind()) {
    int error = 0;
    platform::File existing = platform::duplicate(target_lock_, error);
    if (!existing.is_open()) fail(Step::opening_target, error);
    refuse_other_kinds(std::move(existing));
  }
  // Coarse times cannot show an edit within their tick: the text's digest can.
  if (found_.times_are_coarse()) {
    std::uint64_t digest = 0;
    if (platform::text_digest(target_.path, found_, digest)) found_digest_ = digest;
  }
  int error = 0;
  const std::string like = found_.exists ? target_.path : std::string();
  if (!platform::prepare_claimed(claim_, claim_created_, like, owner_kept_, error)) fail(Step::writing, error);
  if (!owner_kept_) {
    platform::Entry entry;
    if (platform::look_at(target_.path, entry, error)) target_owner_ = entry.owner;
  }
  claimed_ = true;
  return true;
}

// A handle of the writer's own on the claimed temporary file.
platform::File Replacement::temporary_file_writer() {
  int error = 0;
  platform::File writer = platform::duplicate(claim_, error);
  if (!writer.is_open()) fail(ReplacementProblem::Step::writing, error);
  return writer;
}

// The target opened once more, for a position of its own beside the
// tool's reading; only when it is still the file locked.
void Replacement::open_comparison() {
  int error = 0;
  platform::File file = platform::open_for_reading(target_.path, error);
  if (!file.is_open() || !(platform::identity_of(file) == found_)) return;
  comparison_.emplace(std::move(file), FileComparison::Lines::not_counted);
}

// True when the target was read to its end and holds the new text exactly.
bool Replacement::text_equals_target() {
  if (!comparison_) return false;
  writer_->flush();
  comparison_->finish();
  return comparison_->error() == 0 && !comparison_->differs();
}

// True when the target is still what the run found (see replace_file).
bool Replacement::target_as_found() const {
  if (found_.exists) {
    if (!(platform::identity_at(target_.path) == found_)) return false;
  } else {
    // A file saved meanwhile in another case would stand beside the new one.
    platform::Entry entry;
    int error = 0;
    if (!platform::look_at(target_.path, entry, error, platform::Spelling::any_case) || entry.path != target_.path ||
        entry.kind != platform::Entry::Kind::missing) {
      return false;
    }
  }
  if (found_digest_) {
    std::uint64_t digest = 0;
    if (!platform::text_digest(target_.path, found_, digest) || digest != *found_digest_) return false;
  }
  if (target_.through_link) {
    std::string path = target_.name;
    platform::Entry entry;
    int error = 0;
    int descriptor = -1;
    if (!platform::look_at(path, entry, error) || follow_links(path, entry, descriptor).failed()) return false;
    if (path != target_.path) return false;
  }
  return true;
}

void Replacement::put_in_place() {
  using Step = ReplacementProblem::Step;
  int error = 0;
  // The same text is not flushed: the temporary file goes instead.
  bool unchanged = text_equals_target();
  if (!writer_->finish(!unchanged, error)) fail(Step::writing, error);
  if (unchanged) {
    // An edit saved meanwhile is reported even when it made this very text.
    if (!target_as_found()) fail(Step::target_changed, 0);
    return;
  }
  {
    // The look and the rename close together; after the rename the name may
    // be another run's temporary file, so the registration ends with it.
    InterruptsHeld held;
    if (!target_as_found()) fail(Step::target_changed, 0);
    if (!platform::replace_name(target_.temp_file, target_.path, target_lock_, error)) fail(Step::renaming, error);
    in_place_ = true;
    clear_remove_on_interrupt();
  }
  if (!owner_kept_) {
    platform::Entry entry;
    if (platform::look_at(target_.path, entry, error)) {
      print_diagnostic(diagnostic_line(
          running_tool(), "warning",
          {target_.path, 0,
           formatted("its owner %s could not be kept; it now belongs to %s",
                     shown(platform::name_of_user(target_owner_)).c_str(),
                     shown(platform::name_of_user(entry.owner)).c_str())}));
    }
  }
  if (!platform::flush_folder(platform::folder_of(target_.path), error)) fail(Step::flushing_folder, error);
}

}  // namespace

FilePlace replace_file(const std::string& target_path, const std::string& temp_name, OutputText& text,
                       const RunFiles& files, RunOutput& output) {
  Replacement replacement(target_path, temp_name, text, files, output.mode());
  return replacement.run(output);
}

void check_output(const std::string& target_path, OutputText& text, const RunFiles& files) {
  Replacement replacement(target_path, temporary_file_of(target_path), text, files, RunMode::check);
  replacement.check();
}
