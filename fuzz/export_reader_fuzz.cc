// The drawing export reader on any bytes, with every background requested or
// only those of a level list (EXPORT_SELECTION), followed by the encoding of
// what was loaded. A run ends normally or with a Failure of the reader's own
// statuses; the tables it fills stay within their stated bounds.
#include <cstddef>
#include <cstdint>

#include "background_encoder.h"
#include "drawing_export.h"
#include "failure.h"
#include "fuzz_support.h"
#include "run_state.h"
#include "prando_status.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file("LEV01-10.TXT", data, size);
  CommandLine line;
#ifdef EXPORT_SELECTION
  line.level_arguments_given = true;
  line.level_list = {"level01", "LEVEL03", "back1", ""};
#endif
  RunState run;
  run.output = RunOutput("prando", RunMode::write, false, false);
  ExportState export_state;
  export_state.export_path = "LEV01-10.TXT";
  try {
    ExportOutcome outcome = read_drawing_export(line, run, export_state);
    const ExportTables& tables = export_state.tables;
    fuzz::require(outcome == ExportOutcome::nothing_requested || !tables.background_table.empty(),
                  "a loaded export has a background");
    ObjectLookup objects(tables.object_table);
    for (const BackgroundRecord& background : tables.background_table) {
      fuzz::require(!background.name.empty(), "a background has a name");
      fuzz::require(background.name.size() <= 8, "background names hold at most 8 characters");
      background_block(background, objects);
    }
    for (const ObjectRecord& object : tables.object_table) {
      fuzz::require(object.name.size() <= 8, "object names hold at most 8 characters");
    }
  } catch (const Failure& failure) {
    fuzz::require(failure.status == prando_status::kExportNotOpened ||
                      failure.status == prando_status::kExportNotRead ||
                      failure.status == prando_status::kInvalidLevelData,
                  "the export reader ends with status 2, 3 or 5");
  }
  return 0;
}
