#pragma once

namespace zentaro {

// Negative, 0 or positive as a is below, equal to or above b: the form the
// tables' column comparisons return.
template <typename T>
int CompareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace zentaro
