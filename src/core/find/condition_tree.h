#pragma once

namespace zentaro {

struct TConditionTree {
};

}  // namespace zentaro
