// SPDX-License-Identifier: MIT
// Runs the tvnio program through the shell for the tests of the tool: files of the test's own,
// the program under test, and its exit status with what it printed, from a file or a pipe.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tvntest {

struct Result {
    int status;
    std::string out;
    std::string err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The folder of this test program's own files: made on first use and removed, with all that
// is in it, once the program's tests have run, so that runs leave nothing behind (some files
// are hundreds of megabytes) and programs running at once do not share files.
class TempFolder : public ::testing::Environment {
public:
    static const std::string& Path() {
        static const std::string path = [] {
            std::string folder = ::testing::TempDir() + "tvnio-" + std::to_string(::getpid());
            std::filesystem::create_directories(folder);
            return folder + "/";
        }();
        return path;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(::testing::TempDir() + "tvnio-" + std::to_string(::getpid()),
                                    ignored);
    }
};
inline ::testing::Environment* const kTempFolder =
    ::testing::AddGlobalTestEnvironment(new TempFolder);

// A file of this test's own, in the program's folder.
inline std::string Temp(const std::string& name) {
    return TempFolder::Path() + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-" + name;
}

// The tool under test: the build's, or a copy that TVNIO names (CI runs the tests once more as
// another user, from a copy that user may read).
inline std::string Tool() {
    const char* copy = std::getenv("TVNIO");
    return copy != nullptr && *copy != '\0' ? copy : TVNIO_PATH;
}

// Runs tvnio with `args` (already quoted for the shell), its standard output going to
// `stdoutPath` where that is given.
inline Result Tvnio(const std::string& args, const std::string& stdoutPath = "") {
    const std::string out = stdoutPath.empty() ? Temp("stdout") : stdoutPath;
    const std::string err = Temp("stderr");
    const std::string command = "'" + Tool() + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, stdoutPath.empty() ? Slurp(out) : "",
            Slurp(err)};
}

// Runs tvnio with `args` and the bytes of `file` on its standard input through a pipe.
inline Result TvnioFromAPipe(const std::string& args, const std::string& file) {
    const std::string out = Temp("stdout"), err = Temp("stderr");
    const std::string command =
        "cat '" + file + "' | '" + Tool() + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

}  // namespace tvntest
