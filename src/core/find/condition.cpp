#include "core/find/condition.h"

#include "core/find/condition_tree.h"

namespace zentaro {

EConditionSyntax::EConditionSyntax(std::size_t position, const std::string& message)
    : std::runtime_error(message), FPosition(position)
{
}

TCondition::TCondition(std::string text, std::shared_ptr<const TConditionTree> tree)
    : FText(std::move(text)), FTree(std::move(tree))
{
}

TCondition TCondition::Parse(const std::string& text)
{
    return TCondition(text, std::make_shared<const TConditionTree>());
}

std::vector<std::string> ConditionVocabulary()
{
    return {"and", "or", "not", "for", "rise", "fall", "change"};
}

}  // namespace zentaro
