#include "export_regeneration.h"

// The stamps of the drawing and its export are not compared yet: every
// export is read as it stands.
void update_export(const std::string& export_path) { (void)export_path; }
