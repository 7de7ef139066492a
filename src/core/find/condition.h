#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {

// A syntax error: Position is the 0-based character (UTF-8 code point) offset
// in the condition text where the problem is; what() is the Czech message
// naming what was expected there.
class EConditionSyntax : public std::runtime_error {
public:
    EConditionSyntax(std::size_t position, const std::string& message);
    std::size_t Position() const noexcept { return FPosition; }

private:
    std::size_t FPosition;
};

struct TConditionTree;

// A parsed condition: immutable, cheap to copy, usable from any thread.
// Thread: any (the parsed tree is shared and never changes).
class TCondition {
public:
    static TCondition Parse(const std::string& text);  // throws EConditionSyntax
    const std::string& Text() const noexcept { return FText; }
    // The parsed tree, for the evaluator.
    const TConditionTree& Tree() const noexcept { return *FTree; }

private:
    TCondition(std::string text, std::shared_ptr<const TConditionTree> tree);

    std::string FText;
    std::shared_ptr<const TConditionTree> FTree;
};

// The words a user may type (signal captions as they must be written, quoted
// where needed; function names rise/fall/change; event kind names; and, or,
// not, for) for the window's completion.
std::vector<std::string> ConditionVocabulary();

}  // namespace zentaro
