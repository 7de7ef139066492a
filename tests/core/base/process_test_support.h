#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>  // environ
#include <vector>

namespace zentaro::test {

// Starts argv (argv[0] a path) with standard input from /dev/null and its
// output in the files out and err (appended to when append is set, which
// one file for both needs). envp nullptr: this process's environment. The
// process id, or -1 when it did not start.
inline pid_t SpawnProcess(std::vector<std::string> argv, char** envp, const std::string& out, const std::string& err,
                          bool append = false)
{
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const int mode = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), mode, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), mode, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), envp != nullptr ? envp : environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace zentaro::test
