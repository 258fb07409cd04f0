// SPDX-License-Identifier: MIT
#include "files/InstalledSchemas.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tvnio {
namespace {

// A name that stands for an installed schema: letters, digits, '-', '_' and '.', not starting
// with '.', so no name can reach outside the schemas' folder.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::string InstalledSchemaFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) return {};
    return (program.parent_path().parent_path() / "share" / "tvnio" / "schemas").string();
}

std::string SchemaFileFor(const std::string& name) {
    std::error_code error;
    if (!IsPlainName(name) || std::filesystem::exists(name, error)) return name;
    const std::string folder = InstalledSchemaFolder();
    if (folder.empty()) return name;
    const std::filesystem::path installed = std::filesystem::path(folder) / (name + ".schema");
    return std::filesystem::is_regular_file(installed, error) ? installed.string() : name;
}

}  // namespace tvnio
