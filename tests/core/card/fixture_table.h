#pragma once

// Reads the pipe tables kept under fixtures/ (transcribed from the card's
// documentation) so that the built-in tables can be checked against them.

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro::testing {

inline std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

inline std::string Unquote(const std::string& s)
{
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

inline std::vector<std::vector<std::string>> ReadPipeTable(const std::string& name)
{
    std::ifstream in(std::string(ZENTARO_TEST_DATA_DIR) + "/fixtures/" + name);
    if (!in)
        throw std::runtime_error("missing fixture " + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() != '|')
            continue;
        std::vector<std::string> cells;
        std::size_t start = 1;
        while (true) {
            const std::size_t bar = line.find('|', start);
            if (bar == std::string::npos)
                break;
            cells.push_back(Trim(line.substr(start, bar - start)));
            start = bar + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

// Position of a name in a list of enumerator names, or throws.
inline int IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    throw std::runtime_error("unknown name " + name);
}

}  // namespace zentaro::testing
