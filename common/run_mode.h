// What a run does with the files it would write: a real run writes them; a
// dry run writes nothing and tells, file by file, whether a real run would
// create or change each; a check is a dry run that prints only what is out
// of date and says so in its exit status.
#pragma once

enum class RunMode { write, dry_run, check };
