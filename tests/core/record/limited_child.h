#pragma once

// Work run in a child process under a resource limit, so that a full disk
// (a file size limit: writes past it fail with EFBIG) or a process out of
// descriptors can be had without a mount, and without the limit reaching the
// test process.

#include <csignal>
#include <exception>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentaro::test {

// The message of what body threw in a child limited to limit of resource;
// "(nothing thrown)" when it threw nothing, "(child failed)" when the child
// did not report.
inline std::string MessageUnderLimit(int resource, rlim_t limit, const std::function<void()>& body)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return "(child failed)";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        // As the programs do: past the size limit a write fails instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(resource, &old);
        rlimit value = old;
        value.rlim_cur = limit;
        std::string said = "(child failed)";
        if (::setrlimit(resource, &value) == 0) {
            said = "(nothing thrown)";
            try {
                body();
            } catch (const std::exception& e) {
                // The sanitizers' checks of the call below need descriptors.
                ::setrlimit(resource, &old);
                said = e.what();
            }
        }
        const char* data = said.data();
        std::size_t left = said.size();
        while (left > 0) {
            const ssize_t n = ::write(ends[1], data, left);
            if (n <= 0)
                break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string heard;
    char buffer[512];
    ssize_t n;
    while (pid > 0 && (n = ::read(ends[0], buffer, sizeof buffer)) > 0)
        heard.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    if (pid <= 0)
        return "(child failed)";
    int status = 0;
    ::waitpid(pid, &status, 0);
    return heard.empty() ? "(child failed)" : heard;
}

// The same without a limit that matters (a child makes no core file), for
// work that changes the process, such as becoming another user.
inline std::string MessageInChild(const std::function<void()>& body) { return MessageUnderLimit(RLIMIT_CORE, 0, body); }

}  // namespace zentaro::test
