#pragma once

#include "core/card/signal_access.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentaro {

enum class TCompareOp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

template <class T>
bool CompareBy(TCompareOp op, T a, T b)
{
    switch (op) {
    case TCompareOp::Equal: return a == b;
    case TCompareOp::NotEqual: return a != b;
    case TCompareOp::Less: return a < b;
    case TCompareOp::LessEqual: return a <= b;
    case TCompareOp::Greater: return a > b;
    case TCompareOp::GreaterEqual: return a >= b;
    }
    return false;
}

// A set of stored event values (the file keeps a byte, so any of 256).
using TEventKindSet = std::array<std::uint64_t, 4>;

inline bool Contains(const TEventKindSet& set, std::uint8_t kind)
{
    return ((set[kind >> 6] >> (kind & 63)) & 1u) != 0;
}
inline void Insert(TEventKindSet& set, std::uint8_t kind) { set[kind >> 6] |= std::uint64_t{1} << (kind & 63); }
inline bool Intersects(const TEventKindSet& a, const TEventKindSet& b)
{
    return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

// One node of a parsed condition; children come before their parents in
// TConditionTree::Nodes, so one pass in order evaluates the whole tree.
struct TConditionNode {
    enum class TKind : std::uint8_t {
        And, Or, Not,
        Compare,  // Signal op (Other signal, or Value)
        Truth,    // Signal != 0
        Rise, Fall, Change,
        Event,    // an event of Kinds at the sample
    };
    TKind Kind = TKind::Truth;
    TCompareOp Op = TCompareOp::Equal;
    int Left = -1;    // child node (And, Or, Not)
    int Right = -1;
    int Signal = -1;  // index into TConditionTree::Signals
    int Other = -1;   // the right-hand signal of a comparison, or -1 for Value
    int Value = 0;
    TEventKindSet Kinds{};
};

struct TConditionSignal {
    std::string Caption;
    TSignalAccess Access;
};

// How long a match must hold, in whole milliseconds.
struct TConditionDuration {
    TCompareOp Op = TCompareOp::GreaterEqual;
    std::int64_t Milliseconds = 0;
};

struct TConditionTree {
    std::vector<TConditionNode> Nodes;  // the root is the last
    std::vector<TConditionSignal> Signals;  // each signal once
    std::optional<TConditionDuration> Duration;
    bool HasEdges = false;  // rise, fall or change: the sample before matters
};

}  // namespace zentaro
