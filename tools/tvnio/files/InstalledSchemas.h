// SPDX-License-Identifier: MIT
// InstalledSchemas: the schemas installed with the tool (share/tvnio/schemas/NAME.schema under
// the tool's own install prefix), found by their NAME where no file of that name exists.
#pragma once

#include <string>

namespace tvnio {

// The file that `--schema-file name` reads: `name` itself if a file of that name exists or if
// it names a folder (it holds a '/') or is not a plain name; otherwise the installed
// NAME.schema if there is one; otherwise `name`, whose read then fails as any missing file's
// does. The folder is found from the running program's own path
// (PROGRAM_FOLDER/../share/tvnio/schemas), so a relocated install finds its own schemas and
// never those of another prefix.
std::string SchemaFileFor(const std::string& name);

// PROGRAM_FOLDER/../share/tvnio/schemas, or empty where the program's path cannot be known.
std::string InstalledSchemaFolder();

}  // namespace tvnio
